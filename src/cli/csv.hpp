// CSV files as RFC 4180 has them: fields separated by commas, records by CR LF or LF; a field in
// double quotes may hold commas, line breaks and doubled quotes.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cli {

using CsvRecord = std::vector<std::string>;

struct CsvError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// All records of `text`, after a UTF-8 byte-order mark at its start if there is one; a final line
// break does not start an empty record. Throws CsvError for
// a quote that is never closed or text after a closing quote.
std::vector<CsvRecord> ParseCsv(std::string_view text);

}  // namespace orvane::cli
