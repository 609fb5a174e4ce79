#include "datafile/data_file_edit.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace orvane::datafile {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names match as the reader matches them: A to Z in any case.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct Line {
  std::string text;    // without its ending
  std::string ending;  // "\r\n", "\n" or, for the last line, perhaps none
};

struct Written {
  std::vector<std::size_t> lines;  // indexes into the lines; the first is the one read
};

struct Section {
  std::size_t header = 0;                                 // the index of its last "[name]" line
  std::vector<std::pair<std::string, std::size_t>> keys;  // folded key, line index
};

std::optional<std::string> Unreadable(const KeyChange& change) {
  const std::string name = "[" + change.section + "] " + change.key;
  if (change.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return "the value of " + name + " holds a line break or NUL";
  }
  const auto bad = [](std::string_view n, std::string_view forbidden) {
    return n.empty() || Trimmed(n) != n ||
           n.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
           n.find_first_of(forbidden) != std::string_view::npos;
  };
  if (bad(change.section, "]")) return "the section name of " + name + " cannot be read back";
  if (bad(change.key, "=") || change.key.front() == ';' || change.key.front() == '[') {
    return "the key name of " + name + " cannot be read back";
  }
  return std::nullopt;
}

std::string LinesText(const std::vector<std::size_t>& numbers) {
  std::string text = numbers.size() == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace

std::variant<DataFileEdit, std::string> EditDataFile(std::string_view bytes,
                                                     const std::vector<KeyChange>& changes) {
  for (const KeyChange& change : changes) {
    if (auto why = Unreadable(change)) return *why;
  }
  std::string_view text = bytes;
  const std::string_view bom = text.starts_with("\xEF\xBB\xBF") ? text.substr(0, 3) : "";
  text.remove_prefix(bom.size());
  const std::string newline = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";

  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    std::string ending = end == std::string_view::npos ? "" : "\n";
    if (!ending.empty() && line.ends_with('\r')) {
      line.remove_suffix(1);
      ending = "\r\n";
    }
    lines.push_back({std::string(line), ending});
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }

  std::map<std::string, Section> sections;
  std::map<std::pair<std::string, std::string>, Written> written;
  std::optional<std::string> section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = Trimmed(lines[i].text);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const std::string_view name = line.substr(1);
      section = Folded(Trimmed(name.substr(0, name.find(']'))));
      sections[*section].header = i;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!section || equals == std::string_view::npos) continue;
    const std::string key = Folded(Trimmed(line.substr(0, equals)));
    if (key.empty()) continue;
    sections[*section].keys.emplace_back(key, i);
    written[{*section, key}].lines.push_back(i);
  }

  // The last change of a key is the one made.
  std::vector<KeyChange> wanted;
  for (auto change = changes.rbegin(); change != changes.rend(); ++change) {
    const auto same = [&](const KeyChange& c) {
      return Folded(c.section) == Folded(change->section) && Folded(c.key) == Folded(change->key);
    };
    if (std::none_of(wanted.begin(), wanted.end(), same)) wanted.push_back(*change);
  }
  std::reverse(wanted.begin(), wanted.end());

  // Of changed lines, by index: the line as it was, and the note.
  std::map<std::size_t, std::pair<std::string, std::string>> changed;
  std::map<std::size_t, std::vector<std::string>> added;  // after the line of that index
  std::vector<std::pair<std::string, std::vector<std::string>>> newSections;
  for (const KeyChange& change : wanted) {
    const std::string folded = Folded(change.section), key = Folded(change.key);
    if (const auto at = written.find({folded, key}); at != written.end()) {
      const std::size_t index = at->second.lines.front();
      Line& line = lines[index];
      const std::size_t equals = line.text.find('=');
      if (Unquoted(Trimmed(std::string_view(line.text).substr(equals + 1))) == change.value) {
        continue;
      }
      std::string& note = changed[index].second;
      changed[index].first = line.text;
      line.text = line.text.substr(0, equals + 1) + change.value;
      if (at->second.lines.size() > 1) {
        std::vector<std::size_t> others;
        for (std::size_t i = 1; i < at->second.lines.size(); ++i) {
          others.push_back(at->second.lines[i] + 1);
        }
        note = "also written on " + LinesText(others) + "; this is the line read";
      }
      continue;
    }
    const std::string line = change.key + "=" + change.value;
    const auto in = sections.find(folded);
    if (in == sections.end()) {
      const auto same = [&](const auto& s) { return Folded(s.first) == folded; };
      auto part = std::find_if(newSections.begin(), newSections.end(), same);
      if (part == newSections.end()) {
        newSections.push_back({change.section, {}});
        part = std::prev(newSections.end());
      }
      part->second.push_back(line);
      continue;
    }
    const std::string prefix = key.substr(0, key.find('.'));
    std::optional<std::size_t> anchor;
    for (const auto& [name, index] : in->second.keys) {
      if (name.substr(0, name.find('.')) == prefix) anchor = index;
    }
    if (!anchor) {
      anchor = in->second.keys.empty() ? in->second.header : in->second.keys.back().second;
    }
    added[*anchor].push_back(line);
  }

  DataFileEdit edit;
  edit.bytes = bom;
  std::size_t number = 0;
  const auto emitAdded = [&](const std::string& after) {
    edit.bytes += after + newline;
    edit.lines.push_back({0, ++number, "", after, ""});
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool more = added.contains(i) || (i + 1 == lines.size() && !newSections.empty());
    // A last line without an ending gets one when lines follow it.
    const std::string ending = lines[i].ending.empty() && more ? newline : lines[i].ending;
    edit.bytes += lines[i].text + ending;
    ++number;
    if (const auto line = changed.find(i); line != changed.end()) {
      edit.lines.push_back({i + 1, number, line->second.first, lines[i].text, line->second.second});
    }
    if (const auto after = added.find(i); after != added.end()) {
      for (const std::string& line : after->second) emitAdded(line);
    }
  }
  for (const auto& [name, keys] : newSections) {
    emitAdded("[" + name + "]");
    for (const std::string& line : keys) emitAdded(line);
  }
  return edit;
}

}  // namespace orvane::datafile
