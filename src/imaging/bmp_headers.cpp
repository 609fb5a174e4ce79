/*
 * Turns BMP header structs into file bytes and back one byte at a time, so that neither struct
 * padding nor the machine's byte order reaches the file. Writing goes through Put, which appends
 * to the caller's vector; reading goes through Fields, a cursor that moves on with each call. The
 * order of calls in the append and read functions is therefore the file layout itself, and both
 * sides must change together. Field values are not checked here, and the readers trust the caller
 * to supply enough bytes.
 */
#include "imaging/bmp_headers.hpp"

#include <iterator>

namespace orvane::imaging::bmp {

namespace {

// Lowest byte first: 0x4D42 in 2 bytes comes out as 0x42, 0x4D, the letters "BM".
void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Little-endian fields one after another.
class Fields {
 public:
  explicit Fields(const std::uint8_t* at) : at_(at) {}
  std::uint16_t U16() {
    const auto v = static_cast<std::uint16_t>(at_[0] | (at_[1] << 8));
    at_ += 2;
    return v;
  }
  std::uint32_t U32() {
    // The low half is read in its own statement because each U16 call moves the cursor; within one
    // expression the order of the two calls would be unspecified.
    const std::uint32_t low = U16();
    return low | (std::uint32_t{U16()} << 16);
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

 private:
  const std::uint8_t* at_;
};

}  // namespace

void Append(const FileHeader& h, std::vector<std::uint8_t>& out) {
  Put(out, h.bfType, 2);
  Put(out, h.bfSize, 4);
  Put(out, h.bfReserved1, 2);
  Put(out, h.bfReserved2, 2);
  Put(out, h.bfOffBits, 4);
}

void Append(const InfoHeader& h, std::vector<std::uint8_t>& out) {
  Put(out, h.biSize, 4);
  // The cast keeps the bit pattern of a negative value, which I32 turns back on reading.
  Put(out, static_cast<std::uint32_t>(h.biWidth), 4);
  Put(out, static_cast<std::uint32_t>(h.biHeight), 4);
  Put(out, h.biPlanes, 2);
  Put(out, h.biBitCount, 2);
  Put(out, h.biCompression, 4);
  Put(out, h.biSizeImage, 4);
  Put(out, static_cast<std::uint32_t>(h.biXPelsPerMeter), 4);
  Put(out, static_cast<std::uint32_t>(h.biYPelsPerMeter), 4);
  Put(out, h.biClrUsed, 4);
  Put(out, h.biClrImportant, 4);
}

FileHeader ReadFileHeader(const std::uint8_t* bytes) {
  Fields f(bytes);
  FileHeader h;
  h.bfType = f.U16();
  h.bfSize = f.U32();
  h.bfReserved1 = f.U16();
  h.bfReserved2 = f.U16();
  h.bfOffBits = f.U32();
  return h;
}

InfoHeader ReadInfoHeader(const std::uint8_t* bytes, std::size_t size) {
  Fields f(bytes);
  InfoHeader h;
  h.biSize = f.U32();
  h.biWidth = f.I32();
  h.biHeight = f.I32();
  h.biPlanes = f.U16();
  h.biBitCount = f.U16();
  h.biCompression = f.U32();
  h.biSizeImage = f.U32();
  h.biXPelsPerMeter = f.I32();
  h.biYPelsPerMeter = f.I32();
  h.biClrUsed = f.U32();
  h.biClrImportant = f.U32();
  // A shorter header leaves the masks at 0, and the 12 bytes after it are not touched.
  if (size >= InfoHeader::kSizeWithMasks) ReadMasks(bytes + InfoHeader::kSize, h);
  return h;
}

std::uint32_t ReadInfoHeaderSize(const std::uint8_t* bytes) {
  return Fields(bytes).U32();
}

void ReadMasks(const std::uint8_t* bytes, InfoHeader& h) {
  Fields f(bytes);
  h.redMask = f.U32();
  h.greenMask = f.U32();
  h.blueMask = f.U32();
}

Headers HeadersFor(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                   std::uint32_t colours, std::uint32_t imageSize) {
  Headers h;
  // With 256 colours the pixels start at 14 + 40 + 256 * 4 = 1078; with none, at 54.
  h.file.bfOffBits = static_cast<std::uint32_t>(FileHeader::kSize + InfoHeader::kSize +
                                                colours * kPaletteEntrySize);
  h.file.bfSize = h.file.bfOffBits + imageSize;
  h.info.biWidth = width;
  h.info.biHeight = height;  // positive: bottom-up
  h.info.biBitCount = bitCount;
  h.info.biSizeImage = imageSize;
  h.info.biClrUsed = colours;
  return h;
}

std::optional<InfoHeaderKind> InfoHeaderKindOfSize(std::uint32_t size) {
  for (const InfoHeaderKind kind : kInfoHeaderKinds) {
    if (SizeOf(kind) == size) return kind;
  }
  return std::nullopt;
}

std::string InfoHeaderSizesText() {
  std::string text;
  const std::size_t count = std::size(kInfoHeaderKinds);
  for (std::size_t i = 0; i < count; ++i) {
    // No separator goes before the first size, and " and " goes before the last.
    if (i > 0) text += i + 1 == count ? " and " : ", ";
    text += std::to_string(SizeOf(kInfoHeaderKinds[i]));
  }
  return text;
}

}  // namespace orvane::imaging::bmp
