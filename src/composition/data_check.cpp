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

// Decodes each picture once and remembers what was wrong with it ("" when nothing).
class PictureChecker {
 public:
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
    return "";
  }

  imaging::JpegDecoder decoder_{imaging::OutputMode::Colour24};
  imaging::Bitmap bitmap_;
  std::map<std::string, std::string> verdicts_;
};

class Checker {
 public:
  explicit Checker(const datafile::IniFile& file) : data_(file) {}

  CheckReport Run() {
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
    CheckMedals();
    return std::move(report_);
  }

 private:
  void Problem(std::string line) { report_.problems.push_back(std::move(line)); }

  void CheckPicture(const DataKey& key, const std::string& path) {
    const std::string& verdict = pictures_.Check(path);
    if (!verdict.empty()) Problem(Where(key) + verdict);
  }

  void CheckNumber(const DataKey& key) {
    try {
      data_.Number(key);
    } catch (const text::ConversionError& e) {
      Problem(Where(key) + e.what());
    }
  }

  // A value that must be there; nothing when it is not, and the problem is reported.
  std::optional<std::string> Required(const DataKey& key) {
    std::optional<std::string> value = data_.Present(key);
    if (!value) Problem(Where(key) + "is missing");
    return value;
  }

  void CheckDivision(const std::string& division, const DataKey& uniform) {
    if (data_.KeysOf(division).empty()) {
      Problem(Where(uniform) + "division section [" + division + "] is missing");
      return;
    }
    const std::optional<std::string> ranks = Required(RanksKey(division));
    const std::optional<std::string> dir = Required(DirKey(division));
    CheckNumber(MedalsLeftKey(division));
    CheckNumber(MedalsTopKey(division));
    if (!ranks) return;

    const DataKey ranksKey = RanksKey(division);
    const std::vector<std::string> words = RankWords(*ranks);
    if (words.empty()) Problem(Where(ranksKey) + "names no rank");
    if (*ranks != text::LowerCase(*ranks)) {
      Problem(Where(ranksKey) + "upper-case letters never match a rank code");
    }
    for (const std::string& rank : words) {
      const DataKey uniformKey = UniformFileKey(division, rank);
      const std::optional<std::string> uniformFile = Required(uniformKey);
      if (uniformFile && dir) CheckPicture(uniformKey, UniformPicture(*dir, *uniformFile));
      const DataKey ripKey = RipFileKey(division, rank);
      const std::optional<std::string> ripFile = Required(ripKey);
      if (ripFile && dir) CheckPicture(ripKey, RipPicture(*dir, *ripFile));
      CheckNumber(RipTopKey(division, rank));
      CheckNumber(RipLeftKey(division, rank));
    }
    WarnAboutSubstrings(ranksKey, *ranks, words);
  }

  // Shorter codes inside the written ones pass the rank test too, and then lack their keys.
  void WarnAboutSubstrings(const DataKey& ranksKey, const std::string& ranks,
                           const std::vector<std::string>& words) {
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
    report_.warnings.push_back(Where(ranksKey) + "\"" + ranks +
                               "\" also lets in codes nobody wrote, such as " + list);
  }

  void CheckMedals() {
    for (const std::string& code : data_.KeysOf(kMedals)) {
      const DataKey key = MedalFileKey(code);
      CheckPicture({key.section, code, key.fallback}, MedalPicture(data_.Text(key)));
    }
    const std::string& verdict = pictures_.Check(MedalPicture(kUnknownMedal));
    if (!verdict.empty()) Problem("[" + std::string(kMedals) + "] (unknown codes): " + verdict);
  }

  const UniformData data_;
  CheckReport report_;
  PictureChecker pictures_;
  std::set<std::string> checkedDivisions_;
};

}  // namespace

CheckReport CheckDataFile(const datafile::IniFile& data) {
  return Checker(data).Run();
}

std::string CheckReport::Summary() const {
  return Plural(problems.size(), "problem") + ", " + Plural(warnings.size(), "warning") + " in " +
         Plural(uniforms, "uniform");
}

std::vector<std::string> RankWords(const std::string& ranks) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : ranks + ",") {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      word += c;
    } else if (!word.empty()) {
      if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
      word.clear();
    }
  }
  return words;
}

}  // namespace orvane::composition
