/*
 * Rewrites texts for a page's list of names, for a query value and for a log field. WebNames needs
 * the whole list at once, because a name's final form depends on the others. The rest go byte by
 * byte, and QueryValue and QueryValueSize share one test, so the size reserved is exactly the
 * length written.
 */
#include "text/text_for_web.hpp"

#include <cstdio>
#include <set>

#include "text/text.hpp"

namespace orvane::text {

std::vector<std::string> WebNames(const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) shown.push_back(ShownAsUtf8(name));
  // All shown names are taken before any is numbered, so a number never collides with a later
  // name: "A", "A", "A (2)" become "A", "A (3)", "A (2)".
  std::set<std::string> taken(shown.begin(), shown.end());
  std::set<std::string> listed;
  for (std::string& name : shown) {
    if (listed.insert(name).second) continue;
    for (int n = 2;; ++n) {
      std::string other = name + " (" + std::to_string(n) + ")";
      if (taken.insert(other).second) {
        name = std::move(other);
        break;
      }
    }
    listed.insert(name);
  }
  return shown;
}

namespace {

bool Unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

}  // namespace

std::string QueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(QueryValueSize(text));
  for (const char c : text) {
    // Unsigned, so that the shift and the mask below give indexes from 0 to 15.
    const auto u = static_cast<unsigned char>(c);
    if (Unreserved(c)) {
      out += c;
    } else {
      out += {'%', kHex[u >> 4], kHex[u & 15]};
    }
  }
  return out;
}

std::size_t QueryValueSize(std::string_view text) {
  std::size_t size = 0;
  for (const char c : text) size += Unreserved(c) ? 1 : 3;
  return size;
}

std::string LogText(std::string_view bytes) {
  std::string logged;
  logged.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so that text which already reads \x0A differs from an escaped
    // newline.
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      logged += escaped;
    } else {
      logged += c;
    }
  }
  return logged;
}

}  // namespace orvane::text
