// Text of the data file as a line of the checker shows it, so that what cannot be seen can.
#pragma once

#include <string>
#include <string_view>

namespace orvane::check {

// `text` with its bytes that are not part of UTF-8, its control characters (a tab), the
// characters that show as nothing or as a blank (a no-break space, a zero-width space) and its
// blanks at either end escaped byte by byte, as \xE9, \x09, \xC2\xA0, \x20.
std::string Shown(std::string_view text);

// Whether Shown escapes anything in `text` but bytes that are not UTF-8.
bool HoldsInvisible(std::string_view text);

}  // namespace orvane::check
