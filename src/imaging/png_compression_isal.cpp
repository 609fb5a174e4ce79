#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return crc32_gzip_refl(0, data, size);
}

// Incompressible data are stored: 5 bytes of block header for each 64 KiB, and the wrapper.
std::size_t DeflateRoom(std::size_t total) {
  return total + total / 8192 + 1024;
}

struct ZlibDeflater::Stream {
  isal_zstream z;
  std::uint8_t* out;
  // Written before it is read: no time spent setting it to zero first.
  std::unique_ptr<std::uint8_t[]> levelBuffer{new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]};
};

ZlibDeflater::ZlibDeflater(std::uint8_t* out, std::size_t total) : stream_(new Stream) {
  isal_zstream& z = stream_->z;
  isal_deflate_init(&z);
  z.level = 1;  // level 0 is no faster here and a quarter larger
  z.level_buf = stream_->levelBuffer.get();
  z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  z.gzip_flag = IGZIP_ZLIB;
  z.flush = NO_FLUSH;
  z.next_out = out;
  // A stream takes at most 4 GiB; the encoder refuses more before it starts.
  z.avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(DeflateRoom(total), 0xFFFFFFFFu));
  stream_->out = out;
}

ZlibDeflater::~ZlibDeflater() = default;

void ZlibDeflater::Add(const std::uint8_t* data, std::size_t size, bool last) {
  isal_zstream& z = stream_->z;
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<std::uint32_t>(size);
  z.end_of_stream = last ? 1 : 0;
  const int result = isal_deflate(&z);
  const bool whole = last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0;
  if (result != COMP_OK || !whole) throw std::runtime_error("Cannot encode PNG");
}

std::size_t ZlibDeflater::Written() const {
  return static_cast<std::size_t>(stream_->z.next_out - stream_->out);
}

}  // namespace orvane::imaging
