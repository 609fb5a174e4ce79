#include "serve/http_server.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <unistd.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "serve/text_for_web.hpp"

namespace orvane::serve {

// One request, from its first line to the end of its response.
struct HttpServer::Exchange {
  std::string target;  // as sent, for the 414 check and the log
  std::string method;
  bool headersSeen = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int status = 0;
  std::size_t bytes = 0;
  // Work done off the network threads: the connection waits suspended until its reply is here.
  bool working = false;
  std::shared_ptr<const Reply> made;
};

// One connection, for the deadline of its request heads and the progress of its replies.
struct HttpServer::Link {
  MHD_socket fd = MHD_INVALID_SOCKET;
  bool inHead = true;    // waiting for a request head, since `since`
  bool late = false;     // closed for being late with it
  bool sending = false;  // a reply is going out; `since` is when the client last took some
  int unsent = -1;       // bytes in the socket's send queue when last looked at
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

namespace {

class MhdRequest : public Request {
 public:
  MhdRequest(MHD_Connection* connection, const HttpServer::Exchange& exchange, const char* url,
             const char* method, const char* version)
      : connection_(connection),
        exchange_(exchange),
        url_(url),
        method_(method),
        version_(version) {}

  std::string_view Method() const override { return method_; }
  std::string_view Version() const override { return version_; }
  std::string_view Path() const override { return url_; }
  std::size_t TargetSize() const override { return exchange_.target.size(); }
  std::optional<std::string> Argument(const char* name) const override {
    const char* value = nullptr;
    std::size_t size = 0;
    if (MHD_lookup_connection_value_n(connection_, MHD_GET_ARGUMENT_KIND, name, std::strlen(name),
                                      &value, &size) != MHD_YES) {
      return std::nullopt;
    }
    return value ? std::string(value, size) : std::string();
  }
  std::optional<std::string_view> Header(const char* name) const override {
    const char* value = MHD_lookup_connection_value(connection_, MHD_HEADER_KIND, name);
    if (!value) return std::nullopt;
    return value;
  }

 private:
  MHD_Connection* connection_;
  const HttpServer::Exchange& exchange_;
  const char* url_;
  const char* method_;
  const char* version_;
};

// Whether an If-None-Match header names `etag` (weak or strong, or "*").
bool Matches(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    const std::size_t comma = ifNoneMatch.find(',');
    std::string_view tag = ifNoneMatch.substr(0, comma);
    ifNoneMatch.remove_prefix(comma == std::string_view::npos ? ifNoneMatch.size() : comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

// What a connection holds while it sends a reply: the reply, and a row of an enlargement.
struct Sending {
  std::shared_ptr<const Reply> reply;
  std::vector<std::uint8_t> row;
};

void FreeSending(void* held) {
  delete static_cast<Sending*>(held);
}

// A row of the enlarged picture: each pixel of `from` repeated `factor` times, then the padding.
void EnlargeRow(const std::uint8_t* from, int width, int bytesPerPixel, int factor,
                std::uint8_t* to, std::size_t stride) {
  std::uint8_t* at = to;
  for (int x = 0; x < width; ++x, from += bytesPerPixel) {
    for (int copy = 0; copy < factor; ++copy, at += bytesPerPixel) {
      std::memcpy(at, from, static_cast<std::size_t>(bytesPerPixel));
    }
  }
  std::memset(at, 0, stride - static_cast<std::size_t>(at - to));
}

// The body of an enlarged picture at `pos`, made from the rows of the picture as they go out.
ssize_t ReadEnlarged(void* held, std::uint64_t pos, char* buffer, std::size_t max) {
  Sending& sending = *static_cast<Sending*>(held);
  const Reply& reply = *sending.reply;
  const imaging::Bitmap& rows = reply.rows;
  const int factor = reply.enlargement;
  const std::size_t stride = imaging::Bitmap::StrideFor(rows.Width() * factor, rows.Format());
  const std::size_t total = reply.BodySize();
  auto* out = reinterpret_cast<std::uint8_t*>(buffer);
  std::size_t written = 0;
  if (pos < reply.head.size()) {
    written = std::min<std::size_t>(max, reply.head.size() - pos);
    std::memcpy(out, reply.head.data() + pos, written);
    pos += written;
  }
  while (written < max && pos < total) {
    const std::size_t at = pos - reply.head.size();
    const std::size_t fileRow = at / stride, offset = at % stride;
    // Rows go bottom first, as the bitmap keeps them: each row of the picture makes `factor`.
    const std::uint8_t* from = rows.Data() + fileRow / factor * rows.Stride();
    const std::size_t n = std::min(stride - offset, max - written);
    if (offset == 0 && n == stride) {
      EnlargeRow(from, rows.Width(), rows.BytesPerPixel(), factor, out + written, stride);
    } else {
      sending.row.resize(stride);
      EnlargeRow(from, rows.Width(), rows.BytesPerPixel(), factor, sending.row.data(), stride);
      std::memcpy(out + written, sending.row.data() + offset, n);
    }
    written += n;
    pos += n;
  }
  if (written == 0) return MHD_CONTENT_READER_END_OF_STREAM;
  return static_cast<ssize_t>(written);
}

ssize_t ReadNothing(void*, std::uint64_t, char*, std::size_t) {
  return MHD_CONTENT_READER_END_OF_STREAM;
}

MHD_Response* BodyOf(const std::shared_ptr<const Reply>& reply) {
  // The connection keeps the reply alive until the last byte is sent.
  auto* held = new Sending{reply, {}};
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

MHD_Response* ResponseOf(const std::shared_ptr<const Reply>& reply, bool notModified) {
  // A 304 is made of the whole reply too: libmicrohttpd sends its headers and no body, so the
  // Content-Length it says is the 200's.
  MHD_Response* response = BodyOf(reply);
  if (!response) return nullptr;
  if (!notModified) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply->contentType.c_str());
  }
  if (!reply->etag.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, reply->etag.c_str());
    // Kept by browsers and proxies, but asked about again each time: the ETag answers that.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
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

void* BeginExchange(void* server, const char* uri, MHD_Connection*) {
  return static_cast<HttpServer*>(server)->Begin(uri);
}

MHD_Result AnswerExchange(void* server, MHD_Connection* connection, const char* url,
                          const char* method, const char* version, const char*,
                          std::size_t* uploadSize, void** context) {
  auto* exchange = static_cast<HttpServer::Exchange*>(*context);
  if (!exchange) return MHD_NO;
  // A response queued at the first call, before the request is fully read, closes the
  // connection; so GET and HEAD are answered at the second. Anything else is refused at once.
  const bool readOnly = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
  if (!exchange->headersSeen) {
    static_cast<HttpServer*>(server)->HeadComplete(connection);
    if (readOnly) {
      exchange->headersSeen = true;
      return MHD_YES;
    }
  }
  if (exchange->status != 0 || *uploadSize != 0) {  // a body is not read
    *uploadSize = 0;
    return MHD_YES;
  }
  return static_cast<HttpServer*>(server)->Respond(connection, *exchange, url, method, version)
             ? MHD_YES
             : MHD_NO;
}

void FinishExchange(void* server, MHD_Connection* connection, void** context,
                    MHD_RequestTerminationCode termination) {
  static_cast<HttpServer*>(server)->Finished(
      connection, static_cast<HttpServer::Exchange*>(*context), static_cast<int>(termination));
  *context = nullptr;
}

void NotifyConnection(void* server, MHD_Connection* connection, void** context,
                      MHD_ConnectionNotificationCode code) {
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    static_cast<HttpServer*>(server)->Opened(connection, context);
  } else {
    static_cast<HttpServer*>(server)->Closed(context);
  }
}

std::string ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  char host[INET6_ADDRSTRLEN] = "-";
  if (info && info->client_addr) {
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, host, sizeof host);
    } else if (a->sa_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, host,
                  sizeof host);
    }
  }
  return host;
}

HttpServer::Link* LinkOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<HttpServer::Link*>(info->socket_context) : nullptr;
}

}  // namespace

HttpServer::HttpServer(int listenFd, const Settings& settings, Handler handler)
    : settings_(settings),
      handler_(std::move(handler)),
      workers_(std::make_unique<WorkQueue>(settings.threads, settings.maxWaiting)) {
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME, 0,
      nullptr, nullptr, &AnswerExchange, this,                                            //
      MHD_OPTION_LISTEN_SOCKET, listenFd,                                                 //
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(settings.threads),               //
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.maxConnections),        //
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(settings.maxPerAddress),  //
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idleSeconds),         //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings.connectionMemory,                      //
      MHD_OPTION_URI_LOG_CALLBACK, &BeginExchange, this,                                  //
      MHD_OPTION_NOTIFY_COMPLETED, &FinishExchange, this,                                 //
      MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, this,                              //
      MHD_OPTION_END);
  if (!daemon_) {
    ::close(listenFd);
    throw std::runtime_error("cannot start the HTTP server");
  }
  watch_ = std::thread([this] { CloseLateHeads(); });
}

HttpServer::~HttpServer() {
  {
    const std::lock_guard lock(linksMutex_);
    stopping_ = true;
  }
  stopWatch_.notify_all();
  watch_.join();
  // Every suspended connection is resumed by its work before the daemon goes.
  workers_.reset();
  MHD_stop_daemon(daemon_);
}

void HttpServer::Drain(std::chrono::milliseconds grace) {
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
  const auto end = std::chrono::steady_clock::now() + grace;
  while (inFlight_.load() > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void HttpServer::Opened(MHD_Connection* connection, void** context) {
  auto* link = new (std::nothrow) Link;
  *context = link;
  if (!link) return;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info) link->fd = info->connect_fd;
  const std::lock_guard lock(linksMutex_);
  links_.insert(link);
}

void HttpServer::Closed(void** context) {
  auto* link = static_cast<Link*>(*context);
  if (!link) return;
  {
    // Before libmicrohttpd closes the socket: the watch never shuts down a socket reused since.
    const std::lock_guard lock(linksMutex_);
    links_.erase(link);
  }
  delete link;
  *context = nullptr;
}

void HttpServer::HeadComplete(MHD_Connection* connection) {
  Link* link = LinkOf(connection);
  if (!link) return;
  const std::lock_guard lock(linksMutex_);
  link->inHead = false;
}

void HttpServer::CloseLateHeads() {
  std::unique_lock lock(linksMutex_);
  while (!stopping_) {
    stopWatch_.wait_for(lock, std::chrono::milliseconds(500));
    const auto now = std::chrono::steady_clock::now();
    for (Link* link : links_) {
      if (link->late) continue;
      bool close = false;
      if (link->inHead) {
        close = now - link->since > std::chrono::seconds(settings_.headSeconds);
      } else if (link->sending) {
        // The idle timeout cannot tell a reader that keeps reading from one that stopped: with
        // the kernel's large send buffers the socket may not take more for many seconds, however
        // steadily it drains. So while a reply goes out, a client is idle only when its send
        // queue stands still.
        int unsent = 0;
        if (::ioctl(link->fd, SIOCOUTQ, &unsent) != 0) unsent = 0;
        if (unsent == 0 || unsent != link->unsent) {
          link->unsent = unsent;
          link->since = now;
        }
        close = now - link->since > std::chrono::seconds(settings_.idleSeconds);
      }
      if (close) {
        // libmicrohttpd then sees the connection end and closes it in its own thread.
        link->late = true;
        ::shutdown(link->fd, SHUT_RDWR);
      }
    }
  }
}

HttpServer::Exchange* HttpServer::Begin(const char* uri) {
  ++inFlight_;
  auto* exchange = new (std::nothrow) Exchange;
  if (exchange) {
    try {
      exchange->target = uri ? uri : "";
    } catch (...) {
    }
  }
  if (!exchange) --inFlight_;
  return exchange;
}

int HttpServer::Queue(MHD_Connection* connection, Exchange& exchange,
                      const std::shared_ptr<const Reply>& reply, bool headOnly) {
  const char* ifNoneMatch =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_IF_NONE_MATCH);
  const bool notModified = !reply->etag.empty() && reply->status == 200 &&
                           Matches(ifNoneMatch ? ifNoneMatch : "", reply->etag);
  if (!notModified && !headOnly && reply->withoutBody) return -1;  // its body is to be made
  MHD_Response* response = ResponseOf(reply, notModified);
  if (!response) return 0;
  exchange.status = notModified ? MHD_HTTP_NOT_MODIFIED : reply->status;
  exchange.bytes = notModified || headOnly ? 0 : reply->BodySize();
  if (Link* link = LinkOf(connection)) {
    const std::lock_guard lock(linksMutex_);
    link->sending = true;
    link->unsent = -1;
    link->since = std::chrono::steady_clock::now();
  }
  // The watch above times out a reply that does not move; libmicrohttpd's idle timeout would also
  // cut one that moves slowly.
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(exchange.status), response);
  MHD_destroy_response(response);
  return queued == MHD_YES ? 1 : 0;
}

int HttpServer::Respond(MHD_Connection* connection, Exchange& exchange, const char* url,
                        const char* method, const char* version) {
  exchange.method = method;
  const bool headOnly = exchange.method == "HEAD";
  if (exchange.working) {  // resumed: the work is done
    exchange.working = false;
    const std::shared_ptr<const Reply> made = std::move(exchange.made);
    return Queue(connection, exchange, made ? made : FaultReply(), headOnly) == 1;
  }
  const MhdRequest request(connection, exchange, url, method, version);
  std::optional<ReplyPlan> answer;
  try {
    answer.emplace(handler_(request));
  } catch (...) {
  }
  if (!answer || (!answer->reply && !answer->work)) answer.emplace(FaultReply());
  if (answer->reply) {
    const int queued = Queue(connection, exchange, answer->reply, headOnly);
    if (queued >= 0) return queued == 1;
  }
  if (!answer->work || !Defer(connection, exchange, *answer)) {
    return Queue(connection, exchange, BusyReply(), headOnly);
  }
  return true;
}

bool HttpServer::Defer(MHD_Connection* connection, Exchange& exchange, ReplyPlan& plan) {
  const std::string sameAs = std::move(plan.sameAs);
  if (!sameAs.empty()) {
    const std::lock_guard lock(sameMutex_);
    const auto found = same_.find(sameAs);
    if (found != same_.end()) {
      // Suspended before it can be answered: the work resumes it only after taking this lock.
      exchange.working = true;
      MHD_suspend_connection(connection);
      found->second.push_back({connection, &exchange});
      return true;
    }
    if (workers_->Full()) return false;
    same_.emplace(sameAs, std::vector<Waiting>{});
  } else if (workers_->Full()) {
    return false;
  }

  // The network thread moves on; a worker makes the reply and wakes the connection.
  exchange.working = true;
  MHD_suspend_connection(connection);
  const auto queued = std::chrono::steady_clock::now();
  const auto patience = std::chrono::seconds(settings_.maxWaitSeconds);
  const bool taken = workers_->TryPush(
      [this, connection, &exchange, work = std::move(plan.work), sameAs, queued, patience] {
        std::shared_ptr<const Reply> made;
        try {
          // Work that waited this long is refused rather than begun: its client, or the proxy in
          // front, is about to give up on it.
          made = std::chrono::steady_clock::now() - queued > patience ? BusyReply() : work();
        } catch (const Overloaded&) {
          made = BusyReply();
        } catch (...) {
        }
        if (!made) made = FaultReply();
        Answer(sameAs, made);
        exchange.made = std::move(made);
        MHD_resume_connection(connection);
      });
  if (!taken) {
    Answer(sameAs, BusyReply());
    exchange.made = BusyReply();
    MHD_resume_connection(connection);
  }
  return true;
}

void HttpServer::Answer(const std::string& sameAs, const std::shared_ptr<const Reply>& made) {
  if (sameAs.empty()) return;
  std::vector<Waiting> waiting;
  {
    const std::lock_guard lock(sameMutex_);
    const auto found = same_.find(sameAs);
    if (found == same_.end()) return;
    waiting = std::move(found->second);
    same_.erase(found);
  }
  // One reply for all, its memory counted once.
  for (const Waiting& w : waiting) {
    w.exchange->made = made;
    MHD_resume_connection(w.connection);
  }
}

void HttpServer::Finished(MHD_Connection* connection, Exchange* exchange, int termination) {
  Link* link = LinkOf(connection);
  bool late = false;
  if (link) {
    const std::lock_guard lock(linksMutex_);
    late = link->late;
    link->inHead = true;  // the next request's head, on a connection kept alive
    link->sending = false;
    link->since = std::chrono::steady_clock::now();
  }
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, settings_.idleSeconds);
  if (!exchange) return;
  if (settings_.log) {
    // A request that got no answer is logged too, with the status of why: the client went away
    // (499, as other servers log it), its head came too late or it idled (408), or a fault.
    int status = exchange->status;
    if (status == 0) {
      status = late || termination == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? 408
               : termination == MHD_REQUEST_TERMINATED_CLIENT_ABORT ||
                       termination == MHD_REQUEST_TERMINATED_READ_ERROR
                   ? 499
                   : 500;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                exchange->start)
                          .count();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char when[64];
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
    // One write per line, so that the lines of the threads do not mix.
    std::printf("%s - - [%s] \"%s %s\" %d %zu %.3fms\n", ClientOf(connection).c_str(), when,
                exchange->method.empty() ? "-" : LogText(exchange->method).c_str(),
                LogText(exchange->target).c_str(), status, exchange->bytes, ms);
    std::fflush(stdout);
  }
  delete exchange;
  --inFlight_;
}

}  // namespace orvane::serve
