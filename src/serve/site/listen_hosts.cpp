/*
 * Decides whether a request's Host belongs to this server. For turns the listening address into a
 * list of exact hosts with their port, adding the usual loopback spellings when it is one of them.
 * Holds compares the whole Host with that list first, then the Host without its port with the
 * operator's names.
 */
#include "serve/site/listen_hosts.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace orvane::serve {

namespace {

bool AllDigits(std::string_view text) {
  // True for empty text as well, so Holds reads "club:" as the name "club".
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return text::SameText(host, "localhost") || host == "::1" || host.starts_with("127.");
}

ListenHosts ListenHosts::For(std::string_view address, std::vector<std::string> names) {
  // The last colon, as an IPv6 address has others inside: "[::1]:8080" splits into "[::1]" and
  // "8080".
  const std::size_t colon = address.rfind(':');
  const std::string_view host = address.substr(0, colon);
  const std::string port(address.substr(colon + 1));
  if (IsLoopbackHost(host)) {
    std::vector<std::string> hosts = {"127.0.0.1:" + port, "localhost:" + port, "[::1]:" + port};
    // Another loopback address, as 127.0.0.2, is named as it is listened on.
    if (std::find(hosts.begin(), hosts.end(), address) == hosts.end()) {
      hosts.emplace_back(address);
    }
    return ListenHosts(std::move(hosts), std::move(names));
  }
  return ListenHosts({std::string(address)}, std::move(names));
}

bool ListenHosts::Holds(std::string_view host) const {
  const auto same = [host](const std::string& h) { return text::SameText(host, h); };
  if (std::any_of(hosts_.begin(), hosts_.end(), same)) return true;
  // Only digits after the last colon are taken for a port: "club:8080" becomes "club", while
  // "[::1]" stays whole because "1]" is not a number.
  const std::size_t colon = host.rfind(':');
  const std::string_view name = colon != std::string_view::npos && AllDigits(host.substr(colon + 1))
                                    ? host.substr(0, colon)
                                    : host;
  return std::any_of(names_.begin(), names_.end(),
                     [name](const std::string& n) { return text::SameText(name, n); });
}

}  // namespace orvane::serve
