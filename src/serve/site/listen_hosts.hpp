// The Hosts a request may name to be answered by a server listening on an address: a page of
// another site can reach a server on this machine's or the local network's addresses too, or
// rebind its own name to one, and a rebound name is not among these.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::serve {

class ListenHosts {
 public:
  // For a server listening on `address` ("127.0.0.1:8080", "[::1]:8080"): on loopback, 127.0.0.1,
  // localhost and [::1] with its port; otherwise the address itself. Each of `names` (the names
  // the operator gives it, as a proxy in front or a DNS name reaches it) is taken with any port
  // or none.
  static ListenHosts For(std::string_view address, std::vector<std::string> names = {});
  // Exactly `hosts` (the first the address listened on), and `names` with any port or none.
  explicit ListenHosts(std::vector<std::string> hosts, std::vector<std::string> names = {})
      : hosts_(std::move(hosts)), names_(std::move(names)) {}

  // Whether `host`, a request's Host, is one of them, in any letter case.
  bool Holds(std::string_view host) const;
  // The address listened on, as a refusal names it.
  const std::string& Address() const { return hosts_.front(); }

 private:
  std::vector<std::string> hosts_;
  std::vector<std::string> names_;
};

// Whether `host` (as --listen names it) is this machine's loopback.
bool IsLoopbackHost(std::string_view host);

}  // namespace orvane::serve
