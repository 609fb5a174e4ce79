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

std::uint64_t BmpFileSize(const Bitmap& bitmap) {
  return bmp::FileHeader::kSize + bmp::InfoHeader::kSize + PaletteBytes(bitmap) + bitmap.DataSize();
}

std::vector<std::uint8_t> BmpHeaders(const Bitmap& bitmap) {
  const std::size_t paletteBytes = PaletteBytes(bitmap);
  bmp::FileHeader file;
  file.bfSize = static_cast<std::uint32_t>(BmpFileSize(bitmap));
  file.bfOffBits =
      static_cast<std::uint32_t>(bmp::FileHeader::kSize + bmp::InfoHeader::kSize + paletteBytes);
  bmp::InfoHeader info;
  info.biWidth = bitmap.Width();
  info.biHeight = bitmap.Height();  // positive: bottom-up, as the rows are kept
  info.biBitCount = bitmap.Format() == PixelFormat::Bgr24 ? 24 : 8;
  info.biSizeImage = static_cast<std::uint32_t>(bitmap.DataSize());
  info.biClrUsed = paletteBytes ? 256 : 0;

  std::vector<std::uint8_t> headers;
  headers.reserve(file.bfOffBits);
  bmp::Append(file, headers);
  bmp::Append(info, headers);
  if (paletteBytes) {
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
