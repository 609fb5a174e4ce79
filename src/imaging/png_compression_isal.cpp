#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <memory>
#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return crc32_gzip_refl(0, data, size);
}

// Incompressible data are stored: 5 bytes of block header for each 64 KiB, and the wrapper.
std::size_t DeflateRoom(std::size_t size) {
  return size + size / 8192 + 1024;
}

std::size_t DeflateZlibStream(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.level = 1;  // level 0 is no faster here and a quarter larger
  // Written before they are read: no time spent setting them to zero first.
  const std::unique_ptr<std::uint8_t[]> levelBuffer(new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]);
  stream.level_buf = levelBuffer.get();
  stream.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  stream.gzip_flag = IGZIP_ZLIB;
  stream.end_of_stream = 1;
  stream.flush = NO_FLUSH;
  stream.next_in = const_cast<std::uint8_t*>(data);
  stream.avail_in = static_cast<std::uint32_t>(size);
  stream.next_out = out;
  stream.avail_out = static_cast<std::uint32_t>(DeflateRoom(size));
  if (isal_deflate_stateless(&stream) != COMP_OK) throw std::runtime_error("Cannot encode PNG");
  return static_cast<std::size_t>(stream.next_out - out);
}

}  // namespace orvane::imaging
