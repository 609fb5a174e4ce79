// The watch on slow clients: a thread that closes the connections whose request head is not all
// there some time after it began, however slowly it keeps coming, and those whose reply has stood
// still in the socket's send queue for the idle time. libmicrohttpd's own idle timeout cannot tell
// a reader that keeps reading from one that stopped: with the kernel's large send buffers a socket
// may not take more for many seconds, however steadily it drains.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace orvane::serve {

class SlowClientWatch {
 public:
  // One connection, from its opening to its closing.
  struct Link;

  SlowClientWatch(std::chrono::seconds headTime, std::chrono::seconds idleTime);
  ~SlowClientWatch();
  SlowClientWatch(const SlowClientWatch&) = delete;
  SlowClientWatch& operator=(const SlowClientWatch&) = delete;

  // Watched from now on, waiting for a request head; nothing when there is no memory for it.
  Link* Opened(int fd);
  // Called before the socket is closed: the watch never shuts down a socket reused since.
  void Closed(Link* link);
  // The request line of the next request is there.
  void Begun(Link* link);
  void HeadDone(Link* link);
  void Sending(Link* link);
  // Back to waiting for the next request head; whether the watch closed the connection.
  bool Finished(Link* link);
  // Closes the connections kept alive that have begun no request since their last reply, nor
  // sent anything of one: at a stop, nothing is lost with them.
  void CloseIdle();
  // Whether no connection is open.
  bool Empty();
  // Closes the connections idle longest, as CloseIdle tells idle, while more than `keep` are
  // open: so that a crowd of idle sockets cannot keep a new client out.
  void GiveWay(std::size_t keep);

 private:
  void Watch();
  void Shut(Link& link);  // with the mutex held

  const std::chrono::seconds headTime_, idleTime_;
  std::mutex mutex_;
  std::unordered_set<Link*> links_;
  std::size_t shut_ = 0;  // of the links, those shut down and not yet closed
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane::serve
