/*
 * Goes through a data file the way drawing a uniform would and gathers everything that would go
 * wrong, without stopping at the first fault. Checker starts with the raw lines, then follows each
 * listed uniform to its division, that division's ranks and their pictures and positions, and ends
 * with the medals. Findings go into one report in that order, as problems or as warnings. Pictures
 * are really decoded, through a cache shared by the whole check, since many entries can name the
 * same file. RankWords is also used when a uniform is drawn, so both split a ranks text alike.
 */
#include "composition/data_check.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "composition/uniform_data.hpp"
#include "files/posix_file.hpp"
#include "imaging/jpeg_decoder.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

// Limits how many codes a substring warning quotes.
constexpr std::size_t kExamples = 3;

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Where(const std::string& section, const std::string& key) {
  return "[" + section + "] " + key + ": ";
}

std::string Where(const DataKey& key) {
  return Where(key.section, key.key);
}

// Names a keeper may have meant for one another: letter case aside, one letter added, dropped,
// changed or two swapped; two such for longer names.
bool NearNames(std::string_view a, std::string_view b) {
  const std::string x = text::LowerCase(a), y = text::LowerCase(b);
  // Names that differ only in letter case count as the same name, so there is nothing to suggest.
  if (x == y) return false;
  // The shorter name decides: "Medal" and "Medals" have a minimum of 5 letters, so one edit is
  // allowed, and the added "s" uses it.
  const std::size_t allowed = std::min(x.size(), y.size()) >= 6 ? 2 : 1;
  // The distance can never be less than the difference in length, so such pairs are settled
  // without filling the table.
  if ((x.size() > y.size() ? x.size() - y.size() : y.size() - x.size()) > allowed) return false;
  // Edit distance with swaps of neighbours (optimal string alignment).
  std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
  // Turning the first i letters into an empty name takes i deletions; the next loop does the same
  // for insertions.
  for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    for (std::size_t j = 1; j <= y.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // Counts a swap as one edit where two changes would cost 2. For "medlas" and "medals", at i
      // = j = 5 the letters cross, so the cell becomes d[3][3] + 1 = 1.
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
      // Leading blanks are dropped, as nothing has been shown yet, and a run leaves at most one
      // space, so a single pop_back clears the end. " Dress  Blue " becomes "Dress Blue".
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
  // The added comma closes the last word, which would otherwise be lost when the text ends in a
  // letter or digit.
  for (const char c : ranks + ",") {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      word += c;
      upper |= c >= 'A' && c <= 'Z';
      continue;
    }
    // Words keep their first-seen order and appear once: "fa,Va,AD,Va" gives "Va" and "AD".
    if (upper && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    word.clear();
    upper = false;
  }
  return words;
}

// Decodes each picture once and remembers what was wrong with it ("" when nothing).
class PictureChecker {
 public:
  // The returned reference stays valid while further pictures are checked, because inserting into
  // a std::map does not move its elements.
  const std::string& Check(const std::string& path) {
    const auto known = verdicts_.find(path);
    if (known != verdicts_.end()) return known->second;
    return verdicts_[path] = Verdict(path);
  }

 private:
  std::string Verdict(const std::string& path) {
    const files::PosixFile file = files::PosixFile::OpenForReading(path);
    if (!file.IsOpen()) return "picture " + path + " is missing or cannot be opened";
    try {
      decoder_.Decode(file, path, bitmap_);
    } catch (const imaging::JpegError& e) {
      if (e.NotJpeg()) return "picture " + path + " is not a JPEG file";
      return "picture " + path + (e.Unsupported() ? " is unsupported (" : " is damaged (") +
             e.what() + ": " + e.LibraryMessage() + ")";
    } catch (const std::length_error&) {
      return "picture " + path + " is too large";
    } catch (const std::runtime_error& e) {
      return e.what();  // over the picture or scan limit: the message names the file
    }
    // libjpeg decodes what it can of a cut or corrupt file; the rest comes out grey.
    if (decoder_.Warnings() > 0) {
      return "picture " + path + " is damaged (" + decoder_.FirstWarning() +
             "): members would see part of it grey";
    }
    return "";
  }

  imaging::JpegDecoder decoder_{imaging::OutputMode::Colour24};
  // Only a target for the decoder; the checks never look at its pixels.
  imaging::Bitmap bitmap_;
  std::map<std::string, std::string> verdicts_;
};

class Checker {
 public:
  explicit Checker(const datafile::IniFile& file) : data_(file), layout_(file.Layout()) {}

  CheckReport Run() {
    CheckLines();
    const std::vector<std::string> uniforms = data_.UniformNames();
    report_.uniforms = uniforms.size();
    if (uniforms.empty()) Problem("[" + std::string(kUniformTypes) + "]: no uniforms are listed");
    for (const std::string& uniform : uniforms) {
      const DataKey key = DivisionKey(uniform);
      const std::optional<std::string> division = data_.Present(key);
      if (!division) {
        Problem(Where(key) + "names no division section");
      } else if (checkedDivisions_.insert(text::LowerCase(*division)).second) {
        CheckDivision(*division, key);
      }
    }
    CheckWebNames(uniforms);
    CheckMedals();
    return std::move(report_);
  }

 private:
  void Problem(std::string line) { report_.problems.push_back(std::move(line)); }
  // A problem with the value of `key`, with the line it is read from.
  void Problem(const DataKey& key, const std::string& what) {
    // A line number of 0 means that none is known, and the text then goes without one.
    const std::size_t line = layout_.LineOf(key.section, key.key);
    Problem(Where(key) + what + (line ? " (line " + std::to_string(line) + ")" : ""));
  }
  void Warning(std::string line) { report_.warnings.push_back(std::move(line)); }

  // Lines the reader passes over, and keys of which only the first is read.
  void CheckLines() {
    for (const datafile::IniLayout::Ignored& line : layout_.ignored) {
      // The order matters: a line before the first section is reported as such whatever it holds,
      // and a missing key is blamed only once an "=" is known to be there.
      const char* why = line.beforeFirstSection                    ? "it stands before any section"
                        : line.text.find('=') == std::string::npos ? "it has no \"=\""
                                                                   : "it has no key before \"=\"";
      Warning("line " + std::to_string(line.line) + ": ignored, as " + why + ": " + line.text);
    }
    for (const datafile::IniLayout::Repeated& key : layout_.repeated) {
      std::string lines;
      for (const std::size_t at : key.lines) {
        lines += (lines.empty() ? "" : ", ") + std::to_string(at);
      }
      Warning(Where(key.section, key.key) + "written " + std::to_string(key.lines.size()) +
              " times (lines " + lines + "); only line " + std::to_string(key.lines.front()) +
              " is read");
    }
  }

  // A section that exists under a name close to `name`, with its line: "; line 40 opens
  // [Medal]", or nothing.
  std::string NearSection(std::string_view name) const {
    // The first close name in the order of the layout wins, even if a later one is closer.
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
      // The map keeps the first name of each shown form. When three names look alike, the second
      // and the third are both reported against the first.
      const auto [first, isNew] = shown.try_emplace(ShownOnTheWeb(uniform), uniform);
      if (isNew) continue;
      Problem(DivisionKey(uniform), "shows on the web exactly as " + first->second + " does");
    }
  }

  void CheckPicture(const DataKey& key, const std::string& path) {
    const std::string& verdict = pictures_.Check(path);
    if (!verdict.empty()) Problem(key, verdict);
  }

  void CheckNumber(const DataKey& key) {
    try {
      // The value is thrown away; the call is made only to see whether the text converts, through
      // the same Number that drawing uses.
      data_.Number(key);
    } catch (const text::ConversionError& e) {
      Problem(Where(key) + e.Message());  // whole, even past a NUL
    }
  }

  // A value that must be there; nothing when it is not, and the problem is reported.
  std::optional<std::string> Required(const DataKey& key) {
    // Returns the value as well, so that the caller can go on with whatever is there and still
    // have the gap reported.
    std::optional<std::string> value = data_.Present(key);
    if (!value) Problem(Where(key) + "is missing");
    return value;
  }

  void CheckDivision(const std::string& division, const DataKey& uniform) {
    // Ends here so that one problem stands for the section, instead of one for each key it would
    // lack.
    if (data_.KeysOf(division).empty()) {
      Problem(Where(uniform) + "division section [" + division + "] is missing" +
              NearSection(division));
      return;
    }
    // Both keys are asked for before the early return below, so a division that lacks both gets
    // both reported in one go.
    const std::optional<std::string> ranks = Required(RanksKey(division));
    const std::optional<std::string> dir = Required(DirKey(division));
    CheckNumber(MedalsLeftKey(division));
    CheckNumber(MedalsTopKey(division));
    // The remaining keys are formed from the ranks, so without them there is nothing left to look
    // up.
    if (!ranks) return;

    const DataKey ranksKey = RanksKey(division);
    const std::vector<std::string> words = RankWords(*ranks);
    if (words.empty()) Problem(Where(ranksKey) + "names no rank");
    const std::vector<std::string> upper = UpperCaseWords(*ranks);
    if (!upper.empty()) {
      std::string named;
      for (const std::string& word : upper) named += (named.empty() ? "\"" : ", \"") + word + "\"";
      Problem(ranksKey, "upper-case letters never match a rank code: " + named);
    }
    for (const std::string& rank : words) {
      const DataKey uniformKey = UniformFileKey(division, rank);
      const std::optional<std::string> uniformFile = Required(uniformKey);
      // A picture path needs the directory too. When that is missing, the file keys are still
      // required but no picture is checked, as each would only repeat the same fault.
      if (uniformFile && dir) CheckPicture(uniformKey, UniformPicture(*dir, *uniformFile));
      const DataKey ripKey = RipFileKey(division, rank);
      const std::optional<std::string> ripFile = Required(ripKey);
      if (ripFile && dir) CheckPicture(ripKey, RipPicture(*dir, *ripFile));
      CheckNumber(RipTopKey(division, rank));
      CheckNumber(RipLeftKey(division, rank));
    }
    // A data file can state that its substrings are known, which silences this warning and nothing
    // else.
    if (!text::SameText(data_.Text(SubstringsKnownKey(division)), kSubstringsKnown)) {
      WarnAboutSubstrings(ranksKey, *ranks, words);
    }
  }

  // Shorter codes inside the written ones pass the rank test too, and then lack their keys.
  void WarnAboutSubstrings(const DataKey& ranksKey, const std::string& ranks,
                           const std::vector<std::string>& words) {
    const std::set<std::string> written(words.begin(), words.end());
    std::vector<std::string> examples;
    std::size_t count = 0;
    std::set<std::string> seen;
    // Goes by length first, so the shortest codes become the examples. For "fa,va,ad" it finds
    // "f", "a", "v" and "d", and quotes the first three.
    for (std::size_t length = 1; length <= 3; ++length) {
      for (const std::string& word : words) {
        // The second condition admits only parts shorter than the word itself, and the first keeps
        // each part within the word.
        for (std::size_t at = 0; at + length <= word.size() && length < word.size(); ++at) {
          const std::string code = word.substr(at, length);
          // A code that is also written as a rank of its own is no surprise and is skipped; the
          // set keeps "a", found in all of "fa", "va" and "ad", from counting three times.
          if (written.count(code) || !seen.insert(code).second) continue;
          ++count;
          if (examples.size() < kExamples) examples.push_back("\"" + code + "\"");
        }
      }
    }
    if (count == 0) return;
    std::string list;
    for (const std::string& e : examples) list += (list.empty() ? "" : ", ") + e;
    report_.warnings.push_back(Where(ranksKey) + "\"" + ranks +
                               "\" also lets in codes nobody wrote, such as " + list);
  }

  void CheckMedals() {
    if (data_.KeysOf(kMedals).empty()) {
      // Tells a section that is there but empty from one that is absent; only the latter gets the
      // hint about a similar name.
      Problem("[" + std::string(kMedals) + "]: " +
              (std::any_of(layout_.sections.begin(), layout_.sections.end(),
                           [](const auto& s) { return text::SameText(s.name, kMedals); })
                   ? "lists no medals"
                   : "the section is missing" + NearSection(kMedals)) +
              ", so every medal would be drawn with " + kUnknownMedal);
    }
    for (const std::string& code : data_.KeysOf(kMedals)) {
      const DataKey key = MedalFileKey(code);
      // The key is rebuilt with the code as the file lists it, so that the report shows that
      // spelling, while the value is read through the looked-up key.
      CheckPicture({key.section, code, key.fallback}, MedalPicture(data_.Text(key)));
    }
    // Checked even when the section is complete, since a code that is not listed is drawn with
    // this picture. No key names it, so the problem carries no line number.
    const std::string& verdict = pictures_.Check(MedalPicture(kUnknownMedal));
    if (!verdict.empty()) Problem("[" + std::string(kMedals) + "] (unknown codes): " + verdict);
  }

  const UniformData data_;
  const datafile::IniLayout layout_;
  CheckReport report_;
  PictureChecker pictures_;
  // Holds division names in lower case.
  std::set<std::string> checkedDivisions_;
};

}  // namespace

CheckReport CheckDataFile(const datafile::IniFile& data) {
  return Checker(data).Run();
}

// Gives, for example, "1 problem, 0 warnings in 3 uniforms". The uniforms are those listed,
// including any whose division could not be found.
std::string CheckReport::Summary() const {
  return Plural(problems.size(), "problem") + ", " + Plural(warnings.size(), "warning") + " in " +
         Plural(uniforms, "uniform");
}

std::vector<std::string> RankWords(const std::string& ranks) {
  std::vector<std::string> words;
  std::string word;
  // The added comma closes the last word. Every other character separates, upper-case letters
  // included, and empty stretches between separators yield nothing.
  for (const char c : ranks + ",") {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      // Repeats are dropped and the order is kept, so "fa,va,fa" gives "fa" and "va", and the
      // checker looks at each rank once.
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      word.clear();
    }
  }
  return words;
}

}  // namespace orvane::composition
