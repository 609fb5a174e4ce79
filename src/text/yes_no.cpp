/*
 * Trims and lower-cases the word before comparing it whole with each list, so blanks alone become
 * the empty word and give false.
 */
#include "text/yes_no.hpp"

#include <string>

#include "text/text.hpp"

namespace orvane::text {

std::optional<bool> YesNo(std::string_view word) {
  const std::string w = LowerCase(Trim(word));
  for (const char* yes : kYesWords) {
    if (w == yes) return true;
  }
  for (const char* no : kNoWords) {
    if (w == no) return false;
  }
  return std::nullopt;
}

}  // namespace orvane::text
