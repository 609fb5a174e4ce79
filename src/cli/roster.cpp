/*
 * Turns roster text into saved uniforms: the header is mapped to column positions, then each later
 * record is composed, saved and reported by itself. Problems with the file as a whole throw before
 * the first row starts, while an exception from composing or saving a row is caught and counted so
 * that the batch goes on. The set of names already given out lives as long as the batch and keeps
 * two rows from getting the same one.
 */
#include "cli/roster.hpp"

#include <map>
#include <stdexcept>

#include "cli/csv.hpp"
#include "cli/stop_text.hpp"
#include "compose/create_uniform.hpp"
#include "compose/failure_text.hpp"
#include "compose/file_name.hpp"
#include "compose/memory_pictures.hpp"
#include "compose/save_uniform.hpp"
#include "text/text.hpp"
#include "text/yes_no.hpp"

namespace orvane::cli {

namespace {

// Where each column stands; medals and show_all may be left out.
struct Columns {
  std::size_t id, uniform, medals, showAll;
  // The largest size_t is never below a record's size, so Field gives an empty string for an
  // absent column without a test of its own.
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

// A record shorter than the header reads as if its missing fields were empty.
std::string Field(const CsvRecord& record, std::size_t column) {
  return column < record.size() ? record[column] : std::string();
}

bool ShowAll(const std::string& value) {
  if (const std::optional<bool> yes = text::YesNo(value)) return *yes;
  throw std::runtime_error("show_all is '" + value + "'; use 1 or 0, true or false, yes or no");
}

}  // namespace

// With "smith" and "smith-2" taken, another "smith" tries both before it gets "smith-3".
std::string RosterFileName(const std::string& idLine, std::set<std::string>& taken) {
  const std::string name = compose::UniformFileName(idLine);
  std::string unique = name;
  for (int n = 2; !taken.insert(unique).second; ++n) unique = name + "-" + std::to_string(n);
  return unique;
}

RosterResult RunRoster(const std::string& csvText, const std::string& outputDir,
                       const std::string& dataFilePath, compose::PictureCache& pictures,
                       const RosterReporter& report, const std::string& root) {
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
  // The test for an empty roster keeps this from wrapping below zero; a header alone gives 0 and
  // the loop does not run.
  const std::size_t total = records.size() - 1;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& record = records[i];
    // Counts records, not lines: a line break inside quotes does not shift the numbers.
    const std::size_t row = i + 1;
    // The data file is set up inside the try as well, so an exception from it fails this row and
    // not the batch.
    try {
      const compose::UniformInputs inputs{Field(record, columns.id), Field(record, columns.uniform),
                                          Field(record, columns.medals),
                                          ShowAll(Field(record, columns.showAll))};
      compose::MemoryPictures rowPictures(pictures, root);
      const compose::Outcome outcome =
          compose::CreateUniform(inputs, rowPictures, datafile::IniFile(dataFilePath));
      if (outcome.ending != compose::Ending::Picture) {
        report.failed(row, StopText(outcome));
        ++result.failed;
      } else {
        // A name is taken only once there is a picture, so a row that stops uses up no suffix.
        const std::string file = RosterFileName(inputs.idLine, taken);
        report.saved(row, compose::SaveUniform(*outcome.picture, outputDir + "/" + file + ".bmp"));
        ++result.saved;
      }
    } catch (...) {
      report.failed(row, compose::FailureText(std::current_exception()));
      ++result.failed;
    }
    // Failed rows count as done too, so the last call has i equal to total.
    report.progress(i, total);
  }
  return result;
}

}  // namespace orvane::cli
