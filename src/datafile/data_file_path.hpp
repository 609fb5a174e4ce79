// Where the data file lives: beside the running executable.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace orvane::datafile {

struct DataFileLocation {
  std::string path;     // empty when the executable's folder cannot be found
  std::string problem;  // why it cannot; empty when path is set

  // The line a program prints on standard error when there is a problem.
  std::string Notice(const char* program) const {
    return std::string(program) + ": " + problem + "; going on without a data file";
  }
};

// The folder of the running executable with its trailing separator, followed by "/data.ini".
// `self` is the link to the running executable.
DataFileLocation LocateDataFile(const std::string& self = "/proc/self/exe");

// The data file each program reads: `given` when the user named one, else the one beside the
// program. When that cannot be found, the notice of `program` is written to `notices` and the
// path is empty, so the program goes on as with a missing file.
std::string DataFileToRead(const std::string& given, const char* program,
                           std::FILE* notices = stderr, const std::string& self = "/proc/self/exe");

// The same for an executable at `executable`: empty when that path names no folder, so that a
// data file is never looked for at the root or in the current folder by accident.
std::string DataFilePathBeside(std::string_view executable);

}  // namespace orvane::datafile
