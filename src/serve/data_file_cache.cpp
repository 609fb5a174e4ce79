/*
 * Refreshes the shared version under one lock, so concurrent callers take turns checking the file.
 */
#include "serve/data_file_cache.hpp"

namespace orvane::serve {

DataFileCache::Version DataFileCache::Current() {
  const std::lock_guard lock(mutex_);
  current_ = datafile::ReadIfChanged(path_, current_);
  return current_;
}

}  // namespace orvane::serve
