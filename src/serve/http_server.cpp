#include "serve/http_server.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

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

void FreeReply(void* held) {
  delete static_cast<std::shared_ptr<const Reply>*>(held);
}

MHD_Response* ResponseOf(const std::shared_ptr<const Reply>& reply, bool notModified) {
  // A 304 is made of the whole reply too: libmicrohttpd sends its headers and no body, so the
  // Content-Length it says is the 200's.
  // The connection keeps the reply alive until the last byte is sent.
  auto* held = new std::shared_ptr<const Reply>(reply);
  const MHD_IoVec parts[] = {{reply->head.data(), reply->head.size()},
                             {reply->rows.Data(), reply->rows.DataSize()}};
  MHD_Response* response =
      MHD_create_response_from_iovec(parts, reply->rows.DataSize() ? 2 : 1, FreeReply, held);
  if (!response) {
    delete held;
    return nullptr;
  }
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
  if (!exchange->headersSeen && readOnly) {
    exchange->headersSeen = true;
    return MHD_YES;
  }
  if (exchange->status != 0 || *uploadSize != 0) {  // a body is not read
    *uploadSize = 0;
    return MHD_YES;
  }
  return static_cast<HttpServer*>(server)->Answer(connection, *exchange, url, method, version)
             ? MHD_YES
             : MHD_NO;
}

void FinishExchange(void* server, MHD_Connection* connection, void** context,
                    MHD_RequestTerminationCode) {
  static_cast<HttpServer*>(server)->Finished(connection,
                                             static_cast<HttpServer::Exchange*>(*context));
  *context = nullptr;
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

}  // namespace

HttpServer::HttpServer(int listenFd, const Settings& settings, Handler handler)
    : settings_(settings), handler_(std::move(handler)) {
  daemon_ =
      MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr,
                       nullptr, &AnswerExchange, this,                                        //
                       MHD_OPTION_LISTEN_SOCKET, listenFd,                                    //
                       MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(settings.threads),  //
                       MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.maxConnections),
                       MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idleSeconds),
                       MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings.connectionMemory,  //
                       MHD_OPTION_URI_LOG_CALLBACK, &BeginExchange, this,              //
                       MHD_OPTION_NOTIFY_COMPLETED, &FinishExchange, this,             //
                       MHD_OPTION_END);
  if (!daemon_) {
    ::close(listenFd);
    throw std::runtime_error("cannot start the HTTP server");
  }
}

HttpServer::~HttpServer() {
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

int HttpServer::Answer(MHD_Connection* connection, Exchange& exchange, const char* url,
                       const char* method, const char* version) {
  const MhdRequest request(connection, exchange, url, method, version);
  exchange.method = method;
  std::shared_ptr<const Reply> reply;
  try {
    reply = handler_(request);
  } catch (...) {
    reply = nullptr;
  }
  if (!reply) {
    static const auto kFault = std::make_shared<const Reply>(
        TextReply(500, "text/plain; charset=utf-8", "Server fault\n"));
    reply = kFault;
  }
  const bool notModified =
      !reply->etag.empty() && reply->status == 200 &&
      Matches(request.Header(MHD_HTTP_HEADER_IF_NONE_MATCH).value_or(""), reply->etag);
  MHD_Response* response = ResponseOf(reply, notModified);
  if (!response) return false;
  exchange.status = notModified ? MHD_HTTP_NOT_MODIFIED : reply->status;
  exchange.bytes = notModified ? 0 : reply->BodySize();
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(exchange.status), response);
  MHD_destroy_response(response);
  return queued == MHD_YES;
}

void HttpServer::Finished(MHD_Connection* connection, Exchange* exchange) {
  if (!exchange) return;
  if (settings_.log && exchange->status != 0) {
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
                LogText(exchange->method).c_str(), LogText(exchange->target).c_str(),
                exchange->status, exchange->bytes, ms);
    std::fflush(stdout);
  }
  delete exchange;
  --inFlight_;
}

}  // namespace orvane::serve
