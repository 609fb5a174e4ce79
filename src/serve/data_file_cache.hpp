// The data file of a server: read again whenever it has changed, and shared by the requests that
// read it meanwhile, each keeping the version it started with.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "datafile/ini_file.hpp"
#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"

namespace orvane::serve {

class DataFileCache {
 public:
  struct Version {
    std::shared_ptr<const datafile::IniFile> file;
    files::FileStamp stamp;       // of the file read; "no file" when there was none
    files::ContentDigest digest;  // of the bytes read

    files::FileVersion AsFileVersion() const { return {stamp, digest}; }
  };

  explicit DataFileCache(std::string path) : path_(std::move(path)) {}

  // The file as it is now (a missing or unreadable file reads as one with no sections).
  Version Current();
  const std::string& Path() const { return path_; }

 private:
  const std::string path_;
  std::mutex mutex_;
  Version current_;
};

}  // namespace orvane::serve
