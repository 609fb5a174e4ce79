// Checks a data file for every problem a member could run into: missing sections and keys,
// placements that do not convert, and pictures that are missing, not JPEG, damaged or too large.
#pragma once

#include <string>
#include <vector>

#include "datafile/ini_file.hpp"

namespace orvane::composition {

struct CheckReport {
  std::vector<std::string> problems;  // one line each, naming the section and key
  std::vector<std::string> warnings;
  std::size_t uniforms = 0;

  // "N problems, M warnings in K uniforms"
  std::string Summary() const;
};

// Reads the data file as Create Uniform does; pictures are looked for relative to the current
// folder and decoded in memory, each once.
CheckReport CheckDataFile(const datafile::IniFile& data);

// The rank codes written in a ranks text: its runs of lower-case letters and digits.
std::vector<std::string> RankWords(const std::string& ranks);

}  // namespace orvane::composition
