/*
 * Works on byte strings, with CharacterSize as the one measure of a character: Pos, Slice and
 * ShownAsUtf8 all advance by it and so agree on where characters begin. A malformed byte is a
 * character of its own, so these walks move forward on any input and never fail. Letter case and
 * trimming go by ASCII codes, without a locale. StrToInt is the strict part: it accepts the whole
 * text or throws ConversionError.
 */
#include "text/text.hpp"

#include <algorithm>

namespace orvane::text {

namespace {

bool IsBlankOrControl(char c) {
  // The cast keeps bytes of 0x80 and above, negative where char is signed, from being trimmed as
  // blanks.
  return static_cast<unsigned char>(c) <= 32;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t CharacterSize(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 1;
  const auto byte = [&](std::size_t i) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short by the end
    // counts as single bytes.
    return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u;
  };
  const auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return byte(i) >= low && byte(i) <= high;
  };
  // C0 and C1 could only begin overlong forms, so they fall through to 1, as do stray continuation
  // bytes.
  const unsigned lead = byte(0);
  // The well-formed sequences of UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 1;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // The second byte alone decides the special cases: ED A0 80 would be the surrogate U+D800, so
    // ED is refused when A0 follows and counts as one byte.
    const bool second = lead == 0xE0   ? follows(1, 0xA0)
                        : lead == 0xED ? follows(1, 0x80, 0x9F)
                                       : follows(1);
    return second && follows(2) ? 3 : 1;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const bool second = lead == 0xF0   ? follows(1, 0x90)
                        : lead == 0xF4 ? follows(1, 0x80, 0x8F)
                                       : follows(1);
    return second && follows(2) && follows(3) ? 4 : 1;
  }
  return 1;
}

std::size_t Pos(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  std::size_t at = 0;          // a character boundary
  std::size_t characters = 0;  // characters before `at`
  // `at` and `characters` carry over from one match to the next, so the haystack is measured only
  // once. For "b" in "aéb" the match is at byte 3 with two characters before it, and the result is
  // 3.
  for (std::size_t found = haystack.find(needle); found != std::string_view::npos;
       found = haystack.find(needle, found + 1)) {
    for (; at < found; ++characters) at += CharacterSize(haystack, at);
    if (at != found) continue;  // the bytes match from inside a character
    std::size_t end = at;
    while (end < found + needle.size()) end += CharacterSize(haystack, end);
    // The match must also end on a boundary: the single byte C3 is not found in "é" (C3 A9), whose
    // character ends one byte later.
    if (end == found + needle.size()) return characters + 1;
  }
  return 0;
}

std::string_view Slice(std::string_view s, std::int64_t index, std::int64_t count) {
  std::size_t begin = 0;
  // Counting starts at 1, so an index of 1 or less skips nothing. Slice("aéb", 2, 1) skips one
  // byte and returns the two bytes of "é".
  for (std::int64_t i = 1; i < index && begin < s.size(); ++i) begin += CharacterSize(s, begin);
  // Negative counts have to leave here, before the cast to unsigned below would make them huge.
  if (begin >= s.size() || count <= 0) return {};
  // Every character takes at least one byte, so a count past the bytes left reaches the end.
  if (static_cast<std::uint64_t>(count) >= s.size() - begin) return s.substr(begin);
  std::size_t end = begin;
  for (std::int64_t i = 0; i < count && end < s.size(); ++i) end += CharacterSize(s, end);
  return s.substr(begin, end - begin);
}

std::string Copy(std::string_view s, std::int64_t index, std::int64_t count) {
  return std::string(Slice(s, index, count));
}

std::string Trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsBlankOrControl(s[begin])) ++begin;
  while (end > begin && IsBlankOrControl(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerCase(std::string_view s) {
  std::string result(s);
  std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value"),
      message_("'" + std::string(text) + "' is not a valid integer value") {}

std::int32_t StrToInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const std::string_view body = s.substr(i);

  std::string_view hexDigits;
  bool isHex = true;
  // A sign is not looked for before a prefix, so "-$1" goes on to the decimal digits and throws at
  // the "$".
  if (body.starts_with("0x") || body.starts_with("0X")) {
    hexDigits = body.substr(2);
  } else if (!body.empty() && (body[0] == '$' || body[0] == 'x' || body[0] == 'X')) {
    hexDigits = body.substr(1);
  } else {
    isHex = false;
  }

  if (isHex) {
    if (hexDigits.empty()) throw ConversionError(s);
    std::uint32_t value = 0;
    int significant = 0;
    for (const char c : hexDigits) {
      const int digit = HexDigitValue(c);
      if (digit < 0) throw ConversionError(s);
      // Leading zeros are not counted: "$00000000FF" is 255. A ninth significant digit throws
      // before the shift could push bits out of `value`.
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) throw ConversionError(s);
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    // The bits are kept as they are, so "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
  }

  std::string_view digits = body;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw ConversionError(s);
  // The negative range reaches one further, so "-2147483648" is taken and "2147483648" throws.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') throw ConversionError(s);
    magnitude = magnitude * 10 + (c - '0');
    // Checked after every digit, so the magnitude never passes 21474836489 and a long row of
    // digits cannot overflow 64 bits.
    if (magnitude > limit) throw ConversionError(s);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string ShownAsUtf8(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t size = CharacterSize(bytes, at);
    const auto byte = static_cast<unsigned char>(bytes[at]);
    // A size of 1 with the high bit set means the byte belongs to no valid sequence. It becomes
    // the two-byte form of the same code: E9 turns into C3 A9.
    if (size == 1 && byte >= 0x80) {
      shown += static_cast<char>(0xC0 | (byte >> 6));
      shown += static_cast<char>(0x80 | (byte & 0x3F));
    } else {
      shown.append(bytes.substr(at, size));
    }
    at += size;
  }
  return shown;
}

}  // namespace orvane::text
