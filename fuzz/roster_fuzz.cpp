// The roster's CSV reader on any text: records or a CsvError, never more than the text held; and
// the file names made of its fields stay apart from one another.
#include <cstdint>
#include <set>
#include <string>

#include "cli/csv.hpp"
#include "cli/roster.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<orvane::cli::CsvRecord> records;
  try {
    records = orvane::cli::ParseCsv(text);
  } catch (const orvane::cli::CsvError&) {
    return 0;
  }
  std::size_t held = 0;
  std::set<std::string> taken;
  for (const orvane::cli::CsvRecord& record : records) {
    for (const std::string& field : record) {
      held += field.size();
      const std::size_t before = taken.size();
      const std::string name = orvane::cli::RosterFileName(field, taken);
      if (taken.size() != before + 1 || !taken.count(name)) __builtin_trap();
    }
  }
  if (held > size) __builtin_trap();
  return 0;
}
