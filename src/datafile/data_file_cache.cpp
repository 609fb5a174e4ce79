#include "datafile/data_file_cache.hpp"

namespace orvane::datafile {

DataFileCache::Version DataFileCache::Current() {
  const std::lock_guard lock(mutex_);
  Version now = datafile::ReadIfChanged(path_, current_);
  if (now.file != current_.file) {
    lastRead_ = std::chrono::system_clock::now();
    ++reads_;
    current_ = std::move(now);
  }
  return current_;
}

std::chrono::system_clock::time_point DataFileCache::LastRead() const {
  const std::lock_guard lock(mutex_);
  return lastRead_;
}

std::uint64_t DataFileCache::Reads() const {
  const std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace orvane::datafile
