#include <zlib.h>

#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

std::size_t DeflateRoom(std::size_t size) {
  return compressBound(static_cast<uLong>(size));
}

std::size_t DeflateZlibStream(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
  uLongf length = compressBound(static_cast<uLong>(size));
  if (compress2(out, &length, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("Cannot encode PNG");
  }
  return length;
}

}  // namespace orvane::imaging
