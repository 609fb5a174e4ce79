// The keeper's edit of a data file, from any file and any change: refused, or the file with the
// change read back as asked and every other line as it was.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/data_file_edit.hpp"
#include "datafile/ini_file.hpp"

namespace {

// The lines of `bytes` with something on them, without their line endings, leaving out those
// counted in `skipped` (from 1).
std::vector<std::string_view> OtherLines(std::string_view bytes,
                                         const std::set<std::size_t>& skipped) {
  std::vector<std::string_view> lines;
  std::size_t number = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    ++number;
    // The reader drops the CRs at a line's end, and a last line without its ending gets one.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && !skipped.count(number)) lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The change first, one line each for its section, key and value; the file after them.
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string parts[3];
  for (std::string& part : parts) {
    const std::size_t end = bytes.find('\n');
    part = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  const std::string file(bytes);
  const std::vector<orvane::datafile::KeyChange> changes = {{parts[0], parts[1], parts[2]}};
  const auto edited = orvane::datafile::EditDataFile(file, changes);
  const auto* edit = std::get_if<orvane::datafile::DataFileEdit>(&edited);
  if (!edit) return 0;
  const auto read = orvane::datafile::IniFile::FromBytes(edit->bytes);
  if (read.Find(parts[0], parts[1]) != parts[2]) __builtin_trap();
  std::set<std::size_t> oldLines, newLines;
  for (const orvane::datafile::ChangedLine& line : edit->lines) {
    if (line.oldLine) oldLines.insert(line.oldLine);
    newLines.insert(line.newLine);
  }
  // A byte-order mark stays where it was, before the first line.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  std::string_view before = file, after = edit->bytes;
  if (before.starts_with(kMark) != after.starts_with(kMark)) __builtin_trap();
  if (before.starts_with(kMark)) {
    before.remove_prefix(kMark.size());
    after.remove_prefix(kMark.size());
  }
  if (OtherLines(before, oldLines) != OtherLines(after, newLines)) __builtin_trap();
  return 0;
}
