#include <zlib.h>

#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

void DeflateZlibStream(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  uLongf length = compressBound(static_cast<uLong>(size));
  const std::size_t start = out.size();
  out.resize(start + length);
  if (compress2(out.data() + start, &length, data, static_cast<uLong>(size), Z_BEST_SPEED) !=
      Z_OK) {
    throw std::runtime_error("Cannot encode PNG");
  }
  out.resize(start + length);
}

}  // namespace orvane::imaging
