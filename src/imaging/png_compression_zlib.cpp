#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "imaging/png_compression.hpp"

namespace orvane::imaging {

std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size) {
  return static_cast<std::uint32_t>(crc32_z(0, data, size));
}

void DeflateZlibStream(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  uLongf length = compressBound(static_cast<uLong>(size));
  // Written before they are read: no time spent setting them to zero first.
  const std::unique_ptr<std::uint8_t[]> deflated(new std::uint8_t[length]);
  if (compress2(deflated.get(), &length, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("Cannot encode PNG");
  }
  out.insert(out.end(), deflated.get(), deflated.get() + length);
}

}  // namespace orvane::imaging
