/*
 * Escapes in one pass over the output of ShownAsUtf8, so bytes of 0x80 and above are already
 * well-formed sequences and are copied as they are.
 */
#include "text/json.hpp"

#include <cstdio>

#include "text/text.hpp"

namespace orvane::text {

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (const char c : ShownAsUtf8(bytes)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

}  // namespace orvane::text
