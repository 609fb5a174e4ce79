// The HTTP side of orvane-serve, on libmicrohttpd: network threads that only move bytes, workers
// that do the slow part of requests, limits on connections, their memory, their idle time and the
// time to send a request head, and the answer of a handler for each request. It parses no HTTP
// itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "serve/reply.hpp"
#include "serve/work_queue.hpp"

struct MHD_Daemon;
struct MHD_Connection;

namespace orvane::serve {

// What a handler sees of a request.
class Request {
 public:
  virtual ~Request() = default;
  virtual std::string_view Method() const = 0;
  virtual std::string_view Version() const = 0;  // "HTTP/1.1"
  // The path as sent: "/x", or "http://host/x" for an absolute-form target.
  virtual std::string_view Path() const = 0;
  // The length of the request target as sent, query included.
  virtual std::size_t TargetSize() const = 0;
  // A query argument, decoded; nothing when it is not there.
  virtual std::optional<std::string> Argument(const char* name) const = 0;
  // A header's value; nothing when it is not there.
  virtual std::optional<std::string_view> Header(const char* name) const = 0;
};

class HttpServer {
 public:
  struct Settings {
    unsigned threads = 1;  // network threads, and as many workers
    unsigned maxConnections = 2048;
    unsigned maxPerAddress = 0;  // connections from one client address; 0 for no limit
    unsigned idleSeconds = 5;
    // A connection that has not sent a whole request head this long after it began is closed,
    // however slowly it keeps sending.
    unsigned headSeconds = 10;
    // Work that waits for a worker, beyond which requests are refused with 503; and how long it
    // may wait before it is refused all the same.
    std::size_t maxWaiting = 64;
    unsigned maxWaitSeconds = 3;
    // Per connection, for the request line and headers: a query of 64 KiB must fit.
    std::size_t connectionMemory = 80 * 1024;
    bool log = false;  // an access log line per request on standard output
  };
  using Handler = std::function<ReplyPlan(const Request&)>;

  // Starts serving on `listenFd`, which it takes over. Throws std::runtime_error when it cannot.
  HttpServer(int listenFd, const Settings& settings, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Takes no more connections, then waits until the requests in flight are answered (at most
  // `grace`). The server stops when it is destroyed.
  void Drain(std::chrono::milliseconds grace);

  // Called from libmicrohttpd's threads.
  struct Exchange;
  struct Link;
  int Respond(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
              const char* version);
  void Finished(MHD_Connection* connection, Exchange* exchange, int termination);
  Exchange* Begin(const char* uri);
  void Opened(MHD_Connection* connection, void** context);
  void Closed(void** context);
  void HeadComplete(MHD_Connection* connection);

 private:
  int Queue(MHD_Connection* connection, Exchange& exchange,
            const std::shared_ptr<const Reply>& reply, bool headOnly);
  // Suspends the connection until its work is done, by a worker or by the same work in flight;
  // false, and nothing done, when the workers can take no more.
  bool Defer(MHD_Connection* connection, Exchange& exchange, ReplyPlan& plan);
  struct Waiting {
    MHD_Connection* connection;
    Exchange* exchange;
  };
  // Answers the connections that wait for work of `sameAs`, and forgets the work.
  void Answer(const std::string& sameAs, const std::shared_ptr<const Reply>& made);
  void CloseLateHeads();

  Settings settings_;
  Handler handler_;
  std::unique_ptr<WorkQueue> workers_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<int> inFlight_{0};

  // Work queued or running, by its `sameAs`: the other requests that wait for its reply.
  std::mutex sameMutex_;
  std::unordered_map<std::string, std::vector<Waiting>> same_;

  std::mutex linksMutex_;
  std::unordered_set<Link*> links_;
  std::condition_variable stopWatch_;
  bool stopping_ = false;
  std::thread watch_;  // closes the connections whose request head is late
};

}  // namespace orvane::serve
