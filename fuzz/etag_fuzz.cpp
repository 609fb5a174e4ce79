// The If-None-Match check on any header: a tag listed anywhere in it, weak or strong, is named;
// "*" names every tag.
#include <cstdint>
#include <string>
#include <string_view>

#include "serve/http/entity_tag.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split = bytes.find('\n');
  const std::string_view header = bytes.substr(0, split);
  const std::string etag =
      "\"" + std::string(split == std::string_view::npos ? "" : bytes.substr(split + 1)) + "\"";
  (void)orvane::serve::NamesTag(header, etag);
  if (!orvane::serve::NamesTag(std::string(header) + ", *", etag)) __builtin_trap();
  const bool plain = etag.find_first_of(", \t") == std::string::npos;
  if (plain && !orvane::serve::NamesTag(std::string(header) + " , W/" + etag + " ", etag)) {
    __builtin_trap();
  }
  if (plain && !orvane::serve::NamesTag(etag + "\t,", etag)) __builtin_trap();
  return 0;
}
