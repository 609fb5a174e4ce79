/*
 * Splits CSV text into records in one pass over its bytes. An inner loop takes quoted stretches
 * and the outer loop the rest, both adding to the same field until a comma, an LF or the end of
 * the text closes it. A line counter runs along for the error messages.
 */
#include "cli/csv.hpp"

namespace orvane::cli {

std::vector<CsvRecord> ParseCsv(std::string_view text) {
  // Spreadsheet programs start their "CSV UTF-8" with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<CsvRecord> records;
  CsvRecord record;
  std::string field;
  std::size_t i = 0;
  std::size_t line = 1;
  bool fieldStarted = false;  // something of the current record has been read
  const auto endField = [&] {
    record.push_back(std::move(field));
    field.clear();
  };
  const auto endRecord = [&] {
    endField();
    records.push_back(std::move(record));
    record.clear();
    fieldStarted = false;
  };
  while (i < text.size()) {
    const char c = text[i];
    // A quote opens a quoted field only while the field is empty; in ab"c it is kept as an
    // ordinary character.
    if (c == '"' && field.empty()) {
      fieldStarted = true;
      const std::size_t opened = line;
      for (++i;; ++i) {
        if (i >= text.size()) {
          throw CsvError("line " + std::to_string(opened) + ": a quoted field is never closed");
        }
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i];
      }
      if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
        throw CsvError("line " + std::to_string(line) + ": text after a closing quote");
      }
      continue;
    }
    if (c == ',') {
      endField();
      // A comma promises another field, so "a," at the end of the text still gives two fields.
      fieldStarted = true;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // the LF that follows ends the record
    } else if (c == '\n') {
      endRecord();
      ++line;
    } else {
      field += c;
      fieldStarted = true;
    }
    ++i;
  }
  // Closes a last record that has no line break after it.
  if (fieldStarted || !field.empty()) endRecord();
  return records;
}

}  // namespace orvane::cli
