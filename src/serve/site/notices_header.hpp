// The Orvane-Notices header of a picture: what the command noticed while drawing it, for the page
// to tell beside it.
#pragma once

#include <string>

#include "compose/outcome.hpp"

namespace orvane::serve {

// Percent-encoded JSON, so that any code fits in a header: {"fallbackCodes": [...],
// "countsIgnored": [{"code", "count"}], "medalsOutside", "medalsCut"}, with "fallbackCodesLeftOut"
// and "countsIgnoredLeftOut" counting the entries beyond the room each list has.
std::string NoticesHeader(const compose::Notices& notices);

}  // namespace orvane::serve
