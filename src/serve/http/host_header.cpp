/*
 * Checks a request's Host headers by count and by the characters of their value, resolving
 * nothing. SoundHost walks all the headers and hands the value of the first Host to SoundValue,
 * which splits off the port and tests each part.
 */
#include "serve/http/host_header.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace orvane::serve {

namespace {

// True for empty text as well, which lets a colon with no port after it pass.
bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A reg-name or IPv4address: unreserved, percent-encoded and sub-delims characters.
bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos;
}

bool SoundValue(std::string_view value) {
  std::string_view host = value;
  // Brackets are handled first because the literal holds colons itself: "[::]:80" gives the
  // literal "::" and leaves ":80" for the port.
  if (!host.empty() && host.front() == '[') {
    const std::size_t end = host.find(']');
    if (end == std::string_view::npos) return false;
    const std::string_view literal = host.substr(1, end - 1);
    const bool sound = !literal.empty() && std::all_of(literal.begin(), literal.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
             c == ':' || c == '.';
    });
    if (!sound) return false;
    host = host.substr(end + 1);
    return host.empty() || (host.front() == ':' && Digits(host.substr(1)));
  }
  // Splitting at the first colon refuses a second one, as it lands among the port's digits:
  // "a:1:2" leaves "1:2".
  const std::size_t colon = host.find(':');
  if (colon != std::string_view::npos) {
    if (!Digits(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  return std::all_of(host.begin(), host.end(), NameCharacter);
}

}  // namespace

bool SoundHost(std::string_view version, std::span<const HeaderField> headers) {
  int hosts = 0;
  for (const HeaderField& header : headers) {
    if (!text::SameText(header.name, "Host")) continue;
    if (++hosts > 1 || !SoundValue(header.value)) return false;
  }
  // libmicrohttpd takes HTTP/1.2 and later as HTTP/1.1, the version it answers with.
  return hosts == 1 || version == "HTTP/1.0";
}

}  // namespace orvane::serve
