#include "serve/http/http_server.hpp"

#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "serve/http/body_framing.hpp"
#include "serve/http/connection_values.hpp"
#include "serve/http/host_header.hpp"
#include "serve/http/replies.hpp"
#include "text/text.hpp"

namespace orvane::serve {

// One request, from its arrival to the end of its reply.
struct HttpServer::Exchange {
  std::string target;                               // as sent, for the 414 check and the log
  std::string method, version, referer, userAgent;  // for the log
  // The client, as a trusted proxy names it; empty: the connection's peer.
  std::string client;
  bool viaProxy = false;
  bool counted = false;  // in requestsFrom_ as `client`, while it is in flight
  // The validator the request names, for a 304; libmicrohttpd keeps the headers until the end.
  std::string_view ifNoneMatch;
  bool headSeen = false;
  bool head = false;  // a HEAD request
  // A POST whose route takes its body, read before the route is asked; GET never has one.
  bool takesBody = false;
  std::string body;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int status = 0;  // once a reply is queued
  std::size_t bytes = 0;
  // Work done off the network threads: the connection waits suspended until its answer is here.
  bool working = false;
  bool worked = false;  // since its connection was suspended for work
  bool failed = false;  // no memory to send its reply
  std::optional<Answer> made;
};

// What the server keeps for one connection: its watch, and its request head's room counted in the
// memory budget (libmicrohttpd sets that room aside as the connection opens).
struct HttpServer::Connection {
  SlowClientWatch::Link* link = nullptr;
  MemoryBudget::Grant head;
  std::string countedAs;  // in connectionsFrom_, while it is open
};

namespace {

SlowClientWatch::Link* LinkOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  const auto* kept = info ? static_cast<HttpServer::Connection*>(info->socket_context) : nullptr;
  return kept ? kept->link : nullptr;
}

// A request that got no answer is told with the status of why: the client went away (499, as
// other servers log it), its head came too late or it idled (408), or a fault.
int StatusOfUnanswered(bool late, int termination) {
  if (late || termination == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED) return 408;
  if (termination == MHD_REQUEST_TERMINATED_CLIENT_ABORT ||
      termination == MHD_REQUEST_TERMINATED_READ_ERROR) {
    return 499;
  }
  return 500;
}

// The status a request is logged with: the one queued, by this server or by libmicrohttpd for a
// request it refused itself (431, ...); 499 for work whose client left before its answer was all
// sent, which libmicrohttpd finds only once the connection is resumed.
int StatusOf(const HttpServer::Exchange& exchange, int queuedByLibrary, bool late,
             int termination) {
  const bool clientGone = termination == MHD_REQUEST_TERMINATED_WITH_ERROR ||
                          termination == MHD_REQUEST_TERMINATED_CLIENT_ABORT ||
                          termination == MHD_REQUEST_TERMINATED_READ_ERROR;
  if (exchange.worked && !exchange.failed && !late && clientGone) return 499;
  if (exchange.status != 0) return exchange.status;
  if (queuedByLibrary != 0) return queuedByLibrary;
  return StatusOfUnanswered(late, termination);
}

// The X-Forwarded-For headers of a request, joined as one list in the order sent.
std::string ForwardedFor(const std::vector<HeaderField>& headers) {
  std::string joined;
  for (const HeaderField& header : headers) {
    if (!text::SameText(header.name, "X-Forwarded-For")) continue;
    if (!joined.empty()) joined += ',';
    joined += header.value;
  }
  return joined;
}

// Of `maxConnections`, those that may be open before idle ones give way to new ones.
std::size_t RoomyCount(unsigned maxConnections) {
  const std::size_t spare = std::max(2u, maxConnections / 32);
  return maxConnections > spare ? maxConnections - spare : 1;
}

// libmicrohttpd's callbacks, each handed to the server.

void* OnArrival(void* server, const char* target, MHD_Connection* connection) {
  return static_cast<HttpServer*>(server)->Arrived(connection, target);
}

MHD_Result OnAccess(void* server, MHD_Connection* connection, const char* url, const char* method,
                    const char* version, const char* upload, std::size_t* uploadSize,
                    void** context) {
  auto* exchange = static_cast<HttpServer::Exchange*>(*context);
  if (!exchange) return MHD_NO;
  return static_cast<HttpServer*>(server)->OnRequest(connection, *exchange, url, method, version,
                                                     upload, uploadSize)
             ? MHD_YES
             : MHD_NO;
}

void OnCompletion(void* server, MHD_Connection* connection, void** context,
                  MHD_RequestTerminationCode termination) {
  static_cast<HttpServer*>(server)->Completed(
      connection, static_cast<HttpServer::Exchange*>(*context), static_cast<int>(termination));
  *context = nullptr;
}

void OnConnection(void* server, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code) {
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    static_cast<HttpServer*>(server)->ConnectionOpened(connection, context);
  } else {
    static_cast<HttpServer*>(server)->ConnectionClosed(context);
  }
}

}  // namespace

HttpServer::HttpServer(int listenFd, const Settings& settings, const Handler& handler,
                       std::vector<ExchangeObserver*> observers)
    : settings_(settings),
      cacheControl_(CacheControlFor(settings.maxAge)),
      handler_(handler),
      observers_(std::move(observers)),
      connectionsFrom_(settings.maxPerAddress),
      requestsFrom_(settings.maxPerAddress),
      watch_(settings.headTime, settings.idleTime),
      workers_(settings.threads, settings.maxWaiting),
      sameWork_(workers_, settings.maxWait) {
  const auto idle = static_cast<unsigned>(settings.idleTime.count());
  const unsigned perAddress = settings.trustedProxies.Empty() ? settings.maxPerAddress : 0;
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME, 0,
      nullptr, nullptr, &OnAccess, this,                                            //
      MHD_OPTION_LISTEN_SOCKET, listenFd,                                           //
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(settings.threads),         //
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.maxConnections),  //
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, perAddress,                               //
      MHD_OPTION_CONNECTION_TIMEOUT, idle,                                          //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings.connectionMemory,                //
      MHD_OPTION_URI_LOG_CALLBACK, &OnArrival, this,                                //
      MHD_OPTION_NOTIFY_COMPLETED, &OnCompletion, this,                             //
      MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this,                            //
      MHD_OPTION_END);
  if (!daemon_) {
    ::close(listenFd);
    throw std::runtime_error("cannot start the HTTP server");
  }
}

HttpServer::~HttpServer() {
  // The work still waiting is done and resumes its connections while they are there; work asked
  // for from now on is refused at once. Then the network threads go, and with them the last
  // callers of the work queue.
  workers_.Stop();
  MHD_stop_daemon(daemon_);
}

void HttpServer::Drain(std::chrono::milliseconds grace) {
  draining_ = true;
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
  const auto end = std::chrono::steady_clock::now() + grace;
  // Connections that were in a request when the drain began fall idle once its answer is sent.
  auto nextLook = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < end) {
    if (std::chrono::steady_clock::now() >= nextLook) {
      watch_.CloseIdle();
      nextLook += std::chrono::milliseconds(100);
    }
    if (inFlight_.load() == 0 && watch_.Empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

HttpServer::Load HttpServer::Now() const {
  return {workers_.Waiting(), connections_.load(), sameWork_.Merged()};
}

void HttpServer::ConnectionOpened(MHD_Connection* connection, void** context) {
  ++connections_;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  auto* kept = new (std::nothrow) Connection;
  if (kept) {
    kept->link = info ? watch_.Opened(info->connect_fd) : nullptr;
    if (settings_.budget) kept->head = settings_.budget->Take(settings_.connectionMemory);
  }
  *context = kept;
  if (kept && info) CountConnection(connection, *kept, info->connect_fd);
  // Room is made before libmicrohttpd is at its limit, where it would refuse the next client.
  watch_.GiveWay(RoomyCount(settings_.maxConnections));
}

void HttpServer::CountConnection(MHD_Connection* connection, Connection& kept, int fd) {
  if (settings_.trustedProxies.Empty() || settings_.maxPerAddress == 0) return;
  try {
    std::string peer = ClientOf(connection);
    if (settings_.trustedProxies.Trusts(peer)) return;
    if (connectionsFrom_.TryAdd(peer)) {
      kept.countedAs = std::move(peer);
      return;
    }
  } catch (const std::bad_alloc&) {
  }
  // As libmicrohttpd does with its own count: a connection beyond it is closed unanswered.
  ::shutdown(fd, SHUT_RDWR);
}

void HttpServer::ConnectionClosed(void** context) {
  --connections_;
  auto* kept = static_cast<Connection*>(*context);
  if (kept) watch_.Closed(kept->link);
  if (kept && !kept->countedAs.empty()) connectionsFrom_.Remove(kept->countedAs);
  delete kept;
  *context = nullptr;
}

HttpServer::Exchange* HttpServer::Arrived(MHD_Connection* connection, const char* target) {
  watch_.Begun(LinkOf(connection));
  auto* exchange = new (std::nothrow) Exchange;
  if (!exchange) return nullptr;
  ++inFlight_;
  try {
    exchange->target = target ? target : "";
  } catch (...) {
  }
  return exchange;
}

int HttpServer::OnRequest(MHD_Connection* connection, Exchange& exchange, const char* url,
                          const char* method, const char* version, const char* upload,
                          std::size_t* uploadSize) {
  if (!exchange.headSeen) {
    const int first = FirstCall(connection, exchange, url, method, version);
    if (exchange.headSeen) return first;
  }
  if (exchange.takesBody && *uploadSize != 0 && exchange.status == 0) {
    return TakeBody(connection, exchange, upload, uploadSize);
  }
  if (exchange.status != 0 || *uploadSize != 0) {  // a body is not read
    *uploadSize = 0;
    return true;
  }
  if (exchange.working) return ResumedCall(connection, exchange);
  return Decide(connection, exchange, url, version);
}

int HttpServer::FirstCall(MHD_Connection* connection, Exchange& exchange, const char* url,
                          const char* method, const char* version) {
  watch_.HeadDone(LinkOf(connection));
  try {
    exchange.method = method;
    exchange.version = version;
    exchange.referer = HeaderOf(connection, MHD_HTTP_HEADER_REFERER);
    exchange.userAgent = HeaderOf(connection, MHD_HTTP_HEADER_USER_AGENT);
  } catch (...) {
  }
  exchange.ifNoneMatch = HeaderOf(connection, MHD_HTTP_HEADER_IF_NONE_MATCH);
  exchange.head = std::strcmp(method, "HEAD") == 0;
  std::vector<HeaderField> headers;
  if (!ReadAll(connection, MHD_HEADER_KIND, headers) || !SoundFraming(method, headers)) {
    exchange.headSeen = true;
    return Send(connection, exchange, BadFramingReply(), true);
  }
  if (!SoundHost(version, headers)) {
    exchange.headSeen = true;
    return Send(connection, exchange, BadHostReply(), true);
  }
  if (!settings_.trustedProxies.Empty()) {
    try {
      const std::string peer = ClientOf(connection);
      exchange.viaProxy = settings_.trustedProxies.Trusts(peer);
      if (exchange.viaProxy) {
        exchange.client = ForwardedClient(peer, ForwardedFor(headers), settings_.trustedProxies);
      }
    } catch (const std::bad_alloc&) {
      exchange.viaProxy = false;  // logged as from the proxy, and not counted
    }
  }
  // A reply queued now, before the request is fully read, closes the connection; so GET and HEAD
  // are answered at the next call, and a POST whose route takes its body once it is read.
  // Anything else is refused at once.
  if (std::strcmp(method, "POST") == 0 && settings_.maxBody > 0) {
    Request head;
    head.method = method;
    head.version = version;
    head.path = url ? url : "";
    head.headers = std::move(headers);
    exchange.takesBody = handler_.TakesBody(head);
  }
  exchange.headSeen = exchange.head || exchange.takesBody || std::strcmp(method, "GET") == 0;
  if (exchange.takesBody) {
    const std::string_view length = HeaderOf(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length.size() > 9 ||
        (!length.empty() && std::stoul(std::string(length)) > settings_.maxBody)) {
      return Send(connection, exchange, BodyTooLargeReply(), true);
    }
  }
  return true;
}

int HttpServer::TakeBody(MHD_Connection* connection, Exchange& exchange, const char* upload,
                         std::size_t* uploadSize) {
  const std::size_t size = *uploadSize;
  *uploadSize = 0;
  if (exchange.body.size() + size > settings_.maxBody) {
    exchange.body = std::string();
    return Send(connection, exchange, BodyTooLargeReply(), true);
  }
  try {
    exchange.body.append(upload, size);
  } catch (const std::bad_alloc&) {
    return Send(connection, exchange, FaultReply(), true);
  }
  return true;
}

int HttpServer::Decide(MHD_Connection* connection, Exchange& exchange, const char* url,
                       const char* version) {
  if (exchange.viaProxy && settings_.maxPerAddress > 0) {
    if (!requestsFrom_.TryAdd(exchange.client)) {
      return Send(connection, exchange, TooManyAtOnceReply());
    }
    exchange.counted = true;
  }
  // Held for this call only: what the work needs, it copies.
  Request request;
  request.method = exchange.method;
  request.version = version;
  request.path = url;
  request.targetSize = exchange.target.size();
  request.body = exchange.body;
  const bool read = ReadAll(connection, MHD_HEADER_KIND, request.headers) &&
                    ReadAll(connection, MHD_GET_ARGUMENT_KIND, request.arguments);
  Answer answer =
      read ? Guarded([this, &request] { return handler_.Handle(request); }) : Answer::Fault();
  if (answer.status != Answer::Status::Later) return Send(connection, exchange, ReplyOf(answer));
  // What is known without the work may answer: a revalidation or a HEAD.
  if (answer.reply && HowSent(*answer.reply, exchange.head, exchange.ifNoneMatch)) {
    return Send(connection, exchange, answer.reply);
  }
  // The network thread moves on; a worker makes the reply and resumes the connection, which is
  // suspended before the work can end.
  exchange.working = true;
  exchange.worked = true;
  MHD_suspend_connection(connection);
  sameWork_.Run(answer.sameAs, std::move(answer.work), [connection, &exchange](const Answer& made) {
    exchange.made = made;
    MHD_resume_connection(connection);
  });
  return true;
}

int HttpServer::ResumedCall(MHD_Connection* connection, Exchange& exchange) {
  exchange.working = false;
  return Send(connection, exchange, exchange.made ? ReplyOf(*exchange.made) : FaultReply());
}

int HttpServer::Send(MHD_Connection* connection, Exchange& exchange,
                     std::shared_ptr<const Reply> reply, bool last) {
  std::optional<Sent> how = HowSent(*reply, exchange.head, exchange.ifNoneMatch);
  if (!how) {
    reply = FaultReply();  // a reply without its body is never the answer of work
    how = Sent::Whole;
  }
  MHD_Response* response = ResponseOf(reply, *how, cacheControl_);
  if (!response) {
    exchange.failed = true;
    return false;
  }
  exchange.status = *how == Sent::NotModified ? MHD_HTTP_NOT_MODIFIED : reply->status;
  exchange.bytes = *how == Sent::Whole ? reply->BodySize() : 0;
  watch_.Sending(LinkOf(connection));
  // The watch times out a reply that does not move; libmicrohttpd's idle timeout would also cut
  // one that moves slowly.
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  if (last || draining_.load())
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(exchange.status), response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

void HttpServer::Completed(MHD_Connection* connection, Exchange* exchange, int termination) {
  const bool late = watch_.Finished(LinkOf(connection));
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                            static_cast<unsigned>(settings_.idleTime.count()));
  if (!exchange) return;
  if (exchange->counted) requestsFrom_.Remove(exchange->client);
  if (!observers_.empty()) {
    try {
      ExchangeRecord record;
      record.client = exchange->client.empty() ? ClientOf(connection) : exchange->client;
      record.method = exchange->method;
      record.target = exchange->target;
      record.version = exchange->version;
      record.referer = exchange->referer;
      record.userAgent = exchange->userAgent;
      record.status = StatusOf(*exchange, StatusQueuedBy(connection), late, termination);
      record.bytes = record.status == 499 ? 0 : exchange->bytes;
      record.took = std::chrono::steady_clock::now() - exchange->start;
      for (ExchangeObserver* observer : observers_) observer->Done(record);
    } catch (...) {
      // A line or a count lost for want of memory; the request is over all the same.
    }
  }
  delete exchange;
  --inFlight_;
}

}  // namespace orvane::serve
