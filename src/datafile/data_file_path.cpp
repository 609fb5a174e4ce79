/*
 * Turns the link to the running executable into the path of its data file: LocateDataFile resolves
 * the link, DataFilePathBeside swaps the program name for the file name, and DataFileToRead uses
 * them only when the user named no file.
 */
#include "datafile/data_file_path.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::datafile {

std::string DataFilePathBeside(std::string_view executable) {
  const std::size_t slash = executable.rfind('/');
  if (slash == std::string_view::npos || executable.front() != '/') return {};
  // The cut keeps the slash, so "/opt/app/prog" gives "/opt/app//data.ini", which names the same
  // file as with one slash.
  return std::string(executable.substr(0, slash + 1)) + "/data.ini";
}

DataFileLocation LocateDataFile(const std::string& self) {
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink(self, error).string();
  if (error) {
    return {{}, "cannot find the program's own folder (" + self + ": " + error.message() + ")"};
  }
  std::string path = DataFilePathBeside(exe);
  if (path.empty()) return {{}, "cannot find the program's own folder (it is '" + exe + "')"};
  return {std::move(path), {}};
}

std::string DataFileToRead(const std::string& given, const char* program, std::FILE* notices,
                           const std::string& self) {
  if (!given.empty()) return given;
  const DataFileLocation beside = LocateDataFile(self);
  if (!beside.problem.empty()) std::fprintf(notices, "%s\n", beside.Notice(program).c_str());
  return beside.path;
}

}  // namespace orvane::datafile
