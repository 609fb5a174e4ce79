#include "composition/data_check.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "imaging/jpeg_decoder.hpp"
#include "files/posix_file.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

constexpr const char* kMissing = "ERROR";
constexpr std::size_t kExamples = 3;

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string Where(const std::string& section, const std::string& key) {
  return "[" + section + "] " + key + ": ";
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
      return "picture " + path + " is damaged (" + e.what() + ")";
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
  explicit Checker(const datafile::IniFile& data) : data_(data) {}

  CheckReport Run() {
    std::vector<std::string> uniforms;
    data_.ReadSection("UniformTypes", uniforms);
    report_.uniforms = uniforms.size();
    if (uniforms.empty()) Problem("[UniformTypes]: no uniforms are listed");
    for (const std::string& uniform : uniforms) {
      const std::string division = data_.ReadString("UniformTypes", uniform, kMissing);
      if (division == kMissing) {
        Problem(Where("UniformTypes", uniform) + "names no division section");
      } else if (checkedDivisions_.insert(text::LowerCase(division)).second) {
        CheckDivision(division, uniform);
      }
    }
    CheckMedals();
    return std::move(report_);
  }

 private:
  void Problem(std::string line) { report_.problems.push_back(std::move(line)); }

  void CheckPicture(const std::string& section, const std::string& key, const std::string& path) {
    const std::string& verdict = pictures_.Check(path);
    if (!verdict.empty()) Problem(Where(section, key) + verdict);
  }

  void CheckNumber(const std::string& section, const std::string& key, const char* fallback) {
    const std::string value = data_.ReadString(section, key, fallback);
    try {
      text::StrToInt(value);
    } catch (const text::ConversionError& e) {
      Problem(Where(section, key) + e.what());
    }
  }

  void CheckDivision(const std::string& division, const std::string& uniform) {
    std::vector<std::string> keys;
    data_.ReadSection(division, keys);
    if (keys.empty()) {
      Problem(Where("UniformTypes", uniform) + "division section [" + division + "] is missing");
      return;
    }
    const std::string ranks = data_.ReadString(division, "ranks", kMissing);
    const std::string dir = data_.ReadString(division, "dir", kMissing);
    if (ranks == kMissing) Problem(Where(division, "ranks") + "is missing");
    if (dir == kMissing) Problem(Where(division, "dir") + "is missing");
    CheckNumber(division, "medals.left", "110");
    CheckNumber(division, "medals.top", "90");
    if (ranks == kMissing) return;

    const std::vector<std::string> words = RankWords(ranks);
    if (words.empty()) Problem(Where(division, "ranks") + "names no rank");
    if (ranks != text::LowerCase(ranks)) {
      Problem(Where(division, "ranks") + "upper-case letters never match a rank code");
    }
    for (const std::string& rank : words) {
      for (const char* part : {".uniform", ".rip"}) {
        const std::string key = rank + part;
        const std::string file = data_.ReadString(division, key, kMissing);
        if (file == kMissing) {
          Problem(Where(division, key) + "is missing");
        } else if (dir != kMissing) {
          CheckPicture(division, key,
                       dir + (part == std::string(".rip") ? "/rips/" : "/uniforms/") + file);
        }
      }
      CheckNumber(division, rank + ".riptop", "130");
      CheckNumber(division, rank + ".ripleft", "110");
    }
    WarnAboutSubstrings(division, ranks, words);
  }

  // Shorter codes inside the written ones pass the rank test too, and then lack their keys.
  void WarnAboutSubstrings(const std::string& division, const std::string& ranks,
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
    report_.warnings.push_back(Where(division, "ranks") + "\"" + ranks +
                               "\" also lets in codes nobody wrote, such as " + list);
  }

  void CheckMedals() {
    std::vector<std::string> medals;
    data_.ReadSection("Medals", medals);
    for (const std::string& code : medals) {
      CheckPicture("Medals", code, "medals/" + data_.ReadString("Medals", code, "mom.jpg"));
    }
    const std::string& verdict = pictures_.Check("medals/mom.jpg");
    if (!verdict.empty()) Problem("[Medals] (unknown codes): " + verdict);
  }

  const datafile::IniFile& data_;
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
