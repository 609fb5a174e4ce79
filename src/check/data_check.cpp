#include "check/data_check.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include "check/picture_check.hpp"
#include "check/placement_check.hpp"
#include "datafile/uniform_data.hpp"
#include "text/text.hpp"

namespace orvane::check {

namespace {

constexpr std::size_t kExamples = 3;

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Where(const std::string& section, const std::string& key) {
  return "[" + section + "] " + key + ": ";
}

std::string Where(const datafile::DataKey& key) {
  return Where(key.section, key.key);
}

// Names a keeper may have meant for one another: letter case aside, one letter added, dropped,
// changed or two swapped; two such for longer names.
bool NearNames(std::string_view a, std::string_view b) {
  const std::string x = text::LowerCase(a), y = text::LowerCase(b);
  if (x == y) return false;
  const std::size_t allowed = std::min(x.size(), y.size()) >= 6 ? 2 : 1;
  if ((x.size() > y.size() ? x.size() - y.size() : y.size() - x.size()) > allowed) return false;
  // Edit distance with swaps of neighbours (optimal string alignment).
  std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
  for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    for (std::size_t j = 1; j <= y.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[x.size()][y.size()] <= allowed;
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

// Escapes the bytes of `text` that are not part of UTF-8, as \xE9, so that a line shows them.
std::string Escaped(std::string_view text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t size = text::CharacterSize(text, at);
    const auto byte = static_cast<unsigned char>(text[at]);
    if (size == 1 && byte >= 0x80) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown.append(text.substr(at, size));
    }
    at += size;
  }
  return shown;
}

bool IsUtf8(std::string_view text) {
  return text::ShownAsUtf8(text) == text;
}

// The keys that carry a rank code, as rank + suffix.
constexpr const char* kRankKeySuffixes[] = {".uniform", ".rip", ".riptop", ".ripleft"};

// What one rank of a division gives the geometry checks.
struct RankPictures {
  std::string rank;
  PictureVerdict uniform, rip;
  std::string uniformPath;
};

class Checker {
 public:
  Checker(const datafile::IniFile& file, const std::string& root)
      : data_(file), layout_(file.Layout()), pictures_(root) {}

  CheckReport Run() {
    CheckLines();
    const std::vector<std::string> uniforms = data_.UniformNames();
    report_.uniforms = uniforms.size();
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
    CheckNames(uniforms);
    report_.pictures = pictures_.Checked();
    return std::move(report_);
  }

 private:
  void Problem(std::string line, Subject about = {}) {
    report_.problems.push_back({std::move(line), std::move(about)});
  }
  void Warning(std::string line, Subject about = {}) {
    report_.warnings.push_back({std::move(line), std::move(about)});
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
    const std::string rank = key.substr(0, dot), suffix = text::LowerCase(key.substr(dot));
    const std::vector<std::string> ranks =
        datafile::RankWords(data_.Text(datafile::RanksKey(section)));
    if (std::find(ranks.begin(), ranks.end(), rank) != ranks.end() &&
        std::find(std::begin(kRankKeySuffixes), std::end(kRankKeySuffixes), suffix) !=
            std::end(kRankKeySuffixes)) {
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
      if (!IsUtf8(section.name)) warn(section.line, "[" + Escaped(section.name) + "]", {});
    }
    for (const datafile::IniLayout::Written& key : layout_.keys) {
      const std::string where = "[" + Escaped(key.section) + "] " + Escaped(key.key);
      if (!IsUtf8(key.key)) warn(key.line, where, SubjectOfKey(key.section, key.key));
      if (!IsUtf8(key.value)) {
        warn(key.line, where + " = \"" + Escaped(key.value) + "\"",
             SubjectOfKey(key.section, key.key));
      }
    }
    for (const datafile::IniLayout::Repeated& key : layout_.repeated) {
      for (std::size_t i = 1; i < key.lines.size(); ++i) {
        if (IsUtf8(key.values[i])) continue;
        warn(key.lines[i],
             "[" + Escaped(key.section) + "] " + Escaped(key.key) + " = \"" +
                 Escaped(key.values[i]) + "\"",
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

  // Names the web shows alike cannot be told apart by members there.
  void CheckWebNames(const std::vector<std::string>& uniforms) {
    std::map<std::string, std::string> shown;
    for (const std::string& uniform : uniforms) {
      const auto [first, isNew] = shown.try_emplace(ShownOnTheWeb(uniform), uniform);
      if (isNew) continue;
      Problem(datafile::DivisionKey(uniform),
              "shows on the web exactly as " + first->second + " does", {.uniform = uniform});
    }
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
    if (!ranks) return;

    const datafile::DataKey ranksKey = datafile::RanksKey(division);
    const std::vector<std::string> words = datafile::RankWords(*ranks);
    if (words.empty()) Problem(ranksKey, "names no rank", whole);
    const std::vector<std::string> upper = UpperCaseWords(*ranks);
    if (!upper.empty()) {
      std::string named;
      for (const std::string& word : upper) named += (named.empty() ? "\"" : ", \"") + word + "\"";
      Problem(ranksKey, "upper-case letters never match a rank code: " + named, whole);
    }
    std::vector<RankPictures> drawn;
    for (const std::string& rank : words) {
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
      if (pictures.rip.Decoded() && top && left) CheckRip(division, pictures, *top, *left, about);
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

  // What the window and a saved file make of the uniform's size.
  void CheckUniformSize(const datafile::DataKey& key, const RankPictures& pictures, Subject about) {
    const PictureVerdict& uniform = pictures.uniform;
    about.picture = pictures.uniformPath;
    const std::string is = "picture " + pictures.uniformPath + " is " +
                           std::to_string(uniform.width) + " x " + std::to_string(uniform.height);
    const std::string cut = CutOffByWindow(uniform.width, uniform.height);
    if (!cut.empty()) {
      Problem(key,
              is + ": the window's " + std::to_string(kWindowViewWidth) + " x " +
                  std::to_string(kWindowViewHeight) + " view cuts off " + cut,
              about);
    }
    const std::int64_t bytes = BmpFileBytes(uniform.width, uniform.height);
    if (bytes > kNoticeableBmpBytes) {
      Problem(key, is + ": saved, it makes a BMP file of " + Megabytes(bytes), about);
    }
  }

  void CheckRip(const std::string& division, const RankPictures& pictures, std::int64_t top,
                std::int64_t left, const Subject& about) {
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
              "picture " + p.uniformPath + " is " + std::to_string(p.uniform.width) + " x " +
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
    const Medal& largest = down ? tallest_ : widest_;
    if (largest.file.empty()) return;
    std::vector<std::pair<std::string, std::vector<std::string>>> found;  // what, and its ranks
    for (const RankPictures& p : drawn) {
      const std::int64_t extent = down ? p.uniform.height : p.uniform.width;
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
    Warning(Where(ranksKey) + "\"" + ranks + "\" also lets in codes nobody wrote, such as " + list,
            about);
  }

  // The tallest and the widest of the medals that decode, for the room the first row needs.
  void FindLargestMedals() {
    for (const std::string& code : data_.KeysOf(datafile::kMedals)) {
      const std::string path = datafile::MedalPicture(data_.Text(datafile::MedalFileKey(code)));
      const PictureVerdict& medal = pictures_.Check(path);
      if (!medal.Decoded()) continue;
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
      const datafile::DataKey key = datafile::MedalFileKey(code);
      CheckPicture({key.section, code, key.fallback}, datafile::MedalPicture(data_.Text(key)),
                   {.medal = code});
    }
    const std::string fallback = datafile::MedalPicture(datafile::kUnknownMedal);
    const PictureVerdict& verdict = pictures_.Check(fallback);
    if (!verdict.problem.empty()) {
      Problem("[" + std::string(datafile::kMedals) + "] (unknown codes): " + verdict.problem,
              {.picture = fallback});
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

  struct Medal {
    std::string file;
    std::int64_t size = 0;
  };

  const datafile::UniformData data_;
  const datafile::IniLayout layout_;
  CheckReport report_;
  PictureChecker pictures_;
  std::set<std::string> checkedDivisions_;
  Medal tallest_, widest_;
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
  return Plural(problems.size(), "problem") + ", " + Plural(warnings.size(), "warning") + " in " +
         Plural(uniforms, "uniform");
}

}  // namespace orvane::check
