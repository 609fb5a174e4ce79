// The uniforms of the data file under the names the web lists them by, beside the names the data
// file gives them: made once for each version of the file, for the list members pick from and for
// the pictures they then ask for, so that a name the web lists is never worked back.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datafile/data_file_cache.hpp"

namespace orvane::serve {

class UniformNames {
 public:
  struct Table {
    std::vector<std::string> written;  // as the data file names them, in file order
    std::vector<std::string> listed;   // as the web lists each (text::WebNames)
  };

  // Of that version of the data file.
  std::shared_ptr<const Table> Of(const datafile::DataFileCache::Version& data);
  // The data file's name of the uniform that the web lists as `asShown`; `asShown` itself when
  // none is listed so (a name sent as the data file writes it).
  std::string AsWritten(const datafile::DataFileCache::Version& data, const std::string& asShown);

 private:
  std::mutex mutex_;
  std::weak_ptr<const datafile::IniFile> file_;  // the version the table was made from
  std::shared_ptr<const Table> table_;
};

}  // namespace orvane::serve
