// Checks a data file for every problem a member could run into: missing sections and keys,
// keys nothing reads where one the program reads was meant, lines the reader takes for something
// else, placements that do not convert or that put the rip or the medals off the uniform or the
// rip under the medals, pictures that are missing, not JPEG, damaged, too large or larger than the
// window shows, and text the window would show garbled. Problems the keeper accepts in [Check]
// are told as notes.
#pragma once

#include <string>
#include <vector>

#include "datafile/ini_file.hpp"

namespace orvane::check {

// What a finding is about, so that a contact sheet can show it beside its picture. Empty fields
// do not apply.
struct Subject {
  std::string uniform{};             // a name of [UniformTypes], when it is about that entry
  std::string division{};            // the division section, as the uniforms name it
  std::vector<std::string> ranks{};  // the ranks whose pictures it is about; none: the division
  std::string medal{};               // a code of [Medals]
  std::string picture{};             // the picture, as the data file names it
  std::size_t line = 0;              // the line of the value it is about; 0 when not written

  bool operator==(const Subject&) const = default;
};

struct Finding {
  std::string text;  // one line, naming the section and key, or the line
  Subject about;
};

struct CheckReport {
  std::vector<Finding> problems;
  std::vector<Finding> warnings;
  // Problems the keeper accepts in [Check] accept: told, but no problems.
  std::vector<Finding> notes;
  std::size_t uniforms = 0;
  // Every picture it looked for, as the data file names them, found or not: what a page that
  // follows the data file watches besides it.
  std::vector<std::string> pictures;

  // "N problems, M warnings in K uniforms", with ", J notes" after the warnings when there are
  // notes
  std::string Summary() const;
};

// Reads the data file as Create Uniform does; pictures are looked for relative to `root` (the
// current folder when it is empty) and decoded in memory, each once. Throws std::runtime_error
// "Cannot open folder <root>" when root is not a folder.
CheckReport CheckDataFile(const datafile::IniFile& data, const std::string& root = "");

}  // namespace orvane::check
