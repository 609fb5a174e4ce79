// Text operations with 1-based character positions, and the integer text conversion.
// Texts are UTF-8 as typed: a character is one valid UTF-8 sequence, or one byte that is not part
// of one, so that single-byte text counts byte by byte.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::text {

// Position of the first occurrence of `needle` in `haystack`, counting from 1; 0 when it is not
// there and always 0 for an empty needle. Case-sensitive.
std::size_t Pos(std::string_view needle, std::string_view haystack);

// Up to `count` characters of `s` from `index` (1-based). An index below 1 counts as 1; an index
// past the end or a negative count gives the empty text.
std::string Copy(std::string_view s, std::int64_t index, std::int64_t count);
// The same characters as Copy, as a view into `s`.
std::string_view Slice(std::string_view s, std::int64_t index, std::int64_t count);

// The number of bytes of the character that starts at byte `at` of `s` (1 to 4; 1 at the end).
std::size_t CharacterSize(std::string_view s, std::size_t at);

// `bytes` as valid UTF-8, as the data file's texts are shown on the web: well-formed sequences as
// they are, any other byte as the Latin-1 character it would be (U+0080 to U+00FF).
std::string ShownAsUtf8(std::string_view bytes);

// Removes leading and trailing characters whose codes are 32 or less.
std::string Trim(std::string_view s);

// Changes the letters A to Z to a to z and nothing else.
std::string LowerCase(std::string_view s);
char LowerAscii(char c);

// True when `a` and `b` are equal but for the letter case of A to Z.
bool SameText(std::string_view a, std::string_view b);

// A text that is not a whole number; Message() is "'<text>' is not a valid integer value", whole
// even where the text holds a NUL (what() ends there).
class ConversionError : public std::runtime_error {
 public:
  explicit ConversionError(std::string_view text);
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// Converts a text to a signed 32-bit number: leading blanks (code 32 only), then an optional sign
// and decimal digits, or one of the prefixes $ x X 0x 0X and up to eight significant hexadecimal
// digits taken as a 32-bit pattern. Nothing may follow the digits. Throws ConversionError.
std::int32_t StrToInt(std::string_view s);

}  // namespace orvane::text
