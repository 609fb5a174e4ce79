// What the PNG encoder asks of a compression library: the zlib stream of the filtered rows and
// the CRC of each chunk. Two libraries answer: ISA-L's igzip (orvane_png), the fastest, and zlib
// (orvane_png_zlib) for programs linked statically, as Debian ships no static ISA-L.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvane::imaging {

// The CRC-32 of PNG chunks (ISO 3309) of `size` bytes.
std::uint32_t PngCrc(const std::uint8_t* data, std::size_t size);

// The room a ZlibDeflater needs for `total` bytes, however little they compress.
std::size_t DeflateRoom(std::size_t total);

// A zlib stream at the compressor's fastest level, given its bytes a piece at a time, so that
// they need not be held whole; written into `out`, which has DeflateRoom(total) bytes for the
// `total` bytes it will be given.
class ZlibDeflater {
 public:
  ZlibDeflater(std::uint8_t* out, std::size_t total);
  ~ZlibDeflater();
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  // The next `size` bytes; `last` ends the stream. Throws std::runtime_error when the compressor
  // fails.
  void Add(const std::uint8_t* data, std::size_t size, bool last);
  // How many bytes of `out` the stream takes so far.
  std::size_t Written() const;

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace orvane::imaging
