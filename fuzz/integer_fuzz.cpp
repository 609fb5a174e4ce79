// The integer text conversion on any text: it converts or fails with its message, and a decimal
// result reads back as itself.
#include <string>

#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::int32_t value = orvane::text::StrToInt(text);
    if (orvane::text::StrToInt(std::to_string(value)) != value) __builtin_trap();
  } catch (const orvane::text::ConversionError& e) {
    // what() is a C string: a text with a NUL byte in it is shown up to that byte.
    const std::string expected = "'" + text + "' is not a valid integer value";
    if (std::string(e.what()) != expected.c_str()) __builtin_trap();
  }
  return 0;
}
