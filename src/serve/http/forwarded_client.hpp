// Who a request is from when it comes through a proxy the operator trusts: the proxy names the
// client in X-Forwarded-For, to which every proxy on the way appends the address it was reached
// from. Only the addresses that trusted proxies appended can be believed; whatever lies to the left
// of the first one that is not a trusted proxy's was written by the client itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::serve {

// An IPv4 or IPv6 address. IPv4 is held as IPv6 maps it (::ffff:a.b.c.d), as a socket open for
// both sees its IPv4 clients, so that one range holds either writing.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};
  bool v4 = false;  // written as IPv4

  // Dotted IPv4, or IPv6 with or without brackets; nothing for anything else.
  static std::optional<IpAddress> Parse(std::string_view text);
  // As inet_ntop writes it, IPv4 in dots.
  std::string Text() const;
};

// The addresses of the proxies in front: ADDRESS or ADDRESS/BITS, IPv4 or IPv6, any number.
class TrustedProxies {
 public:
  // False, and nothing added, when `range` is not ADDRESS[/BITS] (BITS at most 32 for IPv4, 128
  // for IPv6).
  bool Add(std::string_view range);
  bool Empty() const { return ranges_.empty(); }
  bool Trusts(const IpAddress& address) const;
  // The same of an address as written; false when it is none.
  bool Trusts(std::string_view address) const;

 private:
  struct Range {
    IpAddress first;
    int bits = 0;  // of the IPv6 form
  };
  std::vector<Range> ranges_;
};

// The client of a request from `peer` (the address the connection came from, as the server writes
// it) whose X-Forwarded-For headers, joined with commas in the order sent, are `forwardedFor`: the
// peer itself unless it is trusted; otherwise the right-most address of the header that is not
// trusted, or its left-most when all are. The peer too when the header is missing, or when a value
// that is no address comes before the client is found: a proxy that writes such values is not
// believed.
std::string ForwardedClient(std::string_view peer, std::string_view forwardedFor,
                            const TrustedProxies& trusted);

}  // namespace orvane::serve
