#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

// zlib's bound for one call, and room for the end of each piece besides.
std::size_t DeflateRoom(std::size_t total) {
  return compressBound(static_cast<uLong>(total)) + total / 4096 + 64;
}

struct ZlibDeflater::Stream {
  z_stream z{};
  std::uint8_t* out;
};

ZlibDeflater::ZlibDeflater(std::uint8_t* out, std::size_t total) : stream_(new Stream) {
  z_stream& z = stream_->z;
  if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("Cannot encode PNG");
  z.next_out = out;
  // A stream takes at most 4 GiB; the encoder refuses more before it starts.
  z.avail_out = static_cast<uInt>(std::min<std::size_t>(DeflateRoom(total), 0xFFFFFFFFu));
  stream_->out = out;
}

ZlibDeflater::~ZlibDeflater() {
  deflateEnd(&stream_->z);
}

void ZlibDeflater::Add(const std::uint8_t* data, std::size_t size, bool last) {
  z_stream& z = stream_->z;
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = static_cast<uInt>(size);
  const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
  const bool whole = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
  if (!whole) throw std::runtime_error("Cannot encode PNG");
}

std::size_t ZlibDeflater::Written() const {
  return static_cast<std::size_t>(stream_->z.next_out - stream_->out);
}

}  // namespace orvane::imaging
