#include "imaging/png_encoder.hpp"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "imaging/fresh_pages.hpp"
#include "imaging/png_compression.hpp"

namespace orvane::imaging {

namespace {

constexpr std::uint8_t kFilterUp = 2;

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends a chunk whose data are already at the end of `out`, from `start` on, placing its length
// and type in the eight bytes before them and its CRC after.
void CloseChunk(std::vector<std::uint8_t>& out, std::size_t start) {
  const std::size_t length = out.size() - start;
  std::uint8_t* header = out.data() + start - 8;
  for (int i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  const std::uint32_t crc = PngCrc(header + 4, length + 4);
  PutBigEndian(out, crc);
}

// Opens a chunk of `type`: room for its length, then its type. Returns where its data start.
std::size_t OpenChunk(std::vector<std::uint8_t>& out, std::string_view type) {
  out.insert(out.end(), 4, 0);
  out.insert(out.end(), type.begin(), type.end());
  return out.size();
}

// Bytes that are written before they are read: no time spent setting them to zero first.
struct Buffer {
  explicit Buffer(std::size_t n) : bytes(new std::uint8_t[n]), size(n) {}
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size;
};

// One row of `width` BGR pixels less the row above, as RGB: red and blue trade places as they are
// taken, in one pass that the compiler makes wide where the processor can shuffle bytes.
__attribute__((target_clones("avx2", "ssse3", "default"))) void FilterRgbRow(
    const std::uint8_t* __restrict row, const std::uint8_t* __restrict up,
    std::uint8_t* __restrict out, std::size_t width) {
  for (std::size_t x = 0; x < 3 * width; x += 3) {
    out[x] = static_cast<std::uint8_t>(row[x + 2] - up[x + 2]);
    out[x + 1] = static_cast<std::uint8_t>(row[x + 1] - up[x + 1]);
    out[x + 2] = static_cast<std::uint8_t>(row[x] - up[x]);
  }
}

// The rows of `picture` enlarged `factor` times as PNG filters them: a filter byte, then each byte
// less the one above it, colours in PNG's order (red, green, blue; the bitmap keeps blue, green,
// red). Made from the picture itself, so that the enlargement is never held: a difference of
// enlarged rows is the enlarged difference, and the rows repeated below it differ by nothing.
Buffer FilteredRows(const imaging::Bitmap& picture, bool indexed, int factor) {
  const std::size_t width = static_cast<std::size_t>(picture.Width());
  const std::size_t bytesPerPixel = indexed ? 1 : 3;
  const std::size_t rowBytes = width * bytesPerPixel;
  const std::size_t outRowBytes = rowBytes * static_cast<std::size_t>(factor);
  const std::uint64_t size = std::uint64_t{outRowBytes + 1} *
                             static_cast<std::uint64_t>(picture.Height()) *
                             static_cast<std::uint64_t>(factor);
  if (size > 0xFFFF0000u) throw std::runtime_error("Cannot encode PNG");
  Buffer filtered(static_cast<std::size_t>(size));
  PrepareToWrite(filtered.bytes.get(), filtered.size);
  const std::vector<std::uint8_t> zeros(rowBytes);
  std::vector<std::uint8_t> difference(factor > 1 ? rowBytes : 0);
  std::uint8_t* out = filtered.bytes.get();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    const std::uint8_t* up = y > 0 ? picture.Row(y - 1) : zeros.data();
    *out++ = kFilterUp;
    std::uint8_t* first = factor > 1 ? difference.data() : out;
    if (indexed) {
      for (std::size_t x = 0; x < width; ++x) first[x] = static_cast<std::uint8_t>(row[x] - up[x]);
    } else {
      FilterRgbRow(row, up, first, width);
    }
    if (factor == 1) {
      out += rowBytes;
      continue;
    }
    for (std::size_t x = 0; x < rowBytes; x += bytesPerPixel) {
      for (int copy = 0; copy < factor; ++copy, out += bytesPerPixel) {
        std::memcpy(out, first + x, bytesPerPixel);
      }
    }
    for (int again = 1; again < factor; ++again) {
      *out++ = kFilterUp;
      std::memset(out, 0, outRowBytes);
      out += outRowBytes;
    }
  }
  return filtered;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture, int factor) {
  const bool indexed = picture.Format() == imaging::PixelFormat::Indexed8;
  Buffer filtered = FilteredRows(picture, indexed, factor);
  Buffer deflated(DeflateRoom(filtered.size));
  const std::size_t deflatedSize =
      DeflateZlibStream(filtered.bytes.get(), filtered.size, deflated.bytes.get());
  filtered = Buffer(0);  // let go before the file is made, which is all that is left to hold

  // The file is made in a vector of its exact size: it is kept as long as the reply that holds it,
  // and a vector that grew would hold its spare room, or be copied to give it back.
  constexpr std::size_t kChunk = 12;  // length, type and CRC
  const std::size_t palette = indexed ? kChunk + 3 * picture.GetPalette().size() : 0;
  std::vector<std::uint8_t> png;
  png.reserve(8 + kChunk + 13 + palette + kChunk + deflatedSize + kChunk);
  png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  std::size_t start = OpenChunk(png, "IHDR");
  PutBigEndian(png, static_cast<std::uint32_t>(picture.Width() * factor));
  PutBigEndian(png, static_cast<std::uint32_t>(picture.Height() * factor));
  // 8 bits a sample; palette or RGB; deflate; adaptive filtering; no interlace.
  png.insert(png.end(), {8, static_cast<std::uint8_t>(indexed ? 3 : 2), 0, 0, 0});
  CloseChunk(png, start);
  if (indexed) {
    start = OpenChunk(png, "PLTE");
    for (const imaging::Rgb& c : picture.GetPalette())
      png.insert(png.end(), {c.red, c.green, c.blue});
    CloseChunk(png, start);
  }
  start = OpenChunk(png, "IDAT");
  png.insert(png.end(), deflated.bytes.get(), deflated.bytes.get() + deflatedSize);
  CloseChunk(png, start);
  start = OpenChunk(png, "IEND");
  CloseChunk(png, start);
  return png;
}

}  // namespace orvane::imaging
