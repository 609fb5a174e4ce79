// The data file of a server: read again whenever it has changed, and shared by the requests that
// read it meanwhile, each keeping the version it started with.
#pragma once

#include <mutex>
#include <string>

#include "datafile/ini_file.hpp"

namespace orvane::serve {

class DataFileCache {
 public:
  using Version = datafile::DataFileVersion;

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
