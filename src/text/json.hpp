// JSON text for web pages made by this program.
#pragma once

#include <string>
#include <string_view>

namespace orvane::text {

// A JSON string literal, quotes included, of `bytes` as valid UTF-8 (ShownAsUtf8). "<", ">" and
// "&" are escaped too, so that it may stand inside an HTML script element.
std::string JsonString(std::string_view bytes);

}  // namespace orvane::text
