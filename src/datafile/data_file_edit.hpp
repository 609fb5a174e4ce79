// Changes of a few values of a data file, made as a keeper would make them by hand: on the lines
// the reader reads them from, with every other byte of the file left as it was.
//
// Choices beyond the reader's own rules (ini_file.hpp):
// - A value is replaced whole, quotes and all: `Tag = "5"` changed to 7 reads `Tag = 7`. New values
//   are written without quotes, so a value the reader would read otherwise (blanks around it, or a
//   matching pair of quotes around it) is refused.
// - Names are taken without the blanks around them, as the reader takes the names asked for.
// - A key asked for twice with different values is refused; asked twice alike, changed once.
// - New keys follow one another in the order asked for; a new section gets its keys in that order.
// - The lines listed are the key lines replaced or added and the header of a section added; line
//   numbers, those in notes too, are of the new file.
// - The result is read back before it is returned: every key changed must read as asked and every
//   other key as before, or the edit is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvane::datafile {

// A change of the data file as the keeper's sheet asks for it: `key` of `section` to read `value`.
struct KeyChange {
  std::string section, key, value;
};

// One line of the change, as the keeper confirms it.
struct ChangedLine {
  std::size_t oldLine = 0;  // the line replaced, counted from 1; 0 for a line added
  std::size_t newLine = 0;  // where the line is in the new file, counted from 1
  std::string before;   // the replaced line as written, without its line ending; empty when added
  std::string after;    // the line written in its place, without its line ending
  std::string note;     // e.g. "also written on lines 80 and 82; this is the line read"; or empty
  std::string section;  // the section it is in, as the section's line names it
};

struct DataFileEdit {
  std::string bytes;               // the whole new file
  std::vector<ChangedLine> lines;  // in file order
};

// `bytes` (a data file as on disk) with `changes` made to the lines the reader reads them from,
// every other byte as it was: comments, blank lines, key order, letter case of names, line endings
// (CRLF or LF, as the file uses), a byte-order mark. A key written more than once is changed on
// the line that is read (the first), never added again. A key not written is added after the last
// key of its section that starts with the same rank prefix (text before the first '.') or, with
// none, after the section's last key; a section not written is added at the end. An unchanged
// value gives no line. Refused (the reason in the string) when a value holds a line break or NUL,
// or a name is one the reader could not read back.
std::variant<DataFileEdit, std::string> EditDataFile(std::string_view bytes,
                                                     const std::vector<KeyChange>& changes);

}  // namespace orvane::datafile
