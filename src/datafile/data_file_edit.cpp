#include "datafile/data_file_edit.hpp"

#include <algorithm>
#include <optional>

#include "datafile/ini_file.hpp"
#include "text/text.hpp"

namespace orvane::datafile {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The reader's blanks, dropped around names and values.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view WithoutBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

struct Line {
  std::string body;         // without its line ending
  std::string ending;       // "\r\n", "\n", or empty for a last line without one
  std::size_t oldLine = 0;  // 0 for a line added
  bool listed = false;      // replaced or added, for the keeper to confirm
  std::string before;       // the body replaced
};

// A line not in the file as read.
Line AddedLine(std::string body, std::string ending = {}) {
  Line line;
  line.body = std::move(body);
  line.ending = std::move(ending);
  line.listed = true;
  return line;
}

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    Line line;
    line.oldLine = lines.size() + 1;
    if (newline == std::string_view::npos) {
      line.body = std::string(text);
      text = {};
    } else {
      const bool crlf = newline > 0 && text[newline - 1] == '\r';
      line.body = std::string(text.substr(0, crlf ? newline - 1 : newline));
      line.ending = crlf ? "\r\n" : "\n";
      text.remove_prefix(newline + 1);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The ending of the first line sets the file's: new lines are written with it.
std::string FileEnding(const std::vector<Line>& lines) {
  return !lines.empty() && lines.front().ending == "\r\n" ? "\r\n" : "\n";
}

// How the reader takes one line: the same rules as IniFile's, with where the value stands.
struct LineReading {
  enum class Kind { kOther, kSection, kKey } kind = Kind::kOther;
  std::string_view section;  // the section opened, or the section of the key
  std::string_view key;
  std::size_t valueStart = 0, valueEnd = 0;  // in the body
};

LineReading ReadKeyLine(std::string_view body, std::string_view trimmed, std::string_view section) {
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return {};
  LineReading reading{LineReading::Kind::kKey, section, WithoutBlanks(trimmed.substr(0, equals))};
  if (reading.key.empty()) return {};
  const std::size_t afterEquals =
      static_cast<std::size_t>(trimmed.data() - body.data()) + equals + 1;
  std::size_t start = afterEquals;
  while (start < body.size() && IsBlank(body[start])) ++start;
  std::size_t end = body.size();
  while (end > start && IsBlank(body[end - 1])) --end;
  if (start == end) {
    // No value: a new one goes after the blanks typed after "=", before any CR left on the line.
    start = afterEquals;
    while (start < body.size() && (body[start] == ' ' || body[start] == '\t')) ++start;
    end = start;
  }
  reading.valueStart = start;
  reading.valueEnd = end;
  return reading;
}

// Views into `lines`: read again whenever a line is added.
std::vector<LineReading> ReadLines(const std::vector<Line>& lines) {
  std::vector<LineReading> readings;
  readings.reserve(lines.size());
  std::optional<std::string_view> section;  // none before the first section line
  for (const Line& line : lines) {
    const std::string_view trimmed = WithoutBlanks(line.body);
    if (trimmed.empty() || trimmed.front() == ';') {
      readings.emplace_back();
    } else if (trimmed.front() == '[') {
      const std::string_view name = trimmed.substr(1);
      section = WithoutBlanks(name.substr(0, name.find(']')));
      LineReading header;
      header.kind = LineReading::Kind::kSection;
      header.section = *section;
      readings.push_back(header);
    } else {
      readings.push_back(section ? ReadKeyLine(line.body, trimmed, *section) : LineReading{});
    }
  }
  return readings;
}

bool IsKey(const LineReading& reading, std::string_view section, std::string_view key) {
  return reading.kind == LineReading::Kind::kKey && text::SameText(reading.section, section) &&
         text::SameText(reading.key, key);
}

// The rank a key belongs to: "pilot" of "pilot.riptop".
std::string_view RankPrefix(std::string_view key) {
  return key.substr(0, key.find('.'));
}

// Where a new key of `section` goes: after the last key of its rank, or else after the section's
// last key, or else after the section's last header; nothing when the section is not written.
std::optional<std::size_t> InsertionPoint(const std::vector<LineReading>& readings,
                                          std::string_view section, std::string_view key) {
  std::optional<std::size_t> sameRank, lastKey, lastHeader;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const LineReading& r = readings[i];
    if (!text::SameText(r.section, section)) continue;
    if (r.kind == LineReading::Kind::kSection) lastHeader = i;
    if (r.kind != LineReading::Kind::kKey) continue;
    lastKey = i;
    if (text::SameText(RankPrefix(r.key), RankPrefix(key))) sameRank = i;
  }
  if (sameRank) return sameRank;
  if (lastKey) return lastKey;
  return lastHeader;
}

// Puts `added` after line `at`; a last line without an ending keeps the file without one.
void InsertAfter(std::vector<Line>& lines, std::size_t at, Line added, const std::string& ending) {
  if (lines[at].ending.empty()) {
    lines[at].ending = ending;
  } else {
    added.ending = ending;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), std::move(added));
}

// Appends the header of `section`, apart from what comes before by a blank line; its index.
std::size_t AppendSection(std::vector<Line>& lines, std::string_view section,
                          const std::string& ending) {
  const bool endsWithLineEnding = lines.empty() || !lines.back().ending.empty();
  if (!lines.empty()) {
    if (lines.back().ending.empty()) lines.back().ending = ending;
    if (!WithoutBlanks(lines.back().body).empty()) {
      lines.push_back(AddedLine({}, ending));
      lines.back().listed = false;  // a blank line is not for the keeper to confirm
    }
  }
  lines.push_back(AddedLine("[" + std::string(section) + "]", endsWithLineEnding ? ending : ""));
  return lines.size() - 1;
}

// A name or value as shown in a reason: line breaks and NULs as "?".
std::string Shown(std::string_view s) {
  std::string shown(s);
  std::replace_if(
      shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, '?');
  return shown;
}

bool HoldsLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

bool HoldsNul(std::string_view s) {
  return s.find('\0') != std::string_view::npos;
}

// Why the reader could not read `change` back as asked once written; nothing when it could.
std::optional<std::string> WhyUnwritable(const KeyChange& change) {
  const std::string_view section = change.section, key = change.key, value = change.value;
  std::string why;
  if (section.empty()) {
    why = "the section name is empty";
  } else if (HoldsLineBreak(section) || HoldsNul(section)) {
    why = "the section name holds a line break or a NUL byte";
  } else if (section.find(']') != std::string_view::npos) {
    why = "the section name holds \"]\"";
  } else if (key.empty()) {
    why = "the key name is empty";
  } else if (HoldsLineBreak(key) || HoldsNul(key)) {
    why = "the key name holds a line break or a NUL byte";
  } else if (key.find('=') != std::string_view::npos) {
    why = "the key name holds \"=\"";
  } else if (key.front() == ';' || key.front() == '[') {
    why = "the key name starts with \";\" or \"[\"";
  } else if (HoldsLineBreak(value) || HoldsNul(value)) {
    why = "the value holds a line break or a NUL byte";
  } else if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) {
    why = "the value starts or ends with a blank, which the data file drops";
  } else if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front()) {
    why = "the value is between quotes, which the data file drops";
  } else if (value.size() > IniFile::kMaxValueLength) {
    why = "the value is longer than " + std::to_string(IniFile::kMaxValueLength) + " characters";
  } else {
    return std::nullopt;
  }
  return "Cannot write " + Shown(key) + " of [" + Shown(section) + "]: " + why;
}

// "also written on lines 80, 82 and 90; this is the line read", or empty for none.
std::string RepeatNote(const std::vector<std::size_t>& others) {
  if (others.empty()) return {};
  std::string note = others.size() == 1 ? "also written on line " : "also written on lines ";
  for (std::size_t i = 0; i < others.size(); ++i) {
    if (i > 0) note += i + 1 == others.size() ? " and " : ", ";
    note += std::to_string(others[i]);
  }
  return note + "; this is the line read";
}

// The changes asked for, names as the reader takes them, each key once.
std::variant<std::vector<KeyChange>, std::string> ChangesAsRead(
    const std::vector<KeyChange>& changes) {
  std::vector<KeyChange> asked;
  for (const KeyChange& change : changes) {
    KeyChange named{std::string(WithoutBlanks(change.section)),
                    std::string(WithoutBlanks(change.key)), change.value};
    if (std::optional<std::string> why = WhyUnwritable(named)) return std::move(*why);
    const auto same = std::find_if(asked.begin(), asked.end(), [&](const KeyChange& a) {
      return text::SameText(a.section, named.section) && text::SameText(a.key, named.key);
    });
    if (same == asked.end()) {
      asked.push_back(std::move(named));
    } else if (same->value != named.value) {
      return "Cannot write " + named.key + " of [" + named.section +
             "]: it is asked for twice, with different values";
    }
  }
  return asked;
}

// Whether `edited` reads every change as asked and every other key of `original` as before.
bool ReadsAsAsked(const IniFile& original, const IniFile& edited,
                  const std::vector<KeyChange>& asked) {
  const auto isAsked = [&](std::string_view section, std::string_view key) {
    return std::any_of(asked.begin(), asked.end(), [&](const KeyChange& c) {
      return text::SameText(c.section, section) && text::SameText(c.key, key);
    });
  };
  std::size_t added = 0;
  for (const KeyChange& change : asked) {
    if (!original.Find(change.section, change.key)) ++added;
    if (edited.Find(change.section, change.key) != change.value) return false;
  }
  const IniLayout before = original.Layout();
  for (const IniLayout::Written& key : before.keys) {
    if (!isAsked(key.section, key.key) && edited.Find(key.section, key.key) != key.value) {
      return false;
    }
  }
  return edited.Layout().keys.size() == before.keys.size() + added;
}

}  // namespace

std::variant<DataFileEdit, std::string> EditDataFile(std::string_view bytes,
                                                     const std::vector<KeyChange>& changes) {
  auto checked = ChangesAsRead(changes);
  if (auto* why = std::get_if<std::string>(&checked)) return std::move(*why);
  const std::vector<KeyChange>& asked = std::get<std::vector<KeyChange>>(checked);

  const IniFile original = IniFile::FromBytes(std::string(bytes));
  const IniLayout layout = original.Layout();
  const bool hasByteOrderMark = bytes.starts_with(kByteOrderMark);
  std::vector<Line> lines = SplitLines(bytes.substr(hasByteOrderMark ? kByteOrderMark.size() : 0));
  const std::string ending = FileEnding(lines);

  for (const KeyChange& change : asked) {
    const std::optional<std::string> now = original.Find(change.section, change.key);
    if (now == change.value) continue;
    std::vector<LineReading> readings = ReadLines(lines);
    const auto read = std::find_if(readings.begin(), readings.end(), [&](const LineReading& r) {
      return IsKey(r, change.section, change.key);
    });
    if (read != readings.end()) {
      Line& line = lines[static_cast<std::size_t>(read - readings.begin())];
      // The reader's own account of where the value is read from must agree with ours.
      if (line.oldLine != layout.LineOf(change.section, change.key)) {
        return "Cannot write " + change.key + " of [" + change.section +
               "]: the line it is read from could not be told";
      }
      line.before = line.body;
      line.body =
          line.body.substr(0, read->valueStart) + change.value + line.body.substr(read->valueEnd);
      line.listed = true;
      continue;
    }
    std::optional<std::size_t> at = InsertionPoint(readings, change.section, change.key);
    if (!at) at = AppendSection(lines, change.section, ending);
    InsertAfter(lines, *at, AddedLine(change.key + "=" + change.value), ending);
  }

  DataFileEdit edit;
  if (hasByteOrderMark) edit.bytes = kByteOrderMark;
  for (const Line& line : lines) edit.bytes += line.body + line.ending;

  const std::vector<LineReading> readings = ReadLines(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].listed) continue;
    std::vector<std::size_t> others;
    if (lines[i].oldLine != 0) {
      for (std::size_t j = i + 1; j < readings.size(); ++j) {
        if (IsKey(readings[j], readings[i].section, readings[i].key)) others.push_back(j + 1);
      }
    }
    edit.lines.push_back({lines[i].oldLine, i + 1, lines[i].before, lines[i].body,
                          RepeatNote(others), std::string(readings[i].section)});
  }

  if (!ReadsAsAsked(original, IniFile::FromBytes(edit.bytes), asked)) {
    return std::string("The changed data file would not read as asked: nothing was changed");
  }
  return edit;
}

}  // namespace orvane::datafile
