/*
 * Goes through the headers once, noting those that frame a body, and refuses malformed or
 * conflicting ones before weighing the method. Names are compared by their start, so that a longer
 * name, such as one with a folded line joined to it, is refused rather than passed over.
 */
#include "serve/http/body_framing.hpp"

#include <algorithm>
#include <cctype>

namespace orvane::serve {

namespace {

bool StartsCaseless(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
           // tolower is undefined for negative values, which a plain char above 127 may have,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool SoundFraming(std::string_view method, std::span<const HeaderField> headers) {
  constexpr std::string_view kLength = "Content-Length", kCoding = "Transfer-Encoding";
  int lengths = 0, codings = 0;
  bool body = false;
  for (const HeaderField& field : headers) {
    if (StartsCaseless(field.name, kLength)) {
      // A folded or listed value ("0 20", "1, 1") is no length.
      if (field.name.size() != kLength.size() || !AllDigits(field.value)) return false;
      ++lengths;
      // A length of "0" or "000" announces no body, so a GET may carry it; "010" does announce
      // one.
      body = body || field.value.find_first_not_of('0') != std::string_view::npos;
    } else if (StartsCaseless(field.name, kCoding)) {
      if (field.name.size() != kCoding.size()) return false;
      ++codings;
      body = true;
    }
  }
  if (lengths > 1 || (lengths > 0 && codings > 0)) return false;
  return !body || (method != "GET" && method != "HEAD");
}

}  // namespace orvane::serve
