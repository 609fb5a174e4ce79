// The headers of a BMP file, field by field as the format names them, and their little-endian
// byte form. Only the imaging code uses these; others go through bmp_file.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::imaging::bmp {

// BITMAPFILEHEADER: the 14 bytes that open every BMP file.
struct FileHeader {
  static constexpr std::size_t kSize = 14;
  static constexpr std::uint16_t kSignature = 0x4D42;  // "BM"

  std::uint16_t bfType = kSignature;
  std::uint32_t bfSize = 0;  // of the whole file, in bytes
  std::uint16_t bfReserved1 = 0;
  std::uint16_t bfReserved2 = 0;
  std::uint32_t bfOffBits = 0;  // where the pixel data starts, from the start of the file
};

// Values of biCompression.
inline constexpr std::uint32_t kBiRgb = 0;        // no compression
inline constexpr std::uint32_t kBiBitfields = 3;  // uncompressed, channels placed by bit masks

// The kinds of information header a BMP file may hold, each told by its size in bytes (biSize).
enum class InfoHeaderKind : std::uint32_t {
  Info = 40,  // BITMAPINFOHEADER
  V2 = 52,    // BITMAPV2INFOHEADER: the red, green and blue masks follow
  V3 = 56,    // BITMAPV3INFOHEADER: and an alpha mask
  V4 = 108,   // BITMAPV4HEADER: and a colour space
  V5 = 124,   // BITMAPV5HEADER: and an ICC profile
};
inline constexpr InfoHeaderKind kInfoHeaderKinds[] = {InfoHeaderKind::Info, InfoHeaderKind::V2,
                                                      InfoHeaderKind::V3, InfoHeaderKind::V4,
                                                      InfoHeaderKind::V5};
inline constexpr std::uint32_t SizeOf(InfoHeaderKind kind) {
  return static_cast<std::uint32_t>(kind);
}
inline constexpr std::uint32_t kLargestInfoHeader = SizeOf(InfoHeaderKind::V5);
// The kind of header of `size` bytes; nothing for a size no kind has.
std::optional<InfoHeaderKind> InfoHeaderKindOfSize(std::uint32_t size);
// "40, 52, 56, 108 and 124"
std::string InfoHeaderSizesText();

// BITMAPINFOHEADER, and the fields its longer kinds add that matter here: the bit masks.
struct InfoHeader {
  static constexpr std::uint32_t kSize = SizeOf(InfoHeaderKind::Info);
  static constexpr std::uint32_t kSizeWithMasks = SizeOf(InfoHeaderKind::V2);

  std::uint32_t biSize = kSize;  // of this header, in bytes
  std::int32_t biWidth = 0;      // in pixels
  std::int32_t biHeight = 0;     // in pixels; positive: rows stored bottom-up, negative: top-down
  std::uint16_t biPlanes = 1;    // always 1
  std::uint16_t biBitCount = 0;  // bits per pixel
  std::uint32_t biCompression = kBiRgb;
  std::uint32_t biSizeImage = 0;  // bytes of pixel data; may be 0 without compression
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;  // colour-table entries; 0 means 2 to the power biBitCount
  std::uint32_t biClrImportant = 0;
  // With kBiBitfields: inside a longer header, or in the 12 bytes after a 40-byte one.
  std::uint32_t redMask = 0;
  std::uint32_t greenMask = 0;
  std::uint32_t blueMask = 0;
};

// The headers of a BMP file of width x height pixels stored bottom-up without compression, with a
// colour table of `colours` entries before `imageSize` bytes of pixel data.
struct Headers {
  FileHeader file;
  InfoHeader info;
};
Headers HeadersFor(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                   std::uint32_t colours, std::uint32_t imageSize);

// One colour-table entry (RGBQUAD) is blue, green, red and a reserved byte.
inline constexpr std::size_t kPaletteEntrySize = 4;

// Appends the header's bytes; the info header without its masks (40 bytes).
void Append(const FileHeader& header, std::vector<std::uint8_t>& out);
void Append(const InfoHeader& header, std::vector<std::uint8_t>& out);

// Reads the fields from exactly FileHeader::kSize, or at least InfoHeader::kSize bytes (the masks
// only when the header holds them).
FileHeader ReadFileHeader(const std::uint8_t* bytes);
InfoHeader ReadInfoHeader(const std::uint8_t* bytes, std::size_t size);
// biSize alone, the first field of every information header: it tells how much more to read.
std::uint32_t ReadInfoHeaderSize(const std::uint8_t* bytes);
// The three masks as they follow a 40-byte header.
void ReadMasks(const std::uint8_t* bytes, InfoHeader& header);

}  // namespace orvane::imaging::bmp
