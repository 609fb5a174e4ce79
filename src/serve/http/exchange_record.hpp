// One request as the server saw it once it is over, and who is told of it: the access log, and
// whatever else counts requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace orvane::serve {

struct ExchangeRecord {
  // The client's address (through a trusted proxy, the client it names); "-" when unknown.
  std::string client;
  std::string method;   // as sent; empty when it never came
  std::string target;   // as sent, query included
  std::string version;  // "HTTP/1.1"; empty when it never came
  // The Referer and User-Agent headers, empty when not sent.
  std::string referer, userAgent;
  // The status sent; for a request that got no answer the reason why: 499 the client went away,
  // 408 its head came too late or it idled, 500 a fault.
  int status = 0;
  std::size_t bytes = 0;  // of the body sent
  std::chrono::steady_clock::duration took{};
};

class ExchangeObserver {
 public:
  virtual ~ExchangeObserver() = default;
  // Called on a network thread, for every request, answered or not.
  virtual void Done(const ExchangeRecord& record) = 0;
};

}  // namespace orvane::serve
