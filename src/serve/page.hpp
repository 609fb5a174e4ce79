// The page for members at "/": page.html, built into the program.
#pragma once

namespace orvane::serve {

extern const char* const kPageHtml;

}  // namespace orvane::serve
