// What a handler sees of a request, and what it answers, typed: a reply now, work that makes it off
// the network threads, or why there is none. The server switches on the status.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/http/body_framing.hpp"
#include "serve/http/reply.hpp"

namespace orvane::serve {

// A request as the server has read it, whole, before it asks the handler: the handler never calls
// back for a piece of it. The views hold while the handler is asked; work done later copies what
// it needs.
struct Request {
  std::string_view method;
  std::string_view version;  // "HTTP/1.1"
  // The path as sent: "/x", or "http://host/x" for an absolute-form target.
  std::string_view path;
  // The length of the request target as sent, query included.
  std::size_t targetSize = 0;
  // The query's arguments, decoded, in the order sent; one without "=" has an empty value.
  std::vector<std::pair<std::string_view, std::string_view>> arguments;
  std::vector<HeaderField> headers;
  // The body, read only for the routes that take one (Handler::TakesBody); empty otherwise.
  std::string_view body;

  // The first argument of that name, which like a header's is matched in any letter case.
  std::optional<std::string> Argument(std::string_view name) const;
  // The first header of that name, in any letter case.
  std::optional<std::string_view> Header(std::string_view name) const;
};

class Answer;
// Work done on a worker thread: it answers Ready, Busy or Fault, never Later.
using Work = std::function<Answer()>;

class Answer {
 public:
  enum class Status {
    Ready,  // the reply is there
    Later,  // the work makes it
    Busy,   // no room for it now: 503 with Retry-After
    Fault,  // the server's own fault: 500
  };

  Answer(std::shared_ptr<const Reply> ready)  // NOLINT: implicit, a reply is an answer
      : status(Status::Ready), reply(std::move(ready)) {}
  Answer(std::shared_ptr<Reply> ready)  // NOLINT: implicit
      : Answer(std::shared_ptr<const Reply>(std::move(ready))) {}
  // Work with the same non-empty `sameAs` makes the same reply: while one is queued or running,
  // the others wait for its reply instead of doing it again. `known`, the reply kept without its
  // body, answers a revalidation or a HEAD without the work.
  static Answer Later(Work work, std::string sameAs = {}, std::shared_ptr<const Reply> known = {});
  static Answer Busy() { return Answer(Status::Busy); }
  static Answer Fault() { return Answer(Status::Fault); }

  Status status;
  std::shared_ptr<const Reply> reply;  // Ready; for Later, the reply known without the work
  Work work;
  std::string sameAs;

 private:
  explicit Answer(Status s) : status(s) {}
};

// Makes answers; the server's one handler of requests.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual Answer Handle(const Request& request) const = 0;
  // Whether a POST of this head (its method, version, path and headers) has its body read, up to
  // the server's limit, before it is handled; every other request is answered from its head alone.
  virtual bool TakesBody(const Request& head) const {
    (void)head;
    return false;
  }
};

// What `make` answers, or Fault when it throws: the one place where the server's own faults end.
Answer Guarded(const std::function<Answer()>& make) noexcept;

}  // namespace orvane::serve
