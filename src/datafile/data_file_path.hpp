// Where the data file lives: beside the running executable.
#pragma once

#include <string>
#include <string_view>

namespace orvane::datafile {

struct DataFileLocation {
  std::string path;     // empty when the executable's folder cannot be found
  std::string problem;  // why it cannot, for standard error; empty when path is set
};

// The folder of the running executable with its trailing separator, followed by "/data.ini".
DataFileLocation LocateDataFile();

// The same for an executable at `executable`: empty when that path names no folder, so that a
// data file is never looked for at the root or in the current folder by accident.
std::string DataFilePathBeside(std::string_view executable);

}  // namespace orvane::datafile
