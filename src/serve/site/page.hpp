// The page for members at "/": page.html, built into the program, and its icon, the desktop
// program's own (drawn by tools/make_icon.cpp).
#pragma once

#include <cstddef>

namespace orvane::serve {

extern const char* const kPageHtml;
extern const unsigned char kFaviconIco[];
extern const std::size_t kFaviconIcoSize;

}  // namespace orvane::serve
