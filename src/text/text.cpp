#include "text/text.hpp"

#include <algorithm>

namespace orvane::text {

namespace {

bool IsBlankOrControl(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t Pos(std::string_view needle, std::string_view haystack) {
  if (needle.empty()) return 0;
  const std::size_t at = haystack.find(needle);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string Copy(std::string_view s, std::int64_t index, std::int64_t count) {
  if (index < 1) index = 1;
  const auto length = static_cast<std::int64_t>(s.size());
  if (index > length || count <= 0) return {};
  const std::int64_t available = length - index + 1;
  return std::string(s.substr(static_cast<std::size_t>(index - 1),
                              static_cast<std::size_t>(std::min(count, available))));
}

std::string Trim(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && IsBlankOrControl(s[begin])) ++begin;
  while (end > begin && IsBlankOrControl(s[end - 1])) --end;
  return std::string(s.substr(begin, end - begin));
}

std::string LowerCase(std::string_view s) {
  std::string result(s);
  std::transform(result.begin(), result.end(), result.begin(), LowerAscii);
  return result;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value") {}

std::int32_t StrToInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  const std::string_view body = s.substr(i);

  std::string_view hexDigits;
  bool isHex = true;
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
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) throw ConversionError(s);
      value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
  }

  std::string_view digits = body;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) throw ConversionError(s);
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') throw ConversionError(s);
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) throw ConversionError(s);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace orvane::text
