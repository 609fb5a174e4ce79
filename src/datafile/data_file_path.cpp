#include "datafile/data_file_path.hpp"

#include <filesystem>
#include <system_error>

namespace orvane::datafile {

std::string DataFilePath() {
  std::error_code error;
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
  const std::size_t slash = exe.rfind('/');
  const std::string folder = (error || slash == std::string::npos) ? "" : exe.substr(0, slash + 1);
  return folder + "/data.ini";
}

}  // namespace orvane::datafile
