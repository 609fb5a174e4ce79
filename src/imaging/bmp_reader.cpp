// Loading BMP files: the headers, then the colour table, then the pixels, each stage refusing
// what it cannot read with its reason.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bmp_file.hpp"
#include "imaging/bmp_headers.hpp"
#include "imaging/limits.hpp"

namespace orvane::imaging {

namespace {

using bmp::FileHeader;
using bmp::InfoHeader;

// Keeps a reference, so the file must outlive the source. The size is taken once, at construction.
class FileSource : public ByteSource {
 public:
  explicit FileSource(const files::PosixFile& file) : file_(file), size_(file.Size()) {}
  // A negative size counts as 0, which makes ReadPixels refuse the file, since its pixel offset is
  // by then known to lie beyond the headers.
  std::uint64_t Size() const override { return size_ < 0 ? 0 : static_cast<std::uint64_t>(size_); }
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size) const override {
    return file_.ReadAt(offset, data, size);
  }

 private:
  const files::PosixFile& file_;
  std::int64_t size_;
};

// Never returns: the checks below carry on as if the refused case could not occur.
void Refuse(std::string reason) {
  throw InvalidBitmapError(std::move(reason));
}

// `part` completes the reason, as in "the file ends inside its colour table".
void Read(const ByteSource& source, std::uint64_t offset, void* data, std::size_t size,
          const char* part) {
  if (!source.ReadAt(offset, data, size)) Refuse(std::string("the file ends inside its ") + part);
}

// What the headers say about the rest of the file.
struct Layout {
  FileHeader file;
  InfoHeader info;
  std::int32_t width = 0, height = 0;
  bool topDown = false;
  std::uint64_t tableOffset = 0;  // just after the headers and any masks
  std::uint64_t fileStride = 0;   // bytes of one row in the file
};

// The size field is read and checked against the known kinds before the whole information header
// is, because the buffer holds only 14 + 124 bytes. The later stages rely on the ranges
// established here.
Layout ReadHeaders(const ByteSource& source) {
  Layout l;
  std::array<std::uint8_t, FileHeader::kSize + bmp::kLargestInfoHeader> bytes{};
  Read(source, 0, bytes.data(), FileHeader::kSize, "file header");
  l.file = bmp::ReadFileHeader(bytes.data());
  if (l.file.bfType != FileHeader::kSignature) Refuse("it does not start with \"BM\"");
  Read(source, FileHeader::kSize, &bytes[FileHeader::kSize], 4, "information header");
  const std::uint32_t infoSize = bmp::ReadInfoHeaderSize(&bytes[FileHeader::kSize]);
  if (!bmp::InfoHeaderKindOfSize(infoSize)) {
    Refuse("an information header of " + std::to_string(infoSize) + " bytes is none of " +
           bmp::InfoHeaderSizesText());
  }
  // Starts again at the size field, so that the parser sees the header from its first byte.
  Read(source, FileHeader::kSize, &bytes[FileHeader::kSize], infoSize, "information header");
  l.info = bmp::ReadInfoHeader(&bytes[FileHeader::kSize], infoSize);
  const InfoHeader& info = l.info;

  if (info.biPlanes != 1) Refuse(std::to_string(info.biPlanes) + " planes, not 1");
  if (info.biBitCount != 8 && info.biBitCount != 24 && info.biBitCount != 32) {
    Refuse(std::to_string(info.biBitCount) + " bits per pixel, not 8, 24 or 32");
  }
  if (info.biWidth <= 0) Refuse("a width of " + std::to_string(info.biWidth));
  // INT32_MIN has no positive counterpart in 32 bits, so negating it below would overflow.
  if (info.biHeight == 0 || info.biHeight == INT32_MIN) {
    Refuse("a height of " + std::to_string(info.biHeight));
  }
  l.width = info.biWidth;
  l.topDown = info.biHeight < 0;
  l.height = l.topDown ? -info.biHeight : info.biHeight;
  // The product is taken in 64 bits, where two positive 32-bit values cannot overflow.
  if (static_cast<std::int64_t>(l.width) * l.height > kMaxPicturePixels) {
    Refuse(std::to_string(l.width) + " x " + std::to_string(l.height) +
           " pixels, over the picture limit");
  }
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 words, so 16 bytes, of which 15 hold pixels.
  l.fileStride = ((static_cast<std::uint64_t>(l.width) * info.biBitCount + 31) / 32) * 4;

  l.tableOffset = FileHeader::kSize + infoSize;
  if (info.biCompression == bmp::kBiBitfields) {
    if (info.biBitCount != 32) {
      Refuse("bit fields with " + std::to_string(info.biBitCount) + " bits");
    }
    // Longer headers had their masks read along with them. After a 40-byte one they sit in
    // between, moving the earliest place for the table or pixels from 54 to 66.
    if (infoSize == InfoHeader::kSize) {
      std::array<std::uint8_t, 12> masks{};
      Read(source, l.tableOffset, masks.data(), masks.size(), "bit fields");
      bmp::ReadMasks(masks.data(), l.info);
      l.tableOffset += masks.size();
    }
    // Only the plain layout of 32-bit pixels: blue, green, red, then one unused byte.
    if (l.info.redMask != 0x00FF0000u || l.info.greenMask != 0x0000FF00u ||
        l.info.blueMask != 0x000000FFu) {
      Refuse("bit fields other than 8 bits each of blue, green and red");
    }
  } else if (info.biCompression != bmp::kBiRgb) {
    Refuse("compression " + std::to_string(info.biCompression) + ", neither none nor bit fields");
  }
  return l;
}

// Has to run before ReadPixels, because the format set here decides the bitmap's bytes per pixel.
// For 24 and 32 bits the bitmap keeps its initial format, and anything between the headers and the
// pixels is skipped unread.
void ReadPalette(const ByteSource& source, const Layout& l, Bitmap& bitmap) {
  if (l.info.biBitCount != 8) {
    if (l.tableOffset > l.file.bfOffBits) Refuse("the headers run into the pixel data");
    return;
  }
  const std::uint64_t entries = l.info.biClrUsed == 0 ? 256 : l.info.biClrUsed;
  // This bound also keeps the read and the loop below inside the 256-entry arrays.
  if (entries > 256) Refuse("a colour table of " + std::to_string(entries) + " entries");
  if (l.tableOffset + bmp::kPaletteEntrySize * entries > l.file.bfOffBits) {
    Refuse("the colour table runs into the pixel data");
  }
  std::array<std::uint8_t, 256 * bmp::kPaletteEntrySize> table{};
  Read(source, l.tableOffset, table.data(),
       static_cast<std::size_t>(bmp::kPaletteEntrySize * entries), "colour table");
  Palette palette{};  // entries the file leaves out stay black
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* quad = &table[bmp::kPaletteEntrySize * i];
    // The file stores blue, green, red; the palette entry takes red first, and the fourth byte is
    // dropped.
    palette[i] = {quad[2], quad[1], quad[0]};
  }
  bitmap.SetFormat(PixelFormat::Indexed8);
  bitmap.SetPalette(palette);
}

// Both size checks come before the bitmap is sized, so a short file claiming a huge picture is
// refused without allocating for it. The first one also keeps `fileSize - offset` from wrapping
// below zero.
void ReadPixels(const ByteSource& source, const Layout& l, Bitmap& bitmap) {
  const std::uint64_t offset = l.file.bfOffBits;
  const std::uint64_t fileSize = source.Size();
  if (offset > fileSize) Refuse("the pixel data starts past the end of the file");
  if (l.fileStride * static_cast<std::uint64_t>(l.height) > fileSize - offset) {
    Refuse("the pixel data ends past the end of the file");
  }
  bitmap.SetSizeForOverwrite(l.width, l.height);

  if (l.info.biBitCount == 32) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(l.fileStride));
    for (std::int32_t i = 0; i < l.height; ++i) {
      Read(source, offset + l.fileStride * i, line.data(), line.size(), "pixel data");
      // File row 0 of a bottom-up picture is its lowest: with a height of 3, file rows 0, 1, 2 go
      // to bitmap rows 2, 1, 0.
      std::uint8_t* out = bitmap.Row(l.topDown ? i : l.height - 1 - i);
      // Copies blue, green and red and leaves out the fourth byte, so 4 bytes in the file become 3
      // in the bitmap.
      for (std::int32_t x = 0; x < l.width; ++x) std::memcpy(out + 3 * x, &line[4 * x], 3);
    }
  } else if (!l.topDown) {
    // Rows in the file's order and padding are the bitmap's own: one read.
    Read(source, offset, bitmap.Data(), bitmap.DataSize(), "pixel data");
  } else {
    // Top-down rows run opposite to the bitmap's storage order, so each is read to its own place.
    for (std::int32_t y = 0; y < l.height; ++y) {
      Read(source, offset + l.fileStride * y, bitmap.Row(y), bitmap.Stride(), "pixel data");
    }
  }

  // Padding is written as zeros whatever the file held.
  const std::size_t used = static_cast<std::size_t>(l.width) * bitmap.BytesPerPixel();
  // With 5 pixels of 3 bytes and a stride of 16, `used` is 15 and one byte per row is cleared.
  for (std::int32_t y = 0; y < l.height; ++y) {
    std::memset(bitmap.Row(y) + used, 0, bitmap.Stride() - used);
  }
}

}  // namespace

bool MemorySource::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  // Compares by subtraction, since `offset + size` could wrap round. With 10 bytes held, offset 8
  // and size 3, 3 is more than the 2 left and the read fails without touching `data`.
  if (offset > size_ || size > size_ - offset) return false;
  // An empty source may have a null pointer, which memcpy does not allow even for zero bytes.
  if (size > 0) std::memcpy(data, data_ + offset, size);
  return true;
}

// Each stage depends on the checks of the one before. The bitmap is local until the end, so a
// refusal at any stage leaves the caller with no half-filled picture.
Bitmap ReadBmp(const ByteSource& source) {
  const Layout layout = ReadHeaders(source);
  Bitmap bitmap;
  ReadPalette(source, layout, bitmap);
  ReadPixels(source, layout, bitmap);
  return bitmap;
}

Bitmap LoadBmpFile(const std::string& path) {
  const files::PosixFile file = files::PosixFile::OpenForReading(path);
  if (!file.IsOpen()) throw files::FileError("Cannot open file " + path);
  // The temporary source lasts until ReadBmp returns, and `file` outlives it; the bitmap returned
  // holds its own pixels.
  return ReadBmp(FileSource(file));
}

}  // namespace orvane::imaging
