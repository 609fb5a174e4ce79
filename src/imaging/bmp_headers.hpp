// The headers of a BMP file, field by field as the format names them, and their little-endian
// byte form. Only the imaging code uses these; others go through bmp_file.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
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

// BITMAPINFOHEADER (40 bytes), and the fields its longer versions add that matter here: the bit
// masks of BITMAPV2INFOHEADER (52 bytes) and later (56, V4 108, V5 124).
struct InfoHeader {
  static constexpr std::uint32_t kSize = 40;
  static constexpr std::uint32_t kSizeWithMasks = 52;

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
