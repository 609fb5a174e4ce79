#include "text/yes_no.hpp"

#include <string>

#include "text/text.hpp"

namespace orvane::text {

std::optional<bool> YesNo(std::string_view word) {
  const std::string w = LowerCase(Trim(word));
  for (const char* yes : {"yes", "y", "true", "on", "1", "x"}) {
    if (w == yes) return true;
  }
  for (const char* no : {"", "no", "n", "false", "off", "0"}) {
    if (w == no) return false;
  }
  return std::nullopt;
}

}  // namespace orvane::text
