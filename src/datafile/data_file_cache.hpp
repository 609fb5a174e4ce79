// A data file read by many threads: read again whenever it has changed, and shared by those that
// read it meanwhile, each keeping the version it started with.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "datafile/ini_file.hpp"

namespace orvane::datafile {

class DataFileCache {
 public:
  using Version = DataFileVersion;

  explicit DataFileCache(std::string path) : path_(std::move(path)) {}

  // The file as it is now (a missing or unreadable file reads as one with no sections).
  Version Current();
  const std::string& Path() const { return path_; }
  // When it was last read anew, and how many times; the epoch and 0 before the first.
  std::chrono::system_clock::time_point LastRead() const;
  std::uint64_t Reads() const;

 private:
  const std::string path_;
  mutable std::mutex mutex_;
  Version current_;
  std::chrono::system_clock::time_point lastRead_{};
  std::uint64_t reads_ = 0;
};

}  // namespace orvane::datafile
