#include "compose/file_name.hpp"

namespace orvane::compose {

namespace {

// Of ASCII only letters, digits, '-' and '_' go into a file name: the rest are separators,
// control characters or the shell's own.
bool IsSafeAscii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Beyond ASCII everything is kept but control characters, spaces and the characters that are
// invisible or turn the text around, which would make a name look like another.
bool IsSafeBeyondAscii(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return !(in(0x80, 0xA0) || c == 0xAD || c == 0x061C || c == 0x1680 || c == 0x180E ||
           in(0x2000, 0x200F) || in(0x2028, 0x202F) || in(0x205F, 0x206F) || c == 0x3000 ||
           in(0xFDD0, 0xFDEF) || c == 0xFEFF || in(0xFFF9, 0xFFFB) || (c & 0xFFFE) == 0xFFFE ||
           in(0xE0000, 0xE007F));
}

// The length of the well-formed UTF-8 sequence at `at` (its character in `c`), 0 for a byte
// that does not start one.
std::size_t Utf8Sequence(const std::string& text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// File names end at 255 bytes; this leaves room for "-NNNN.bmp".
constexpr std::size_t kNameBytes = 200;

}  // namespace

std::string UniformFileName(const std::string& idLine) {
  std::string name;
  for (std::size_t at = 0; at < idLine.size();) {
    char32_t c = 0;
    const std::size_t ascii = static_cast<unsigned char>(idLine[at]) < 0x80 ? 1 : 0;
    const std::size_t length = ascii ? 1 : Utf8Sequence(idLine, at, c);
    const bool kept = ascii ? IsSafeAscii(idLine[at]) : length > 0 && IsSafeBeyondAscii(c);
    if (kept && name.size() + length > kNameBytes) break;  // cut here, not a letter further on
    if (kept) {
      name.append(idLine, at, length);
    } else if (!name.empty() && name.back() != '_' && name.size() < kNameBytes) {
      name += '_';
    }
    at += length > 0 ? length : 1;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) name = "uniform";
  return name;
}

}  // namespace orvane::compose
