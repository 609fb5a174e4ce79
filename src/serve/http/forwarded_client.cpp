/*
 * Parses addresses into one 16-byte form, matches them against the ranges an operator listed, and
 * picks from a forwarded list the address to take as the client. Add fills the ranges and Trusts
 * searches them, both through Parse, so IPv4 and IPv6 compare alike. ForwardedClient asks Trusts
 * about the peer first, then about the list's values one by one from the right.
 */
#include "serve/http/forwarded_client.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace orvane::serve {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the first `bits` bits of `a` and `b` are the same.
bool SamePrefix(const IpAddress& a, const IpAddress& b, int bits) {
  // Whole bytes are compared until fewer than 8 bits remain, then only the top ones: 100 bits are
  // 12 full bytes and a thirteenth under mask 0xF0. Zero bits match every address.
  for (int at = 0; bits > 0; ++at, bits -= 8) {
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xFF : 0xFF << (8 - bits));
    if ((a.bytes[at] & mask) != (b.bytes[at] & mask)) return false;
  }
  return true;
}

}  // namespace

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  } else if (text.find_first_of("[]") != std::string_view::npos) {
    return std::nullopt;
  }
  char written[INET6_ADDRSTRLEN] = {};
  // The size must stay below the buffer's, so that its zero fill still ends the copied text for
  // inet_pton.
  if (text.empty() || text.size() >= sizeof written) return std::nullopt;
  std::memcpy(written, text.data(), text.size());
  IpAddress address;
  in_addr v4{};
  if (::inet_pton(AF_INET, written, &v4) == 1) {
    address.v4 = true;
    address.bytes[10] = address.bytes[11] = 0xFF;
    std::memcpy(address.bytes.data() + 12, &v4, 4);
    return address;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, written, &v6) != 1) return std::nullopt;
  std::memcpy(address.bytes.data(), &v6, 16);
  return address;
}

std::string IpAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = "";
  if (v4) {
    ::inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  } else {
    ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  }
  return text;
}

bool TrustedProxies::Add(std::string_view range) {
  const std::size_t slash = range.find('/');
  const std::optional<IpAddress> first = IpAddress::Parse(range.substr(0, slash));
  if (!first) return false;
  const int most = first->v4 ? 32 : 128;
  int bits = most;
  if (slash != std::string_view::npos) {
    const std::string_view digits = range.substr(slash + 1);
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
    bits = 0;
    // Three digits at most keep this sum under 1000, so it cannot overflow before the check
    // against `most`.
    for (const char c : digits) bits = bits * 10 + (c - '0');
    if (bits > most) return false;
  }
  // An IPv4 range counts the 96 bits of the mapped prefix too: /8 is stored as 104. Host bits left
  // in the address do no harm, since SamePrefix masks them.
  ranges_.push_back({*first, bits + (first->v4 ? 96 : 0)});
  return true;
}

bool TrustedProxies::Trusts(const IpAddress& address) const {
  return std::any_of(ranges_.begin(), ranges_.end(),
                     [&](const Range& r) { return SamePrefix(r.first, address, r.bits); });
}

bool TrustedProxies::Trusts(std::string_view address) const {
  const std::optional<IpAddress> parsed = IpAddress::Parse(address);
  return parsed && Trusts(*parsed);
}

std::string ForwardedClient(std::string_view peer, std::string_view forwardedFor,
                            const TrustedProxies& trusted) {
  if (!trusted.Trusts(peer) || Trimmed(forwardedFor).empty()) return std::string(peer);
  std::optional<IpAddress> leftMost;
  std::string_view rest = forwardedFor;
  while (true) {
    const std::size_t comma = rest.rfind(',');
    const std::string_view value =
        Trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
    const std::optional<IpAddress> address = IpAddress::Parse(value);
    // An empty value, as between two commas, is no address either and ends the walk with the peer.
    if (!address) return std::string(peer);
    if (!trusted.Trusts(*address)) return address->Text();
    leftMost = address;
    if (comma == std::string_view::npos) break;
    rest = rest.substr(0, comma);
  }
  // Reached only through the break, after leftMost was set, so it holds a value here.
  return leftMost->Text();
}

}  // namespace orvane::serve
