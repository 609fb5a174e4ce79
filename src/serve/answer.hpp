// What a handler answers for a request, typed: a reply now, work that makes it off the network
// threads, or why there is none. The server switches on the status.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "serve/reply.hpp"
#include "serve/request.hpp"

namespace orvane::serve {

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
};

// What `make` answers, or Fault when it throws: the one place where the server's own faults end.
Answer Guarded(const std::function<Answer()>& make) noexcept;

}  // namespace orvane::serve
