#include "imaging/png_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>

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
[[gnu::always_inline]] inline void FilterRgbRowOf(const std::uint8_t* __restrict row,
                                                  const std::uint8_t* __restrict up,
                                                  std::uint8_t* __restrict out, std::size_t width) {
  for (std::size_t x = 0; x < 3 * width; x += 3) {
    out[x] = static_cast<std::uint8_t>(row[x + 2] - up[x + 2]);
    out[x + 1] = static_cast<std::uint8_t>(row[x + 1] - up[x + 1]);
    out[x + 2] = static_cast<std::uint8_t>(row[x] - up[x]);
  }
}

using FilterRgbRow = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::size_t);

void FilterRgbRowPlain(const std::uint8_t* row, const std::uint8_t* up, std::uint8_t* out,
                       std::size_t width) {
  FilterRgbRowOf(row, up, out, width);
}

// Chosen here rather than by the loader (target_clones), whose resolvers run before a sanitizer's
// runtime is set up.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void FilterRgbRowAvx2(const std::uint8_t* row, const std::uint8_t* up,
                                              std::uint8_t* out, std::size_t width) {
  FilterRgbRowOf(row, up, out, width);
}

[[gnu::target("ssse3")]] void FilterRgbRowSsse3(const std::uint8_t* row, const std::uint8_t* up,
                                                std::uint8_t* out, std::size_t width) {
  FilterRgbRowOf(row, up, out, width);
}

FilterRgbRow FastestFilterRgbRow() {
  if (__builtin_cpu_supports("avx2")) return FilterRgbRowAvx2;
  if (__builtin_cpu_supports("ssse3")) return FilterRgbRowSsse3;
  return FilterRgbRowPlain;
}
#else
FilterRgbRow FastestFilterRgbRow() {
  return FilterRgbRowPlain;
}
#endif

// The rows of `picture` enlarged `factor` times as PNG filters them, a few at a time: each a filter
// byte, then each byte less the one above it, colours in PNG's order (red, green, blue; the bitmap
// keeps blue, green, red). Neither the enlargement nor its filtered rows are ever held whole: a
// difference of enlarged rows is the enlarged difference, and the rows repeated below it differ by
// nothing.
class FilteredRows {
 public:
  FilteredRows(const imaging::Bitmap& picture, int factor)
      : picture_(picture),
        factor_(static_cast<std::size_t>(factor)),
        bytesPerPixel_(picture.Format() == imaging::PixelFormat::Indexed8 ? 1 : 3),
        rowBytes_(static_cast<std::size_t>(picture.Width()) * bytesPerPixel_),
        lineBytes_(rowBytes_ * factor_ + 1),
        zeros_(rowBytes_),
        difference_(factor > 1 ? rowBytes_ : 0),
        filterRgbRow_(FastestFilterRgbRow()) {}

  // All the bytes it makes.
  std::uint64_t Total() const {
    return std::uint64_t{lineBytes_} * static_cast<std::uint64_t>(picture_.Height()) * factor_;
  }
  // The room the lines of one row of the picture take.
  std::size_t RowRoom() const { return lineBytes_ * factor_; }

  // The lines of row `y` of the picture into `out`, which has RowRoom() bytes.
  void Write(int y, std::uint8_t* out) {
    const std::uint8_t* row = picture_.Row(y);
    const std::uint8_t* up = y > 0 ? picture_.Row(y - 1) : zeros_.data();
    *out++ = kFilterUp;
    std::uint8_t* first = factor_ > 1 ? difference_.data() : out;
    if (bytesPerPixel_ == 1) {
      for (std::size_t x = 0; x < rowBytes_; ++x)
        first[x] = static_cast<std::uint8_t>(row[x] - up[x]);
    } else {
      filterRgbRow_(row, up, first, rowBytes_ / 3);
    }
    if (factor_ == 1) return;
    for (std::size_t x = 0; x < rowBytes_; x += bytesPerPixel_) {
      for (std::size_t copy = 0; copy < factor_; ++copy, out += bytesPerPixel_) {
        std::memcpy(out, first + x, bytesPerPixel_);
      }
    }
    for (std::size_t again = 1; again < factor_; ++again) {
      *out++ = kFilterUp;
      std::memset(out, 0, lineBytes_ - 1);
      out += lineBytes_ - 1;
    }
  }

 private:
  const imaging::Bitmap& picture_;
  const std::size_t factor_, bytesPerPixel_, rowBytes_, lineBytes_;
  const std::vector<std::uint8_t> zeros_;
  std::vector<std::uint8_t> difference_;
  const FilterRgbRow filterRgbRow_;
};

// The zlib stream of the filtered rows into `out`, which has DeflateRoom(rows.Total()) bytes;
// how many bytes it takes. The rows are made into a piece small enough to stay in the processor's
// cache while the compressor reads it.
std::size_t Deflated(FilteredRows& rows, int height, std::uint8_t* out) {
  constexpr std::size_t kPiece = 64 << 10;
  const std::size_t rowsAPiece = std::max<std::size_t>(1, kPiece / rows.RowRoom());
  Buffer piece(rowsAPiece * rows.RowRoom());
  ZlibDeflater deflater(out, static_cast<std::size_t>(rows.Total()));
  std::size_t filled = 0;
  for (int y = 0; y < height; ++y) {
    rows.Write(y, piece.bytes.get() + filled);
    filled += rows.RowRoom();
    const bool last = y + 1 == height;
    if (last || filled == piece.size) {
      deflater.Add(piece.bytes.get(), filled, last);
      filled = 0;
    }
  }
  if (height == 0) deflater.Add(nullptr, 0, true);
  return deflater.Written();
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture, int factor) {
  const bool indexed = picture.Format() == imaging::PixelFormat::Indexed8;
  if (factor < 1) throw std::runtime_error("Cannot encode PNG");
  FilteredRows rows(picture, factor);
  if (rows.Total() > 0xFFFF0000u) throw std::runtime_error("Cannot encode PNG");
  // Only as much of the room as the stream takes is ever written, and so given pages.
  Buffer deflated(DeflateRoom(static_cast<std::size_t>(rows.Total())));
  const std::size_t deflatedSize = Deflated(rows, picture.Height(), deflated.bytes.get());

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
