#include "check/data_check.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "check/near_names.hpp"
#include "check/picture_check.hpp"
#include "check/placement_check.hpp"
#include "check/shown_text.hpp"
#include "datafile/uniform_data.hpp"
#include "text/text.hpp"

namespace orvane::check {

namespace {

constexpr std::size_t kExamples = 3;

std::string Plural(std::int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Where(const std::string& section, const std::string& key) {
  return "[" + section + "] " + key + ": ";
}

std::string Where(const datafile::DataKey& key) {
  return Where(key.section, key.key);
}

// A name as the members' page lists it: blanks in a run show as one.
std::string ShownOnTheWeb(std::string_view name) {
  std::string shown;
  for (const char c : text::ShownAsUtf8(name)) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank) {
      shown += c;
    } else if (!shown.empty() && shown.back() != ' ') {
      shown += ' ';
    }
  }
  if (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

// The runs of letters and digits in a ranks text that hold an upper-case letter.
std::vector<std::string> UpperCaseWords(const std::string& ranks) {
  std::vector<std::string> words;
  std::string word;
  bool upper = false;
  for (const char c : ranks + ",") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      word += c;
      upper |= c >= 'A' && c <= 'Z';
      continue;
    }
    if (upper && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    word.clear();
    upper = false;
  }
  return words;
}

bool IsUtf8(std::string_view text) {
  return text::ShownAsUtf8(text) == text;
}

// The endings of the keys that carry a rank code, as rank + ending.
std::vector<std::string> RankKeyEndings() {
  std::vector<std::string> endings;
  for (const datafile::DataKey& key : datafile::RankKeys("", "")) endings.push_back(key.key);
  return endings;
}

std::vector<std::string> KeyNames(const std::vector<datafile::DataKey>& keys) {
  std::vector<std::string> names;
  for (const datafile::DataKey& key : keys) names.push_back(key.key);
  return names;
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return text::SameText(n, name); });
}

// "a", "a and b", "a, b and c"
std::string Listed(const std::vector<std::string>& items) {
  std::string list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  return list;
}

// Characters a keeper writes inside a rank code that end it here: the runs between them are
// the codes.
bool JoinsWords(char c) {
  return c == '-' || c == '_' || c == '.' || c == '+' || c == '\'' || c == '/';
}

// What one rank of a division gives the geometry checks.
struct RankPictures {
  std::string rank;
  PictureVerdict uniform, rip;
  std::string uniformPath;
};

class Checker {
 public:
  Checker(const datafile::IniFile& file, const std::string& root)
      : data_(file), layout_(file.Layout()), root_(root), pictures_(root) {}

  CheckReport Run() {
    if (WrittenInUtf16()) return std::move(report_);
    ReadAccepted();
    CheckLines();
    CheckOpenings();
    const std::vector<std::string> uniforms = data_.UniformNames();
    report_.uniforms = uniforms.size();
    for (const std::string& uniform : uniforms) {
      const std::optional<std::string> division = data_.Present(datafile::DivisionKey(uniform));
      if (division) divisions_.insert(text::LowerCase(*division));
    }
    CheckKeys();
    if (uniforms.empty())
      Problem("[" + std::string(datafile::kUniformTypes) + "]: no uniforms are listed");
    FindLargestMedals();
    for (const std::string& uniform : uniforms) {
      const datafile::DataKey key = datafile::DivisionKey(uniform);
      const std::optional<std::string> division = data_.Present(key);
      if (!division) {
        Problem(key, "names no division section", {.uniform = uniform});
      } else if (checkedDivisions_.insert(text::LowerCase(*division)).second) {
        CheckDivision(*division, uniform);
      }
    }
    CheckWebNames(uniforms);
    CheckMedals();
    CheckOversizedMedals();
    CheckNames(uniforms);
    report_.pictures = pictures_.Checked();
    return std::move(report_);
  }

 private:
  struct Medal {
    std::string file;
    std::int64_t size = 0;
  };
  struct DecodedMedal {
    std::string code, path;
    std::int64_t width, height;
  };

  void Problem(std::string line, Subject about = {}) {
    report_.problems.push_back({std::move(line), std::move(about)});
  }
  void Warning(std::string line, Subject about = {}) {
    report_.warnings.push_back({std::move(line), std::move(about)});
  }
  // A finding about `key` of `section` as written, its name shown so that every character in it
  // can be seen, ending with its line.
  Finding AboutWritten(const std::string& section, const std::string& key, const std::string& what,
                       Subject about) const {
    about.line = layout_.LineOf(section, key);
    return {"[" + Shown(section) + "] " + Shown(key) + ": " + what +
                (about.line ? " (line " + std::to_string(about.line) + ")" : ""),
            std::move(about)};
  }
  void WarnAbout(const std::string& section, const std::string& key, const std::string& what) {
    report_.warnings.push_back(AboutWritten(section, key, what, SubjectOfKey(section, key)));
  }
  // A finding about the value of `key`, ending with the line it is read from when it is written.
  Finding About(const datafile::DataKey& key, const std::string& what, Subject about) const {
    about.line = layout_.LineOf(key.section, key.key);
    return {Where(key) + what + (about.line ? " (line " + std::to_string(about.line) + ")" : ""),
            std::move(about)};
  }
  void Problem(const datafile::DataKey& key, const std::string& what, Subject about = {}) {
    report_.problems.push_back(About(key, what, std::move(about)));
  }
  void Warning(const datafile::DataKey& key, const std::string& what, Subject about = {}) {
    report_.warnings.push_back(About(key, what, std::move(about)));
  }

  // What a key of `section` is about: its division, its rank, its medal or its uniform.
  Subject SubjectOfKey(const std::string& section, const std::string& key) const {
    if (text::SameText(section, datafile::kMedals)) return {.medal = key};
    if (text::SameText(section, datafile::kUniformTypes)) return {.uniform = key};
    Subject about{.division = section};
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos) return about;
    const std::string rank = key.substr(0, dot);
    const std::vector<std::string> ranks =
        datafile::RankWords(data_.Text(datafile::RanksKey(section)));
    if (std::find(ranks.begin(), ranks.end(), rank) != ranks.end() &&
        Contains(KeyNames(datafile::RankKeys(section, rank)), key)) {
      about.ranks = {rank};
    }
    return about;
  }

  // Lines the reader passes over, keys of which only the first is read, and text that is not
  // UTF-8.
  void CheckLines() {
    for (const datafile::IniLayout::Ignored& line : layout_.ignored) {
      const char* why = line.beforeFirstSection                    ? "it stands before any section"
                        : line.text.find('=') == std::string::npos ? "it has no \"=\""
                                                                   : "it has no key before \"=\"";
      Warning("line " + std::to_string(line.line) + ": ignored, as " + why + ": " + line.text,
              {.line = line.line});
    }
    for (const datafile::IniLayout::Repeated& key : layout_.repeated) {
      Subject about = SubjectOfKey(key.section, key.key);
      about.line = key.lines.front();
      const std::string read = "; only line " + std::to_string(key.lines.front()) + " is read";
      const bool changed = std::any_of(key.values.begin(), key.values.end(),
                                       [&](const std::string& v) { return v != key.values[0]; });
      std::string lines;
      for (std::size_t i = 0; i < key.lines.size(); ++i) {
        lines +=
            (i ? ", " : "") + std::to_string(key.lines[i]) + (changed ? ": " + key.values[i] : "");
      }
      const std::string times = "written " + std::to_string(key.lines.size()) + " times";
      if (changed) {
        Problem(Where(key.section, key.key) + times + " with different values (lines " + lines +
                    ")" + read,
                std::move(about));
      } else {
        Warning(Where(key.section, key.key) + times + " (lines " + lines + ")" + read,
                std::move(about));
      }
    }
    CheckUtf8();
  }

  // The window shows the data file's bytes as UTF-8: other text comes out garbled there.
  void CheckUtf8() {
    const auto warn = [&](std::size_t line, const std::string& what, Subject about) {
      about.line = line;
      Warning("line " + std::to_string(line) + ": " + what +
                  " is not UTF-8: the window shows it garbled",
              std::move(about));
    };
    for (const datafile::IniLayout::Section& section : layout_.sections) {
      if (!IsUtf8(section.name)) warn(section.line, "[" + Shown(section.name) + "]", {});
    }
    for (const datafile::IniLayout::Written& key : layout_.keys) {
      const std::string where = "[" + Shown(key.section) + "] " + Shown(key.key);
      if (!IsUtf8(key.key)) warn(key.line, where, SubjectOfKey(key.section, key.key));
      if (!IsUtf8(key.value)) {
        warn(key.line, where + " = \"" + Shown(key.value) + "\"",
             SubjectOfKey(key.section, key.key));
      }
    }
    for (const datafile::IniLayout::Repeated& key : layout_.repeated) {
      for (std::size_t i = 1; i < key.lines.size(); ++i) {
        if (IsUtf8(key.values[i])) continue;
        warn(key.lines[i],
             "[" + Shown(key.section) + "] " + Shown(key.key) + " = \"" + Shown(key.values[i]) +
                 "\"",
             SubjectOfKey(key.section, key.key));
      }
    }
  }

  // A section that exists under a name close to `name`, with its line: "; line 40 opens
  // [Medal]", or nothing.
  std::string NearSection(std::string_view name) const {
    for (const datafile::IniLayout::Section& section : layout_.sections) {
      if (NearNames(name, section.name)) {
        return "; line " + std::to_string(section.line) + " opens [" + section.name + "]";
      }
    }
    return "";
  }

  // The program reads the file as single-byte text: in UTF-16 it finds nothing it knows, and every
  // line would be a finding of its own.
  bool WrittenInUtf16() {
    const std::string& head = layout_.head;
    std::string how;
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
      how = head.starts_with("\xFF\xFE") ? "it starts with the bytes FF FE"
                                         : "it starts with the bytes FE FF";
    } else if (layout_.nuls > 0 && layout_.nuls * 4 >= layout_.bytes) {
      how = std::to_string(layout_.nuls) + " of its " + std::to_string(layout_.bytes) +
            " bytes are NUL";
    } else {
      return false;
    }
    Problem("the data file is written in UTF-16 (" + how +
            "): the program reads single-byte text and finds no section in it; save it as UTF-8");
    return true;
  }

  // The problems the keeper accepts; a name the checker does not know is warned of.
  void ReadAccepted() {
    const datafile::DataKey key = datafile::AcceptKey();
    const std::vector<std::string> known = datafile::AcceptedNames();
    std::string word;
    for (const char c : data_.Text(key) + ",") {
      if (c != ',' && c != ' ' && c != '\t') {
        word += c;
        continue;
      }
      if (word.empty()) continue;
      if (Contains(known, word)) {
        accepted_.insert(text::LowerCase(word));
      } else {
        const std::string near = NearestName(word, known);
        WarnAbout(
            key.section, key.key,
            "\"" + Shown(word) + "\" is no problem the checker knows" +
                (near.empty() ? "; it knows " + Listed(known) : "; did you mean " + near + "?"));
      }
      word.clear();
    }
  }

  bool Accepted(const char* name) const { return accepted_.count(name) > 0; }

  // A line that starts with "[" opens a section whatever follows its "]": the keys after it,
  // meant for the section before, are read as that section's.
  void CheckOpenings() {
    for (std::size_t i = 0; i < layout_.openings.size(); ++i) {
      const datafile::IniLayout::Opening& opening = layout_.openings[i];
      const std::size_t close = opening.text.find(']');
      const std::string after =
          close == std::string::npos ? "" : text::Trim(opening.text.substr(close + 1));
      if (close != std::string::npos && (after.empty() || after.starts_with(";"))) continue;
      const std::size_t next =
          i + 1 < layout_.openings.size() ? layout_.openings[i + 1].line : SIZE_MAX;
      std::vector<std::string> taken;
      for (const datafile::IniLayout::Written& key : layout_.keys) {
        if (key.line > opening.line && key.line < next &&
            text::SameText(key.section, opening.name)) {
          taken.push_back(Shown(key.key));
        }
      }
      const std::string where = "line " + std::to_string(opening.line) + ": \"" +
                                Shown(opening.text) + "\" opens the section [" +
                                Shown(opening.name) +
                                "], as every line that starts with \"[\" does";
      // Written as an entry, "[tide]=htide.jpg" was meant for the section before.
      const bool entry = after.starts_with("=") && i > 0;
      const std::string before = entry ? layout_.openings[i - 1].name : "";
      if (entry && text::SameText(before, datafile::kMedals)) {
        std::vector<std::string> lost = {Shown(opening.name)};
        lost.insert(lost.end(), taken.begin(), taken.end());
        Problem(where + ": the medals " + Listed(lost) + " vanish from [Medals], and members get " +
                    datafile::kUnknownMedal + " for them; write " + Shown(opening.name) + after,
                {.line = opening.line});
      } else if (entry && !taken.empty()) {
        Problem(where + ": " + Listed(taken) + " after it are read as keys of [" +
                    Shown(opening.name) + "], not of [" + Shown(before) + "]",
                {.line = opening.line});
      } else if (entry) {
        Warning(where + ": it is no key of [" + Shown(before) + "]; write " + Shown(opening.name) +
                    after,
                {.line = opening.line});
      } else {
        Warning(where + (close == std::string::npos ? ", without its \"]\""
                                                    : "; what follows its \"]\" is not read"),
                {.line = opening.line});
      }
    }
  }

  // Keys the program never reads, where a keeper meant one it does.
  void CheckKeys() {
    for (const datafile::IniLayout::Written& written : layout_.keys) {
      const std::string &section = written.section, &key = written.key;
      if (key.starts_with("#")) {
        const char* as = text::SameText(section, datafile::kUniformTypes)
                             ? "a uniform the window lists"
                         : text::SameText(section, datafile::kMedals) ? "a medal code"
                                                                      : "a key";
        WarnAbout(section, key,
                  std::string("a \"#\" does not comment out a line here: it is read as ") + as +
                      "; a line that starts with \";\" is a comment");
      } else if (divisions_.count(text::LowerCase(section))) {
        CheckDivisionKey(section, key);
      } else if (text::SameText(section, datafile::VersionKey().section)) {
        CheckKnownKey(section, key, datafile::UniformsKeys(), false);
      } else if (text::SameText(section, datafile::AcceptKey().section)) {
        CheckKnownKey(section, key, {datafile::AcceptKey()}, true);
      } else if (text::SameText(section, datafile::kMedals)) {
        CheckMedalCode(key);
      }
    }
  }

  // What is read in place of `known` when it is not written: " Without it the default 110 is
  // read", or "" (a missing key that must be there is told of itself).
  std::string Consequence(const datafile::DataKey& known) const {
    const std::string fallback = known.fallback;
    if (data_.Written(known) || fallback.empty() || fallback == datafile::kMissing) return "";
    return " Without it the default " + fallback + " is read";
  }

  static datafile::DataKey MatchingKey(const std::vector<datafile::DataKey>& known,
                                       const std::string& name) {
    return *std::find_if(known.begin(), known.end(),
                         [&](const datafile::DataKey& k) { return text::SameText(k.key, name); });
  }

  // A key of a section whose keys are `known`. Keys without a dot that are near none of them are
  // the keeper's own notes, unless `every` key counts.
  void CheckKnownKey(const std::string& section, const std::string& key,
                     const std::vector<datafile::DataKey>& known, bool every) {
    const std::vector<std::string> names = KeyNames(known);
    if (Contains(names, key)) return;
    const auto keyOf = [&](const std::string& name) { return MatchingKey(known, name); };
    std::string closed = key;
    closed.erase(
        std::remove_if(closed.begin(), closed.end(), [](char c) { return c == ' ' || c == '\t'; }),
        closed.end());
    if (closed != key && Contains(names, closed)) {
      const datafile::DataKey meant = keyOf(closed);
      WarnAbout(section, key,
                "a blank inside the key: it is read as \"" + Shown(key) +
                    "\", which nothing reads, not as " + meant.key + "." + Consequence(meant));
      return;
    }
    const std::string near = NearestName(key, names);
    if (!near.empty()) {
      WarnAbout(section, key,
                "a key nothing reads; did you mean " + near + "?" + Consequence(keyOf(near)));
    } else if (every || key.find('.') != std::string::npos) {
      WarnAbout(section, key, "a key nothing reads");
    }
  }

  // A key of a division: its own keys, and those of every code the window's substring test lets
  // in.
  void CheckDivisionKey(const std::string& division, const std::string& key) {
    const std::string ranks = data_.Text(datafile::RanksKey(division));
    std::vector<datafile::DataKey> known = datafile::DivisionKeys(division);
    const std::vector<std::string> words = datafile::RankWords(ranks);
    for (const std::string& rank : words) {
      for (datafile::DataKey& k : datafile::RankKeys(division, rank)) known.push_back(std::move(k));
    }
    for (const std::string& ending : RankKeyEndings()) {
      if (key.size() <= ending.size() ||
          !text::SameText(key.substr(key.size() - ending.size()), ending))
        continue;
      const std::string code = key.substr(0, key.size() - ending.size());
      if (ranks.find(text::LowerCase(code)) != std::string::npos) return;  // the window reads it
      if (code.find_first_of(" \t") != std::string::npos) break;           // told below
      // The keys of a rank taken out of ranks may stay; a near code that lacks this very key was
      // meant.
      const std::string near = NearestName(code, words);
      if (near.empty() || data_.Written({division, near + ending, ""})) return;
      WarnAbout(division, key,
                "a key nothing reads, as \"" + Shown(code) + "\" is no rank code of ranks; " +
                    "did you mean " + near + ending + "?" +
                    Consequence(MatchingKey(known, near + ending)));
      return;
    }
    CheckKnownKey(division, key, known, false);
  }

  // A division's key written among the medals is a medal code there, and the divisions go
  // without it.
  void CheckMedalCode(const std::string& code) {
    const std::vector<std::string> names = KeyNames(datafile::DivisionKeys(""));
    if (Contains(names, code)) {
      misplaced_.insert(text::LowerCase(code));
      std::vector<std::string> without;
      std::string fallback;
      for (const std::string& division : DivisionsInOrder()) {
        for (const datafile::DataKey& key : datafile::DivisionKeys(division)) {
          if (!text::SameText(key.key, code) || data_.Written(key)) continue;
          without.push_back("[" + division + "]");
          fallback = key.fallback;
        }
      }
      const std::string uses = without.empty() ? "every division writes its own"
                               : fallback == datafile::kMissing || fallback.empty()
                                   ? Listed(without) + " go without it"
                                   : Listed(without) + (without.size() == 1 ? " uses" : " use") +
                                         " the default " + fallback;
      WarnAbout(datafile::kMedals, code,
                "a key of a division section, read only there, and here a medal code: " + uses);
      return;
    }
    if (code.find_first_of(" \t") != std::string::npos) {
      WarnAbout(datafile::kMedals, code,
                "a code with a blank: members find it only by typing [" + Shown(code) +
                    "] with the blanks just so, and any other way they get " +
                    datafile::kUnknownMedal);
    }
  }

  // The division sections the uniforms name, in the order of the file's sections.
  std::vector<std::string> DivisionsInOrder() const {
    std::vector<std::string> divisions;
    for (const datafile::IniLayout::Section& section : layout_.sections) {
      if (divisions_.count(text::LowerCase(section.name))) divisions.push_back(section.name);
    }
    return divisions;
  }

  // Names the web shows otherwise than the window lists them.
  void CheckUniformNames(const std::vector<std::string>& uniforms,
                         const std::set<std::string>& alike) {
    for (const std::string& uniform : uniforms) {
      const std::string web = ShownOnTheWeb(uniform);
      if (web == uniform || !IsUtf8(uniform) || alike.count(uniform)) continue;
      const char* why = uniform.find('\t') != std::string::npos ? "a tab shows there as a blank"
                        : uniform.find("  ") != std::string::npos
                            ? "blanks in a row show there as one"
                            : "blanks at either end do not show there";
      WarnAbout(datafile::kUniformTypes, uniform, "the web shows it as \"" + web + "\", as " + why);
    }
  }

  // Names the web shows alike cannot be told apart by members there.
  void CheckWebNames(const std::vector<std::string>& uniforms) {
    std::map<std::string, std::string> shown;
    std::set<std::string> alike;
    for (const std::string& uniform : uniforms) {
      const auto [first, isNew] = shown.try_emplace(ShownOnTheWeb(uniform), uniform);
      if (isNew) continue;
      alike.insert({uniform, first->second});
      Problem(datafile::DivisionKey(uniform),
              "shows on the web exactly as " + first->second + " does", {.uniform = uniform});
    }
    CheckUniformNames(uniforms, alike);
  }

  const PictureVerdict& CheckPicture(const datafile::DataKey& key, const std::string& path,
                                     Subject about) {
    const PictureVerdict& verdict = pictures_.Check(path);
    about.picture = path;
    if (!verdict.problem.empty()) Problem(key, verdict.problem, std::move(about));
    return verdict;
  }

  // The value as a number; nothing when it does not convert, and the problem is reported.
  std::optional<std::int64_t> CheckNumber(const datafile::DataKey& key, const Subject& about) {
    try {
      return data_.Number(key);
    } catch (const text::ConversionError& e) {
      const bool commented = data_.Text(key).find(';') != std::string::npos;
      Problem(key,
              e.Message() +  // whole, even past a NUL
                  (commented ? "; a \";\" after a value is part of the value" : ""),
              about);
    }
    return std::nullopt;
  }

  // A value that must be there; nothing when it is not, and the problem is reported.
  std::optional<std::string> Required(const datafile::DataKey& key, const Subject& about) {
    std::optional<std::string> value = data_.Present(key);
    if (!value)
      Problem(key, data_.Written(key) ? "is ERROR, which reads as missing" : "is missing", about);
    return value;
  }

  // The number as the keeper reads it in a line: the value, or "the default 130".
  std::string Value(const datafile::DataKey& key, std::int64_t value) const {
    return (data_.Written(key) ? "" : "the default ") + std::to_string(value);
  }

  void CheckDivision(const std::string& division, const std::string& uniform) {
    const Subject whole{.division = division};
    if (data_.KeysOf(division).empty()) {
      Problem(datafile::DivisionKey(uniform),
              "division section [" + division + "] is missing" + NearSection(division),
              {.uniform = uniform, .division = division});
      return;
    }
    const std::optional<std::string> ranks = Required(datafile::RanksKey(division), whole);
    std::optional<std::string> dir = Required(datafile::DirKey(division), whole);
    if (dir && dir->find('\\') != std::string::npos) {
      std::string forward = *dir;
      std::replace(forward.begin(), forward.end(), '\\', '/');
      Problem(
          datafile::DirKey(division),
          "\"" + *dir + "\" holds a backslash, which separates no folders here: write " + forward,
          whole);
      dir.reset();  // its pictures would all be missing for that one reason
    }
    const std::optional<std::int64_t> medalsLeft =
        CheckNumber(datafile::MedalsLeftKey(division), whole);
    const std::optional<std::int64_t> medalsTop =
        CheckNumber(datafile::MedalsTopKey(division), whole);
    if (dir) dirs_.push_back(*dir);
    if (!ranks) return;

    const datafile::DataKey ranksKey = datafile::RanksKey(division);
    const std::vector<std::string> words = datafile::RankWords(*ranks);
    const std::vector<std::string> upper = UpperCaseWords(*ranks);
    if (words.empty() && upper.empty()) Problem(ranksKey, "names no rank", whole);
    if (!upper.empty()) TellOfUpperCase(division, upper, whole);
    const std::set<std::string> keyless = CheckKeylessRanks(division, *ranks, words);
    std::vector<RankPictures> drawn;
    for (const std::string& rank : words) {
      if (keyless.count(rank)) continue;
      const Subject about{.division = division, .ranks = {rank}};
      RankPictures pictures{rank, {}, {}, ""};
      const datafile::DataKey uniformKey = datafile::UniformFileKey(division, rank);
      const std::optional<std::string> uniformFile = Required(uniformKey, about);
      if (uniformFile && dir) {
        pictures.uniformPath = datafile::UniformPicture(*dir, *uniformFile);
        pictures.uniform = CheckPicture(uniformKey, pictures.uniformPath, about);
      }
      const datafile::DataKey ripKey = datafile::RipFileKey(division, rank);
      const std::optional<std::string> ripFile = Required(ripKey, about);
      if (ripFile && dir)
        pictures.rip = CheckPicture(ripKey, datafile::RipPicture(*dir, *ripFile), about);
      const std::optional<std::int64_t> top =
          CheckNumber(datafile::RipTopKey(division, rank), about);
      const std::optional<std::int64_t> left =
          CheckNumber(datafile::RipLeftKey(division, rank), about);
      if (!pictures.uniform.Decoded()) continue;
      CheckUniformSize(uniformKey, pictures, about);
      if (pictures.rip.Decoded() && top && left) {
        CheckRip(division, pictures, {*top, *left, medalsTop, medalsLeft}, about);
      }
      drawn.push_back(std::move(pictures));
    }
    if (!text::SameText(data_.Text(datafile::SubstringsKnownKey(division)),
                        datafile::kSubstringsKnown)) {
      WarnAboutSubstrings(ranksKey, *ranks, words, whole);
    }
    WarnAboutOddSizes(division, drawn);
    if (medalsLeft)
      CheckMedalRow(datafile::MedalsLeftKey(division), false, *medalsLeft, drawn, division);
    if (medalsTop)
      CheckMedalRow(datafile::MedalsTopKey(division), true, *medalsTop, drawn, division);
  }

  // The window lowers the code typed, so a capital keeps a code from ever matching; the
  // lower-case rest of the word passes the substring test instead, and lacks its keys.
  void TellOfUpperCase(const std::string& division, const std::vector<std::string>& upper,
                       const Subject& whole) {
    std::vector<std::string> named, rests, missing;
    for (const std::string& word : upper) {
      named.push_back("\"" + word + "\"");
      std::string rest;
      for (const char c : word + "A") {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
          rest += c;
          continue;
        }
        if (rest.empty()) continue;
        rests.push_back("\"" + rest + "\"");
        const datafile::DataKey key = datafile::UniformFileKey(division, rest);
        if (!data_.Written(key)) missing.push_back(key.key);
        rest.clear();
      }
    }
    std::string text =
        "upper-case letters never match a rank code, as the window lowers the code " +
        std::string("typed: ") + Listed(named);
    if (!rests.empty()) {
      text += "; only " + Listed(rests) + " of it " + (rests.size() == 1 ? "passes" : "pass") +
              " the rank test";
      if (!missing.empty()) text += ", and " + Listed(missing) + " is missing for that reason";
    }
    Problem(datafile::RanksKey(division), text, whole);
  }

  // A rank without a single key is one mistake in ranks, not four missing keys; one written
  // with a "-" in it is read as two ranks, neither with keys.
  std::set<std::string> CheckKeylessRanks(const std::string& division, const std::string& ranks,
                                          const std::vector<std::string>& words) {
    std::set<std::string> keyless;
    for (const std::string& rank : words) {
      const std::vector<datafile::DataKey> keys = datafile::RankKeys(division, rank);
      if (std::none_of(keys.begin(), keys.end(),
                       [&](const datafile::DataKey& k) { return data_.Written(k).has_value(); })) {
        keyless.insert(rank);
      }
    }
    const datafile::DataKey ranksKey = datafile::RanksKey(division);
    std::set<std::string> told;
    // Runs of codes and the characters that join them, as "first-mate".
    std::string joined;
    for (const char c : ranks + ",") {
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || JoinsWords(c)) {
        joined += c;
        continue;
      }
      const std::vector<std::string> parts = datafile::RankWords(joined);
      const bool allKeyless =
          parts.size() > 1 && std::all_of(parts.begin(), parts.end(),
                                          [&](const std::string& p) { return keyless.count(p); });
      if (allKeyless) {
        const bool whole = data_.Written(datafile::UniformFileKey(division, joined)).has_value();
        const char joiner = *std::find_if(joined.begin(), joined.end(), JoinsWords);
        std::vector<std::string> quoted;
        for (const std::string& part : parts) quoted.push_back("\"" + part + "\"");
        std::string written = joined;
        written.erase(std::remove_if(written.begin(), written.end(), JoinsWords), written.end());
        Problem(ranksKey,
                std::string("a \"") + joiner + "\" ends a rank code, so \"" + joined +
                    "\" reads as the ranks " + Listed(quoted) + ", which have no keys" +
                    (whole ? ": the web offers them, while the window takes " + joined +
                                 " whole; write " + written + ", in ranks and in its keys"
                           : ""),
                {.division = division, .ranks = parts});
        told.insert(parts.begin(), parts.end());
      }
      joined.clear();
    }
    for (const std::string& rank : words) {
      if (!keyless.count(rank) || told.count(rank)) continue;
      Problem(ranksKey,
              "the rank \"" + rank +
                  "\" has no keys: " + datafile::UniformFileKey(division, rank).key + " and " +
                  datafile::RipFileKey(division, rank).key + " are missing",
              {.division = division, .ranks = {rank}});
    }
    return keyless;
  }

  // What the window and a saved file make of the uniform's size.
  void CheckUniformSize(const datafile::DataKey& key, const RankPictures& pictures, Subject about) {
    const PictureVerdict& uniform = pictures.uniform;
    about.picture = pictures.uniformPath;
    const std::string is = "picture " + Shown(pictures.uniformPath) + " is " +
                           std::to_string(uniform.width) + " x " + std::to_string(uniform.height);
    const std::string cut = CutOffByWindow(uniform.width, uniform.height);
    if (!cut.empty()) {
      Finding found = About(key,
                            is + ": the window's " + std::to_string(kWindowViewWidth) + " x " +
                                std::to_string(kWindowViewHeight) + " view cuts off " + cut,
                            about);
      if (Accepted(datafile::kAcceptLargeUniforms)) {
        found.text += "; accepted by [" + datafile::AcceptKey().section + "] " +
                      datafile::AcceptKey().key + "=" + datafile::kAcceptLargeUniforms;
        report_.notes.push_back(std::move(found));
      } else {
        report_.problems.push_back(std::move(found));
      }
    }
    const std::int64_t bytes = BmpFileBytes(uniform.width, uniform.height);
    if (bytes > kNoticeableBmpBytes) {
      Problem(key, is + ": saved, it makes a BMP file of " + Megabytes(bytes), about);
    }
  }

  // Where a rip and the first medal row are placed, as far as the values convert.
  struct Placement {
    std::int64_t top, left;
    std::optional<std::int64_t> medalsTop, medalsLeft;
  };

  void CheckRip(const std::string& division, const RankPictures& pictures, const Placement& placed,
                const Subject& about) {
    const std::int64_t top = placed.top, left = placed.left;
    const PictureVerdict &uniform = pictures.uniform, &rip = pictures.rip;
    const auto inside = [&](std::int64_t x, std::int64_t y) {
      return RipOffUniform(kAcross, x, rip.width, uniform.width).empty() &&
             RipOffUniform(kDown, y, rip.height, uniform.height).empty();
    };
    const datafile::DataKey topKey = datafile::RipTopKey(division, pictures.rank);
    const datafile::DataKey leftKey = datafile::RipLeftKey(division, pictures.rank);
    // Top and left written the wrong way round, as a keeper easily does, put a rip wholly off a
    // uniform where the other way round it lies on it.
    const bool wholly =
        RipOffUniform(kAcross, left, rip.width, uniform.width).starts_with(kWholly) ||
        RipOffUniform(kDown, top, rip.height, uniform.height).starts_with(kWholly);
    const std::string swapped =
        wholly && inside(top, left)
            ? "; " + topKey.key + " and " + leftKey.key + " the other way round would put it inside"
            : "";
    const std::string across = RipOffUniform(kAcross, left, rip.width, uniform.width);
    if (!across.empty()) {
      Problem(leftKey, Value(leftKey, left) + " " + across + swapped, about);
    }
    const std::string down = RipOffUniform(kDown, top, rip.height, uniform.height);
    if (!down.empty()) Problem(topKey, Value(topKey, top) + " " + down + swapped, about);
    if (across.empty() && down.empty())
      CheckRipUnderMedals(pictures, placed, topKey, leftKey, about);
  }

  // The medals are drawn after the rip, over it: a rip where they go is hidden as a member gets
  // more of them.
  void CheckRipUnderMedals(const RankPictures& pictures, const Placement& placed,
                           const datafile::DataKey& topKey, const datafile::DataKey& leftKey,
                           const Subject& about) {
    const PictureVerdict &uniform = pictures.uniform, &rip = pictures.rip;
    const Medal widest = LargestOn(false, uniform.width), tallest = LargestOn(true, uniform.height);
    if (!placed.medalsTop || !placed.medalsLeft || widest.file.empty()) return;
    const Box area = MedalArea(*placed.medalsLeft, *placed.medalsTop, widest.size, uniform.height);
    const Box written{placed.left, placed.top, rip.width, rip.height};
    const Box swapped{placed.top, placed.left, rip.width, rip.height};
    const Box whole{0, 0, uniform.width, uniform.height};
    if (!written.Overlaps(area)) return;
    const bool clear = swapped.Within(whole) && !swapped.Overlaps(area);
    const std::string put = Value(topKey, placed.top) + " and " + leftKey.key + " " +
                            Value(leftKey, placed.left) + " put the rip ";
    const std::string rows = ", drawn over it in rows of three from medals.left " +
                             std::to_string(*placed.medalsLeft) + " and medals.top " +
                             std::to_string(*placed.medalsTop);
    const std::string other = "; " + topKey.key + " and " + leftKey.key +
                              " the other way round would put it clear of them";
    if (written.Within(area)) {
      const std::int64_t medals = MedalsOverRip(written, area, widest.size, tallest.size);
      Problem(topKey,
              put + "wholly under the medals" + rows + ": " + Plural(medals, "medal") +
                  " of the largest " + (medals == 1 ? "covers" : "cover") + " it" +
                  (clear ? other : ""),
              about);
    } else if (clear) {
      Warning(topKey, put + "partly under the medals" + rows + other, about);
    }
  }

  // Uniforms of one division share its medal placement, so they should be of one size.
  void WarnAboutOddSizes(const std::string& division, const std::vector<RankPictures>& drawn) {
    std::map<std::pair<int, int>, std::size_t> sizes;
    for (const RankPictures& p : drawn) ++sizes[{p.uniform.width, p.uniform.height}];
    if (sizes.size() < 2) return;
    // The size most of them have; of equal counts, the first rank's.
    std::pair<int, int> usual{drawn.front().uniform.width, drawn.front().uniform.height};
    for (const auto& [size, count] : sizes) {
      if (count > sizes[usual]) usual = size;
    }
    for (const RankPictures& p : drawn) {
      if (std::pair(p.uniform.width, p.uniform.height) == usual) continue;
      Warning(datafile::UniformFileKey(division, p.rank),
              "picture " + Shown(p.uniformPath) + " is " + std::to_string(p.uniform.width) + " x " +
                  std::to_string(p.uniform.height) + ", the rest of [" + division + "] " +
                  std::to_string(usual.first) + " x " + std::to_string(usual.second),
              {.division = division, .ranks = {p.rank}, .picture = p.uniformPath});
    }
  }

  // The first medal row against each size of uniform in the division, told once for each thing
  // found, with the ranks whose pictures it concerns.
  void CheckMedalRow(const datafile::DataKey& key, bool down, std::int64_t start,
                     const std::vector<RankPictures>& drawn, const std::string& division) {
    const Axis& axis = down ? kDown : kAcross;
    if ((down ? tallest_ : widest_).file.empty()) return;
    std::vector<std::pair<std::string, std::vector<std::string>>> found;  // what, and its ranks
    for (const RankPictures& p : drawn) {
      const std::int64_t extent = down ? p.uniform.height : p.uniform.width;
      // A medal more than half as large as the uniform is the medal's mistake, not the row's:
      // it is told once, at its own line.
      const Medal largest = LargestOn(down, extent);
      for (const DecodedMedal& medal : medals_) {
        const std::int64_t size = down ? medal.height : medal.width;
        if (2 * size <= extent || start < 0 || start >= extent || start + size <= extent) continue;
        std::vector<std::string>& where = oversized_[{medal.code, down}];
        const std::string uniform =
            "[" + division + "], which is " + std::to_string(extent) + " " + axis.extent;
        if (std::find(where.begin(), where.end(), uniform) == where.end()) where.push_back(uniform);
      }
      const std::string what = MedalRowOffUniform(axis, start, largest.size, largest.file, extent);
      if (what.empty()) continue;
      const auto same =
          std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == what; });
      (same == found.end() ? found.emplace_back(what, std::vector<std::string>{}) : *same)
          .second.push_back(p.rank);
    }
    for (auto& [what, ranks] : found) {
      Problem(key, Value(key, start) + " " + what, {.division = division, .ranks = ranks});
    }
  }

  // The largest medal across (or `down`) that is not oversized for a uniform `extent` long: no
  // more than half as long.
  Medal LargestOn(bool down, std::int64_t extent) const {
    Medal largest;
    for (const DecodedMedal& medal : medals_) {
      const std::int64_t size = down ? medal.height : medal.width;
      if (2 * size <= extent && size > largest.size) largest = {medal.path, size};
    }
    return largest;
  }

  // Shorter codes inside the written ones pass the rank test too, and then lack their keys.
  void WarnAboutSubstrings(const datafile::DataKey& ranksKey, const std::string& ranks,
                           const std::vector<std::string>& words, const Subject& about) {
    const std::set<std::string> written(words.begin(), words.end());
    std::vector<std::string> examples;
    std::size_t count = 0;
    std::set<std::string> seen;
    for (std::size_t length = 1; length <= 3; ++length) {
      for (const std::string& word : words) {
        for (std::size_t at = 0; at + length <= word.size() && length < word.size(); ++at) {
          const std::string code = word.substr(at, length);
          if (written.count(code) || !seen.insert(code).second) continue;
          ++count;
          if (examples.size() < kExamples) examples.push_back("\"" + code + "\"");
        }
      }
    }
    if (count == 0) return;
    std::string list;
    for (const std::string& e : examples) list += (list.empty() ? "" : ", ") + e;
    Warning(Where(ranksKey) + "\"" + ranks + "\" also lets in codes nobody wrote, such as " + list +
                " (ranks.substrings=known in [" + ranksKey.section + "] says that is known)",
            about);
  }

  // The tallest and the widest of the medals that decode, for the room the first row needs.
  void FindLargestMedals() {
    for (const std::string& code : data_.KeysOf(datafile::kMedals)) {
      if (misplaced_.count(text::LowerCase(code))) continue;
      const std::string path = datafile::MedalPicture(data_.Text(datafile::MedalFileKey(code)));
      const PictureVerdict& medal = pictures_.Check(path);
      if (!medal.Decoded()) continue;
      medals_.push_back({code, path, medal.width, medal.height});
      if (medal.height > tallest_.size) tallest_ = {path, medal.height};
      if (medal.width > widest_.size) widest_ = {path, medal.width};
    }
  }

  void CheckMedals() {
    if (data_.KeysOf(datafile::kMedals).empty()) {
      Problem("[" + std::string(datafile::kMedals) + "]: " +
              (std::any_of(layout_.sections.begin(), layout_.sections.end(),
                           [](const auto& s) { return text::SameText(s.name, datafile::kMedals); })
                   ? "lists no medals"
                   : "the section is missing" + NearSection(datafile::kMedals)) +
              ", so every medal would be drawn with " + datafile::kUnknownMedal);
    }
    for (const std::string& code : data_.KeysOf(datafile::kMedals)) {
      if (misplaced_.count(text::LowerCase(code))) continue;
      const datafile::DataKey key = datafile::MedalFileKey(code);
      const std::string file = data_.Text(key), path = datafile::MedalPicture(file);
      if (file.empty()) {
        Problem({key.section, code, key.fallback},
                "names no file: the window takes the folder " + path + " for its picture",
                {.medal = code, .picture = path});
        continue;
      }
      const PictureVerdict& verdict = pictures_.Check(path);
      if (verdict.problem.empty()) continue;
      Problem({key.section, code, key.fallback},
              verdict.problem + ElsewhereThanMedals(verdict, file),
              {.medal = code, .picture = path});
    }
    const std::string fallback = datafile::MedalPicture(datafile::kUnknownMedal);
    const PictureVerdict& verdict = pictures_.Check(fallback);
    if (!verdict.problem.empty()) {
      Problem("[" + std::string(datafile::kMedals) + "] (unknown codes): " + verdict.problem,
              {.picture = fallback});
    }
  }

  // A medal file that is missing from medals/ but stands in a division's folder, where a keeper
  // may think the division's medals are read from: "; harbor/medals/anchor.jpg is there, ...".
  std::string ElsewhereThanMedals(const PictureVerdict& verdict, const std::string& file) const {
    if (verdict.problem.find(" is missing or cannot be opened") == std::string::npos ||
        verdict.problem.find(" differs only in ") != std::string::npos || file.empty()) {
      return "";
    }
    std::set<std::string> seen;
    for (const std::string& dir : dirs_) {
      if (!seen.insert(dir).second) continue;
      const std::string candidate = dir + "/" + datafile::MedalPicture(file);
      std::error_code error;
      const std::filesystem::path at =
          std::filesystem::path(root_.empty() ? "." : root_) / candidate;
      std::string found = std::filesystem::is_regular_file(at, error) ? candidate : "";
      if (found.empty()) found = SameNameInOtherCase(root_, candidate);
      if (!found.empty()) {
        return "; " + Shown(found) + " is there, but every medal is read from medals/, whatever " +
               "the division";
      }
    }
    return "";
  }

  // Medals that no uniform has room for, each at its own line.
  void CheckOversizedMedals() {
    for (const auto& [which, uniforms] : oversized_) {
      const std::string& code = which.first;
      const bool down = which.second;
      const auto medal = std::find_if(medals_.begin(), medals_.end(),
                                      [&](const DecodedMedal& m) { return m.code == code; });
      const Axis& axis = down ? kDown : kAcross;
      const datafile::DataKey key = datafile::MedalFileKey(code);
      Problem({key.section, code, key.fallback},
              "picture " + Shown(medal->path) + " is " + std::to_string(medal->width) + " x " +
                  std::to_string(medal->height) + ", more than half as " + axis.extent +
                  " as the uniform of " + Listed(uniforms) + ": no medal row has room for it there",
              {.medal = code, .picture = medal->path});
    }
  }

  // A name given to a code that nothing uses is a typing mistake members would never see.
  void CheckNames(const std::vector<std::string>& uniforms) {
    std::set<std::string> medals, ranks;
    for (const std::string& code : data_.KeysOf(datafile::kMedals))
      medals.insert(text::LowerCase(code));
    for (const std::string& uniform : uniforms) {
      const std::optional<std::string> division = data_.Present(datafile::DivisionKey(uniform));
      if (!division) continue;
      for (const std::string& rank : datafile::RankWords(data_.Text(datafile::RanksKey(*division))))
        ranks.insert(rank);
    }
    for (const std::string& code : data_.KeysOf(datafile::kMedalNames)) {
      if (medals.count(text::LowerCase(code))) continue;
      Warning({datafile::kMedalNames, code, ""},
              "names a medal code that is not in [" + std::string(datafile::kMedals) + "]");
    }
    for (const std::string& code : data_.KeysOf(datafile::kRankNames)) {
      if (ranks.count(text::LowerCase(code))) continue;
      Warning({datafile::kRankNames, code, ""},
              "names a rank code that no uniform's ranks line has");
    }
  }

  const datafile::UniformData data_;
  const datafile::IniLayout layout_;
  const std::string root_;
  std::set<std::string> divisions_;  // in lower case
  std::set<std::string> accepted_;   // in lower case
  std::set<std::string> misplaced_;  // division keys written in [Medals], in lower case
  CheckReport report_;
  PictureChecker pictures_;
  std::set<std::string> checkedDivisions_;
  Medal tallest_, widest_;
  std::vector<DecodedMedal> medals_;  // those that decode, in file order
  std::vector<std::string> dirs_;     // of the divisions checked
  // Medals too large for the uniforms named, by code and by axis (down or not).
  std::map<std::pair<std::string, bool>, std::vector<std::string>> oversized_;
};

}  // namespace

CheckReport CheckDataFile(const datafile::IniFile& data, const std::string& root) {
  std::error_code error;
  if (!root.empty() && !std::filesystem::is_directory(root, error)) {
    throw std::runtime_error("Cannot open folder " + root);
  }
  return Checker(data, root).Run();
}

std::string CheckReport::Summary() const {
  return Plural(problems.size(), "problem") + ", " + Plural(warnings.size(), "warning") +
         (notes.empty() ? "" : ", " + Plural(notes.size(), "note")) + " in " +
         Plural(uniforms, "uniform");
}

}  // namespace orvane::check
