#include "serve/data_file_cache.hpp"

#include <optional>

#include "files/posix_file.hpp"

namespace orvane::serve {

namespace {

// As the reader: larger files are read up to this size.
constexpr std::size_t kMaxFileSize = 256u << 20;

}  // namespace

DataFileCache::Version DataFileCache::Current() {
  const files::FileStamp now = files::FileStamp::OfPath(path_);
  const std::lock_guard lock(mutex_);
  if (current_.file && current_.stamp == now) return current_;
  std::optional<files::FileContents> read;
  if (now.exists) read = files::ReadRegularFile(path_, kMaxFileSize);
  if (read) {
    const files::ContentDigest digest = files::ContentDigest::Of(read->bytes);
    current_ = {std::make_shared<const datafile::IniFile>(
                    datafile::IniFile::FromBytes(std::move(read->bytes))),
                read->stamp, digest};
  } else {
    current_ = {std::make_shared<const datafile::IniFile>(datafile::IniFile::FromBytes("")),
                {},
                files::ContentDigest::Of("")};
  }
  return current_;
}

}  // namespace orvane::serve
