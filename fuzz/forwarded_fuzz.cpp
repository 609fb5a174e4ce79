// The client behind trusted proxies, from any X-Forwarded-For: the peer, or an address written
// as the server writes addresses. Input: the peer, a line of ranges to trust (split at spaces),
// and the header's value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "serve/http/forwarded_client.hpp"

namespace {

std::string_view NextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane::serve::IpAddress;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view peer = NextLine(rest);
  std::string_view ranges = NextLine(rest);
  orvane::serve::TrustedProxies trusted;
  while (!ranges.empty()) {
    const std::size_t space = ranges.find(' ');
    (void)trusted.Add(ranges.substr(0, space));
    ranges = space == std::string_view::npos ? std::string_view() : ranges.substr(space + 1);
  }
  const std::string client = orvane::serve::ForwardedClient(peer, rest, trusted);
  if (client == peer) return 0;
  const std::optional<IpAddress> from = IpAddress::Parse(peer);
  // Only a trusted peer is looked past, and only to an address written as the server writes it.
  if (!from || !trusted.Trusts(*from)) __builtin_trap();
  const std::optional<IpAddress> named = IpAddress::Parse(client);
  if (!named || named->Text() != client) __builtin_trap();
  return 0;
}
