#include "serve/http/slow_client_watch.hpp"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <new>
#include <vector>

namespace orvane::serve {

namespace {

// Waiting for a request of which nothing has come, neither to libmicrohttpd nor to the socket.
bool Idle(const SlowClientWatch::Link& link);

}  // namespace

struct SlowClientWatch::Link {
  int fd = -1;
  bool inHead = true;    // waiting for a request head, since `since`
  bool begun = false;    // its request line is there
  bool late = false;     // closed for being late with it, or idle
  bool shut = false;     // shut down, for libmicrohttpd to close
  bool sending = false;  // a reply is going out; `since` is when the client last took some
  int unsent = -1;       // bytes in the socket's send queue when last looked at
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

namespace {

bool Idle(const SlowClientWatch::Link& link) {
  if (link.shut || !link.inHead || link.begun) return false;
  int unread = 0;
  return ::ioctl(link.fd, FIONREAD, &unread) == 0 && unread == 0;
}

}  // namespace

SlowClientWatch::SlowClientWatch(std::chrono::seconds headTime, std::chrono::seconds idleTime)
    : headTime_(headTime), idleTime_(idleTime), thread_([this] { Watch(); }) {}

SlowClientWatch::~SlowClientWatch() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

SlowClientWatch::Link* SlowClientWatch::Opened(int fd) {
  auto* link = new (std::nothrow) Link;
  if (!link) return nullptr;
  link->fd = fd;
  const std::lock_guard lock(mutex_);
  links_.insert(link);
  return link;
}

void SlowClientWatch::Closed(Link* link) {
  if (!link) return;
  {
    const std::lock_guard lock(mutex_);
    links_.erase(link);
    if (link->shut) --shut_;
  }
  delete link;
}

void SlowClientWatch::Begun(Link* link) {
  if (!link) return;
  const std::lock_guard lock(mutex_);
  link->begun = true;
}

void SlowClientWatch::HeadDone(Link* link) {
  if (!link) return;
  const std::lock_guard lock(mutex_);
  link->inHead = false;
}

void SlowClientWatch::Sending(Link* link) {
  if (!link) return;
  const std::lock_guard lock(mutex_);
  link->sending = true;
  link->unsent = -1;
  link->since = std::chrono::steady_clock::now();
}

bool SlowClientWatch::Finished(Link* link) {
  if (!link) return false;
  const std::lock_guard lock(mutex_);
  link->inHead = true;  // the next request's head, on a connection kept alive
  link->begun = false;
  link->sending = false;
  link->since = std::chrono::steady_clock::now();
  return link->late;
}

void SlowClientWatch::CloseIdle() {
  const std::lock_guard lock(mutex_);
  for (Link* link : links_) {
    if (Idle(*link)) Shut(*link);
  }
}

void SlowClientWatch::GiveWay(std::size_t keep) {
  const std::lock_guard lock(mutex_);
  const std::size_t open = links_.size() - shut_;
  if (open <= keep) return;
  std::vector<Link*> idle;
  for (Link* link : links_) {
    if (Idle(*link)) idle.push_back(link);
  }
  const std::size_t closing = std::min(open - keep, idle.size());
  std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(closing), idle.end(),
                    [](const Link* a, const Link* b) { return a->since < b->since; });
  for (std::size_t i = 0; i < closing; ++i) Shut(*idle[i]);
}

void SlowClientWatch::Shut(Link& link) {
  // libmicrohttpd then sees the connection end and closes it in its own thread.
  link.shut = true;
  ++shut_;
  ::shutdown(link.fd, SHUT_RDWR);
}

bool SlowClientWatch::Empty() {
  const std::lock_guard lock(mutex_);
  return links_.empty();
}

void SlowClientWatch::Watch() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    stop_.wait_for(lock, std::chrono::milliseconds(500));
    const auto now = std::chrono::steady_clock::now();
    for (Link* link : links_) {
      if (link->late || link->shut) continue;
      bool late = false;
      if (link->inHead) {
        late = now - link->since > headTime_;
      } else if (link->sending) {
        // A client is idle only while its send queue stands still.
        int unsent = 0;
        if (::ioctl(link->fd, SIOCOUTQ, &unsent) != 0) unsent = 0;
        if (unsent == 0 || unsent != link->unsent) {
          link->unsent = unsent;
          link->since = now;
        }
        late = now - link->since > idleTime_;
      }
      if (late) {
        link->late = true;
        if (!link->shut) Shut(*link);
      }
    }
  }
}

}  // namespace orvane::serve
