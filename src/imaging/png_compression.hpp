// What the PNG encoder asks of a compression library: the zlib stream of the filtered rows and
// the CRC of each chunk. Two libraries answer: ISA-L's igzip (orvane_png), the fastest, and zlib
// (orvane_png_zlib) for programs linked statically, as Debian ships no static ISA-L.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane::imaging {

// The CRC-32 of PNG chunks (ISO 3309) of `size` bytes.
std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size);

// The room DeflateZlibStream needs for `size` bytes, however little they compress.
std::size_t DeflateRoom(std::size_t size);

// Deflates `size` bytes at its fastest level in a zlib wrapper into `out`, which has
// DeflateRoom(size) bytes; how many it wrote. Throws std::runtime_error when the compressor fails.
std::size_t DeflateZlibStream(const std::uint8_t* data, std::size_t size, std::uint8_t* out);

}  // namespace orvane::imaging
