#include "serve/http/replies.hpp"

#include <microhttpd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "serve/http/entity_tag.hpp"

namespace orvane::serve {

namespace {

// What a connection holds while it sends a reply: the reply, and a row of an enlargement.
struct Sending {
  std::shared_ptr<const Reply> reply;
  std::vector<std::uint8_t> row;
};

void FreeSending(void* held) {
  delete static_cast<Sending*>(held);
}

// The body of an enlarged picture at `pos`: its head, then its rows made as they go out.
ssize_t ReadEnlarged(void* held, std::uint64_t pos, char* buffer, std::size_t max) {
  Sending& sending = *static_cast<Sending*>(held);
  const Reply& reply = *sending.reply;
  auto* out = reinterpret_cast<std::uint8_t*>(buffer);
  std::size_t written = 0;
  if (pos < reply.head.size()) {
    written = std::min<std::size_t>(max, reply.head.size() - pos);
    std::memcpy(out, reply.head.data() + pos, written);
    pos += written;
  }
  written += imaging::ReadEnlarged(reply.rows, reply.enlargement, pos - reply.head.size(),
                                   out + written, max - written, sending.row);
  if (written == 0) return MHD_CONTENT_READER_END_OF_STREAM;
  return static_cast<ssize_t>(written);
}

ssize_t ReadNothing(void*, std::uint64_t, char*, std::size_t) {
  return MHD_CONTENT_READER_END_OF_STREAM;
}

MHD_Response* BodyOf(const std::shared_ptr<const Reply>& reply) {
  // The connection keeps the reply alive until the last byte is sent.
  auto* held = new (std::nothrow) Sending{reply, {}};
  if (!held) return nullptr;
  MHD_Response* response = nullptr;
  if (reply->withoutBody) {  // for HEAD only: its length, no bytes
    response = MHD_create_response_from_callback(reply->BodySize(), 4096, &ReadNothing, held,
                                                 &FreeSending);
  } else if (reply->enlargement > 1) {
    response = MHD_create_response_from_callback(reply->BodySize(), 16 * 1024, &ReadEnlarged, held,
                                                 &FreeSending);
  } else {
    const MHD_IoVec parts[] = {{reply->head.data(), reply->head.size()},
                               {reply->rows.Data(), reply->rows.DataSize()}};
    response =
        MHD_create_response_from_iovec(parts, reply->rows.DataSize() ? 2 : 1, &FreeSending, held);
  }
  if (!response) delete held;
  return response;
}

}  // namespace

std::optional<Sent> HowSent(const Reply& reply, bool head, std::string_view ifNoneMatch) {
  if (!reply.etag.empty() && reply.status == 200 && NamesTag(ifNoneMatch, reply.etag)) {
    return Sent::NotModified;
  }
  if (head) return Sent::HeadOnly;
  if (reply.withoutBody) return std::nullopt;
  return Sent::Whole;
}

std::string CacheControlFor(std::chrono::seconds maxAge) {
  // Kept by browsers and proxies, but asked about again each time: the ETag answers that.
  if (maxAge.count() == 0) return "no-cache";
  // Past its age a cache may still answer with what it has while it asks again, and for a day when
  // no instance answers: a picture changes only with its files, and the ETag tells when.
  const std::string age = std::to_string(maxAge.count());
  return "public, max-age=" + age + ", stale-while-revalidate=" + age + ", stale-if-error=86400";
}

MHD_Response* ResponseOf(const std::shared_ptr<const Reply>& reply, Sent how,
                         const std::string& maxAge) {
  // A 304 is made of the whole reply too: libmicrohttpd sends its headers and no body, so the
  // Content-Length it says is the 200's.
  MHD_Response* response = BodyOf(reply);
  if (!response) return nullptr;
  if (how != Sent::NotModified) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply->contentType.c_str());
  }
  // A reply may say how it is kept itself, as the keeper's do: never in a shared cache.
  const bool ownCacheControl =
      std::any_of(reply->headers.begin(), reply->headers.end(),
                  [](const auto& header) { return header.first == MHD_HTTP_HEADER_CACHE_CONTROL; });
  if (!reply->etag.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, reply->etag.c_str());
    if (!ownCacheControl) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL,
                              reply->keptForMaxAge ? maxAge.c_str() : "no-cache");
    }
  }
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  for (const auto& [name, value] : reply->headers) {
    MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  return response;
}

std::shared_ptr<const Reply> BusyReply() {
  static const std::shared_ptr<const Reply> kBusy = [] {
    auto reply = std::make_shared<Reply>(
        TextReply(503, "text/plain; charset=utf-8", "The server is busy; try again shortly\n"));
    reply->headers.emplace_back("Retry-After", "1");
    return reply;
  }();
  return kBusy;
}

std::shared_ptr<const Reply> FaultReply() {
  static const auto kFault =
      std::make_shared<const Reply>(TextReply(500, "text/plain; charset=utf-8", "Server fault\n"));
  return kFault;
}

std::shared_ptr<const Reply> BadFramingReply() {
  static const auto kBadFraming = std::make_shared<const Reply>(TextReply(
      400, "text/plain; charset=utf-8", "The request does not say plainly where it ends\n"));
  return kBadFraming;
}

std::shared_ptr<const Reply> BadHostReply() {
  static const auto kBadHost = std::make_shared<const Reply>(TextReply(
      400, "text/plain; charset=utf-8", "The request must name one Host, and a sound one\n"));
  return kBadHost;
}

std::shared_ptr<const Reply> TooManyAtOnceReply() {
  static const std::shared_ptr<const Reply> kTooMany = [] {
    auto reply = std::make_shared<Reply>(
        TextReply(429, "text/plain; charset=utf-8",
                  "Too many requests at once from one client; try again shortly\n"));
    reply->headers.emplace_back("Retry-After", "1");
    return reply;
  }();
  return kTooMany;
}

std::shared_ptr<const Reply> BodyTooLargeReply() {
  static const auto kTooLarge = std::make_shared<const Reply>(
      TextReply(413, "text/plain; charset=utf-8", "The request's body is too large\n"));
  return kTooLarge;
}

std::shared_ptr<const Reply> MethodNotAllowedReply() {
  static const auto kNotAllowed = [] {
    auto reply = std::make_shared<Reply>(
        TextReply(405, "text/plain; charset=utf-8", "Only GET and HEAD are answered here\n"));
    reply->headers.emplace_back("Allow", "GET, HEAD");
    return std::shared_ptr<const Reply>(std::move(reply));
  }();
  return kNotAllowed;
}

std::shared_ptr<const Reply> ReplyOf(const Answer& answer) {
  switch (answer.status) {
    case Answer::Status::Ready:
      if (answer.reply) return answer.reply;
      break;
    case Answer::Status::Busy:
      return BusyReply();
    case Answer::Status::Later:
    case Answer::Status::Fault:
      break;
  }
  return FaultReply();
}

}  // namespace orvane::serve
