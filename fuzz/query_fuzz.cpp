// A query value as the server writes it into its answers (a file name, a picture's address) and
// as libmicrohttpd decodes one: what is written decodes back to what it was, from any text.
#include <microhttpd.h>

#include <cstdint>
#include <string>

#include "text/text_for_web.hpp"

namespace {

std::string Decoded(std::string text) {
  text.push_back('\0');
  text.resize(MHD_http_unescape(text.data()));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sent(reinterpret_cast<const char*>(data), size);
  const std::string decoded = Decoded(sent);
  if (decoded.size() > sent.size()) __builtin_trap();
  for (const std::string& text : {sent, decoded}) {
    const std::string written = orvane::text::QueryValue(text);
    if (written.size() != orvane::text::QueryValueSize(text)) __builtin_trap();
    for (const char c : written) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                         c == '%';
      if (!plain) __builtin_trap();
    }
    if (Decoded(written) != text) __builtin_trap();
  }
  return 0;
}
