#include "imaging/jpeg_size.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "files/posix_file.hpp"

namespace orvane::imaging {

namespace {

// The file's first bytes, read only as far as the header is looked at: the frame header is
// seldom past the first few KiB, and reading 256 KiB for every request cost a server 4 % of it.
class HeaderBytes {
 public:
  explicit HeaderBytes(files::PosixFile file) : file_(std::move(file)) {}

  // Whether the bytes up to `end` are there (read now where they are not yet).
  bool Has(std::size_t end) {
    while (bytes_.size() < end && !ended_) {
      const std::size_t have = bytes_.size();
      const std::size_t want = std::min(kMaxBytes, std::max(end, have + kStep));
      if (want <= have) break;
      bytes_.resize(want);
      const ssize_t n = ::read(file_.Descriptor(), bytes_.data() + have, want - have);
      bytes_.resize(have + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      ended_ = n <= 0;
    }
    return bytes_.size() >= end;
  }
  std::uint8_t operator[](std::size_t at) const { return bytes_[at]; }

 private:
  // Headers with large metadata (EXIF thumbnails, ICC profiles) come before the frame header.
  static constexpr std::size_t kMaxBytes = 256 * 1024;
  static constexpr std::size_t kStep = 4096;
  files::PosixFile file_;
  bool ended_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::optional<PictureSize> JpegSize(const std::string& path) {
  // A FIFO or a device among the pictures would hold the thread here for good.
  files::PosixFile file = files::PosixFile::OpenRegular(path);
  if (!file.IsOpen()) return std::nullopt;
  HeaderBytes bytes(std::move(file));
  if (!bytes.Has(4) || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  std::size_t at = 2;
  while (bytes.Has(at + 4)) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a length
      at += 2;
      continue;
    }
    const std::size_t length = std::size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!bytes.Has(at + 9) || length < 7) return std::nullopt;
      const int height = bytes[at + 5] << 8 | bytes[at + 6];
      const int width = bytes[at + 7] << 8 | bytes[at + 8];
      if (width == 0 || height == 0) return std::nullopt;
      return PictureSize{width, height};
    }
    if (marker == 0xDA || marker == 0xD9 || length < 2) return std::nullopt;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace orvane::imaging
