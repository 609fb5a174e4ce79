/*
 * Escapes raw bytes for two readers: JsonString passes them through DisplayText first and so
 * escapes valid UTF-8, while LogText works on the bytes as they came.
 */
#include "serve/text_for_web.hpp"

#include <cstdio>

#include "text/text.hpp"

namespace orvane::serve {

std::string DisplayText(std::string_view bytes) {
  return text::ShownAsUtf8(bytes);
}

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (const char c : DisplayText(bytes)) {
    switch (c) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // be escaped as a control character.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          json += escaped;
        } else {
          json += c;
        }
    }
  }
  return json + "\"";
}

std::string LogText(std::string_view bytes) {
  std::string logged;
  logged.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // With the backslash escaped too, the four typed characters \x0A are logged as \x5Cx0A and
    // differ from a real line feed.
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

}  // namespace orvane::serve
