#include "cli/roster.hpp"

#include <map>
#include <stdexcept>

#include "cli/csv.hpp"
#include "cli/stop_text.hpp"
#include "composition/create_uniform.hpp"
#include "composition/failure_text.hpp"
#include "composition/memory_pictures.hpp"
#include "composition/save_uniform.hpp"
#include "text/text.hpp"
#include "text/yes_no.hpp"

namespace orvane::cli {

namespace {

// Of ASCII only letters, digits, '-' and '_' go into a file name: the rest are separators,
// control characters or the shell's own.
bool IsSafeAscii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Beyond ASCII everything is kept but control characters, spaces and the characters that are
// invisible or turn the text around, which would make a name look like another.
bool IsSafeBeyondAscii(char32_t c) {
  const auto in = [c](char32_t first, char32_t last) { return c >= first && c <= last; };
  return !(in(0x80, 0xA0) || c == 0xAD || c == 0x061C || c == 0x1680 || c == 0x180E ||
           in(0x2000, 0x200F) || in(0x2028, 0x202F) || in(0x205F, 0x206F) || c == 0x3000 ||
           in(0xFDD0, 0xFDEF) || c == 0xFEFF || in(0xFFF9, 0xFFFB) || (c & 0xFFFE) == 0xFFFE ||
           in(0xE0000, 0xE007F));
}

// The length of the well-formed UTF-8 sequence at `at` (its character in `c`), 0 for a byte
// that does not start one.
std::size_t Utf8Sequence(const std::string& text, std::size_t at, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  c = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// File names end at 255 bytes; this leaves room for "-NNNN.bmp".
constexpr std::size_t kNameBytes = 200;

// Where each column stands; medals and show_all may be left out.
struct Columns {
  std::size_t id, uniform, medals, showAll;
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
};

Columns ColumnsOf(const CsvRecord& header) {
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = text::LowerCase(text::Trim(header[i]));
    if (name != "id" && name != "uniform" && name != "medals" && name != "show_all") {
      throw std::runtime_error("unknown column '" + header[i] +
                               "' (the header is id,uniform,medals,show_all)");
    }
    if (!at.emplace(name, i).second) throw std::runtime_error("column '" + name + "' is doubled");
  }
  const auto find = [&](const char* name) {
    const auto it = at.find(name);
    return it == at.end() ? Columns::kAbsent : it->second;
  };
  const Columns c{find("id"), find("uniform"), find("medals"), find("show_all")};
  if (c.id == Columns::kAbsent || c.uniform == Columns::kAbsent) {
    throw std::runtime_error("the header needs the columns id and uniform");
  }
  return c;
}

std::string Field(const CsvRecord& record, std::size_t column) {
  return column < record.size() ? record[column] : std::string();
}

bool ShowAll(const std::string& value) {
  if (const std::optional<bool> yes = text::YesNo(value)) return *yes;
  throw std::runtime_error("show_all is '" + value + "'; use 1 or 0, true or false, yes or no");
}

}  // namespace

std::string RosterFileName(const std::string& idLine, std::set<std::string>& taken) {
  std::string name;
  for (std::size_t at = 0; at < idLine.size();) {
    char32_t c = 0;
    const std::size_t ascii = static_cast<unsigned char>(idLine[at]) < 0x80 ? 1 : 0;
    const std::size_t length = ascii ? 1 : Utf8Sequence(idLine, at, c);
    const bool kept = ascii ? IsSafeAscii(idLine[at]) : length > 0 && IsSafeBeyondAscii(c);
    if (kept && name.size() + length > kNameBytes) break;  // cut here, not a letter further on
    if (kept) {
      name.append(idLine, at, length);
    } else if (!name.empty() && name.back() != '_' && name.size() < kNameBytes) {
      name += '_';
    }
    at += length > 0 ? length : 1;
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (name.empty()) name = "uniform";
  std::string unique = name;
  for (int n = 2; !taken.insert(unique).second; ++n) unique = name + "-" + std::to_string(n);
  return unique;
}

RosterResult RunRoster(const std::string& csvText, const std::string& outputDir,
                       const std::string& dataFilePath, composition::PictureCache& pictures,
                       const RosterReporter& report) {
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(csvText);
  } catch (const CsvError& e) {
    throw std::runtime_error(e.what());
  }
  if (records.empty()) throw std::runtime_error("the roster is empty: it needs a header row");
  const Columns columns = ColumnsOf(records.front());

  RosterResult result;
  std::set<std::string> taken;
  const std::size_t total = records.size() - 1;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    const std::size_t row = i + 1;
    try {
      const composition::UniformInputs inputs{
          Field(record, columns.id), Field(record, columns.uniform), Field(record, columns.medals),
          ShowAll(Field(record, columns.showAll))};
      composition::MemoryPictures rowPictures(pictures, "");
      const composition::Outcome outcome =
          composition::CreateUniform(inputs, rowPictures, datafile::IniFile(dataFilePath));
      if (outcome.ending != composition::Ending::Picture) {
        report.failed(row, StopText(outcome));
        ++result.failed;
      } else {
        const std::string file = RosterFileName(inputs.idLine, taken);
        report.saved(row,
                     composition::SaveUniform(*outcome.picture, outputDir + "/" + file + ".bmp"));
        ++result.saved;
      }
    } catch (...) {
      report.failed(row, composition::FailureText(std::current_exception()));
      ++result.failed;
    }
    report.progress(i, total);
  }
  return result;
}

}  // namespace orvane::cli
