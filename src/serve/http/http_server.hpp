// The libmicrohttpd adapter of orvane-serve: network threads that only move bytes, and a request's
// way through them as libmicrohttpd's own suspend-and-resume example has it. Its first call has
// only the request head; the next asks the handler, and sends the reply or, for work, suspends the
// connection while a worker does it; the resumed call sends what the work made; the completion
// tells the observers. libmicrohttpd parses HTTP and keeps the limits on connections, their memory
// and their idle time; the slow-client watch closes those too slow to send a request or take a
// reply.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "serve/http/address_counts.hpp"
#include "serve/http/answer.hpp"
#include "serve/http/exchange_record.hpp"
#include "serve/http/forwarded_client.hpp"
#include "serve/http/memory_budget.hpp"
#include "serve/http/same_work.hpp"
#include "serve/http/slow_client_watch.hpp"
#include "serve/http/work_queue.hpp"

struct MHD_Daemon;
struct MHD_Connection;

namespace orvane::serve {

class HttpServer {
 public:
  // From the options and ServeLimits, where each is declared with its default.
  struct Settings {
    unsigned threads = 0;  // network threads, and as many workers
    unsigned maxConnections = 0;
    unsigned maxPerAddress = 0;  // connections from one client address; 0 for no limit
    // The proxies in front. A request from one is logged as from the client its X-Forwarded-For
    // names, and maxPerAddress counts that client's requests in flight, from when its head is
    // read until its reply is sent (429 beyond); the proxies' own connections are not counted.
    TrustedProxies trustedProxies;
    std::chrono::seconds idleTime{};
    // A connection that has not sent a whole request head this long after it began is closed,
    // however slowly it keeps sending.
    std::chrono::seconds headTime{};
    // Work that waits for a worker, beyond which requests are refused with 503; and how long it
    // may wait before it is refused all the same.
    std::size_t maxWaiting = 0;
    std::chrono::seconds maxWait{};
    // Per connection, for the request line and headers; counted in `budget`, when there is one,
    // while the connection is open.
    std::size_t connectionMemory = 0;
    MemoryBudget* budget = nullptr;
    // How long caches may keep replies with an ETag without asking again.
    std::chrono::seconds maxAge{};
    // The largest body read for the routes that take one (413 beyond).
    std::size_t maxBody = 0;
  };

  // Starts serving on `listenFd`, which it takes over, with the answers of `handler`; each request
  // is told to every observer when it is over. Both must outlive the server. Throws
  // std::runtime_error when it cannot start.
  HttpServer(int listenFd, const Settings& settings, const Handler& handler,
             std::vector<ExchangeObserver*> observers);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Takes no more connections and closes those kept alive as they fall idle, each answer from now
  // on saying it is its connection's last; then waits until the requests in flight are over (at
  // most `grace`). The server stops when it is destroyed.
  void Drain(std::chrono::milliseconds grace);

  // How loaded it is now, for the metrics: work waiting for a worker, connections open, and the
  // requests that waited for the same work in flight.
  struct Load {
    std::size_t waiting = 0;
    int connections = 0;
    std::uint64_t merged = 0;
  };
  Load Now() const;

  // libmicrohttpd's calls, on its network threads.
  struct Exchange;
  struct Connection;
  Exchange* Arrived(MHD_Connection* connection, const char* target);
  int OnRequest(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
                const char* version, const char* upload, std::size_t* uploadSize);
  void Completed(MHD_Connection* connection, Exchange* exchange, int termination);
  void ConnectionOpened(MHD_Connection* connection, void** context);
  void ConnectionClosed(void** context);

 private:
  // With trusted proxies, counts the connection of a client not among them in connectionsFrom_,
  // and closes it beyond the limit.
  void CountConnection(MHD_Connection* connection, Connection& kept, int fd);
  int FirstCall(MHD_Connection* connection, Exchange& exchange, const char* url, const char* method,
                const char* version);
  // A piece of the body of a request whose route takes one; 413 once it is too large.
  int TakeBody(MHD_Connection* connection, Exchange& exchange, const char* upload,
               std::size_t* uploadSize);
  int Decide(MHD_Connection* connection, Exchange& exchange, const char* url, const char* version);
  int ResumedCall(MHD_Connection* connection, Exchange& exchange);
  // Queues `reply`, or a fault when it cannot answer; the `last` of its connection, or any while
  // draining, closes the connection.
  int Send(MHD_Connection* connection, Exchange& exchange, std::shared_ptr<const Reply> reply,
           bool last = false);

  const Settings settings_;
  const std::string cacheControl_;  // of replies kept for --max-age
  const Handler& handler_;
  const std::vector<ExchangeObserver*> observers_;
  // With trusted proxies, which libmicrohttpd's count per address cannot leave out: the
  // connections of other clients, and the requests in flight of the clients the proxies name.
  AddressCounts connectionsFrom_;
  AddressCounts requestsFrom_;
  // What the network threads reach is declared before the daemon, which is stopped first, after
  // the work: each work resumes its connection, which must still be there.
  SlowClientWatch watch_;
  WorkQueue workers_;
  SameWork sameWork_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<int> inFlight_{0};  // requests arrived and not yet over
  std::atomic<bool> draining_{false};
  std::atomic<int> connections_{0};
};

}  // namespace orvane::serve
