// The one form of BMP file this program writes: a file header, a 40-byte information header, the
// 256-entry colour table of 8-bit pictures, then the rows bottom-up, each padded to four bytes.
#include <stdexcept>

#include "imaging/bmp_file.hpp"
#include "imaging/bmp_headers.hpp"

namespace orvane::imaging {

namespace {

std::size_t PaletteBytes(const Bitmap& bitmap) {
  return bitmap.Format() == PixelFormat::Indexed8 ? 256 * bmp::kPaletteEntrySize : 0;
}

}  // namespace

std::uint64_t BmpFileSize(const Bitmap& bitmap, int factor) {
  return bmp::FileHeader::kSize + bmp::InfoHeader::kSize + PaletteBytes(bitmap) +
         EnlargedDataSize(bitmap, factor);
}

std::vector<std::uint8_t> BmpHeaders(const Bitmap& bitmap, int factor) {
  const bool palette = bitmap.Format() == PixelFormat::Indexed8;
  const bmp::Headers h = bmp::HeadersFor(
      bitmap.Width() * factor, bitmap.Height() * factor, palette ? 8 : 24, palette ? 256 : 0,
      static_cast<std::uint32_t>(EnlargedDataSize(bitmap, factor)));
  std::vector<std::uint8_t> headers;
  headers.reserve(h.file.bfOffBits);
  bmp::Append(h.file, headers);
  bmp::Append(h.info, headers);
  if (palette) {
    for (const Rgb& c : bitmap.GetPalette()) {
      headers.insert(headers.end(), {c.blue, c.green, c.red, 0});
    }
  }
  return headers;
}

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap) {
  std::vector<std::uint8_t> bytes = BmpHeaders(bitmap);
  bytes.insert(bytes.end(), bitmap.Data(), bitmap.Data() + bitmap.DataSize());
  return bytes;
}

void WriteBmp(const Bitmap& bitmap, files::PosixFile& file, const std::string& name) {
  const std::vector<std::uint8_t> headers = BmpHeaders(bitmap);
  if (!file.WriteAll(headers.data(), headers.size(), bitmap.Data(), bitmap.DataSize())) {
    throw files::FileError("Cannot write file " + name);
  }
}

}  // namespace orvane::imaging
