// Replies as libmicrohttpd sends them: the body from what the reply holds (an enlarged BMP made
// row by row as it goes out), the headers every answer carries, and a 304 for a validator the
// request names. The server's own replies for being busy and for its faults.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serve/http/answer.hpp"
#include "serve/http/reply.hpp"

struct MHD_Response;

namespace orvane::serve {

// How a reply answers a request.
enum class Sent {
  Whole,
  NotModified,  // 304: the request names its ETag
  HeadOnly,     // HEAD: its headers and length, no body
};

// Nothing when `reply` cannot answer: one kept without its body, for a GET that needs the body.
std::optional<Sent> HowSent(const Reply& reply, bool head, std::string_view ifNoneMatch);

// The Cache-Control of a reply with an ETag, kept `maxAge` by caches: with 0 they keep it but ask
// again each time.
std::string CacheControlFor(std::chrono::seconds maxAge);

// The response, holding `reply` until its last byte is sent; one with an ETag says `maxAge` (of
// CacheControlFor) when it is kept for it, and no-cache otherwise. nullptr when there is no memory.
MHD_Response* ResponseOf(const std::shared_ptr<const Reply>& reply, Sent how,
                         const std::string& maxAge);

// The reply sent for an answer that is not Later: its own, 503 when busy, 500 for a fault.
std::shared_ptr<const Reply> ReplyOf(const Answer& answer);

// 503 with Retry-After, and 500.
std::shared_ptr<const Reply> BusyReply();
std::shared_ptr<const Reply> FaultReply();
// 400 for a request whose body could be read in more than one way.
std::shared_ptr<const Reply> BadFramingReply();
// 400 for a request without its one Host.
std::shared_ptr<const Reply> BadHostReply();
// 429 with Retry-After, for a client with as many requests in flight as it may have.
std::shared_ptr<const Reply> TooManyAtOnceReply();
// 413 for a body beyond the server's limit.
std::shared_ptr<const Reply> BodyTooLargeReply();
// 405 for a method other than GET and HEAD, the only ones answered.
std::shared_ptr<const Reply> MethodNotAllowedReply();

}  // namespace orvane::serve
