// Texts of the data file on the web. The data file is bytes: names that are not UTF-8 (written in
// Latin-1, say) are shown with each such byte as the Latin-1 character it would be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

// The names as a web page lists them: each as valid UTF-8 (ShownAsUtf8), and where that shows
// the same as an earlier one (a name written in Latin-1 beside the same in UTF-8), " (2)", " (3)",
// ... after it, the first not shown otherwise: so that each entry names its own.
std::vector<std::string> WebNames(const std::vector<std::string>& names);

// `text` as it may stand in a query or a header: unreserved characters as they are, the rest
// percent-encoded.
std::string QueryValue(std::string_view text);
// Its size.
std::size_t QueryValueSize(std::string_view text);

// `bytes` fit for a quoted field of an access log line: control bytes, bytes above 0x7E, quotes
// and backslashes as \xHH, so that a client cannot forge or break lines of the log.
std::string LogText(std::string_view bytes);

}  // namespace orvane::text
