// Decoded pictures kept by path and version of their file, so that each version of a JPEG is
// decoded once however many uniforms use it. Shared by the threads of a server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "compose/lru_cache.hpp"
#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"
#include "imaging/bitmap.hpp"
#include "imaging/jpeg_decoder.hpp"

namespace orvane::compose {

class PictureCache {
 public:
  struct Picture {
    std::shared_ptr<const imaging::Bitmap> bitmap;
    files::FileStamp stamp;       // of the file it was decoded from
    files::ContentDigest digest;  // of the bytes it was decoded from
  };

  // Keeps at most `budgetBytes` of pixels; beyond, the least recently used go first.
  explicit PictureCache(std::size_t budgetBytes);
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The picture of the JPEG file at `path` as the file is now. `name` stands for it in messages.
  // Throws like the converter: "Cannot open file <name>", a JpegError, "Picture <name> is too
  // large (...)" or "... has more than 1000 scans".
  Picture Get(const std::string& name, const std::string& path);

  std::size_t BytesHeld() const;
  // Lookups answered from what it keeps, and those that decoded.
  CacheTally Tally() const;

 private:
  struct SizeOfPicture {
    std::size_t operator()(const std::string&, const Picture& picture) const {
      return picture.bitmap->DataSize() + sizeof(imaging::Bitmap);
    }
  };

  Picture Decode(const std::string& name, const std::string& path);

  mutable std::mutex mutex_;
  LruCache<std::string, Picture, SizeOfPicture> kept_;  // by path
  std::uint64_t hits_ = 0, misses_ = 0;
  // Decoders are not shared between threads; each decode takes one of these.
  std::vector<std::unique_ptr<imaging::JpegDecoder>> idleDecoders_;
};

}  // namespace orvane::compose
