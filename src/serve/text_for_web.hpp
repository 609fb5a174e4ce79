// Texts of the data file on the web. The data file is bytes: names that are not UTF-8 (written in
// Latin-1, say) are shown with each such byte as the Latin-1 character it would be.
#pragma once

#include <string>
#include <string_view>

namespace orvane::serve {

// `bytes` as valid UTF-8: well-formed sequences as they are, any other byte as U+0080 to U+00FF.
std::string DisplayText(std::string_view bytes);

// A JSON string literal of DisplayText(bytes), quotes included.
std::string JsonString(std::string_view bytes);

// `bytes` fit for a quoted field of an access log line: control bytes, bytes above 0x7E, quotes
// and backslashes as \xHH, so that a client cannot forge or break lines of the log.
std::string LogText(std::string_view bytes);

}  // namespace orvane::serve
