// The HTTP side of orvane-serve, on libmicrohttpd: a pool of threads, limits on connections, their
// memory and idle time, and the answer of a handler for each request. It parses no HTTP itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "serve/reply.hpp"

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
    unsigned threads = 1;
    unsigned maxConnections = 2048;
    unsigned idleSeconds = 5;
    // Per connection, for the request line and headers: a query of 64 KiB must fit.
    std::size_t connectionMemory = 80 * 1024;
    bool log = false;  // an access log line per request on standard output
  };
  using Handler = std::function<std::shared_ptr<const Reply>(const Request&)>;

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
  int Answer(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
             const char* version);
  void Finished(MHD_Connection* connection, Exchange* exchange);
  Exchange* Begin(const char* uri);

 private:
  Settings settings_;
  Handler handler_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<int> inFlight_{0};
};

}  // namespace orvane::serve
