/*
 * Keeps a picture as one block of padded rows and resizes, converts, draws and enlarges it. Both
 * ways of setting a size go through Resize, which leaves the bytes unset, and then fill what their
 * caller will not. Draw clips first, then picks one of four row loops by the two pixel formats and
 * palettes. Enlarging is done by ReadEnlarged, which can start and stop at any byte; Enlarged
 * simply asks it for everything at once.
 */
#include "imaging/bitmap.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "imaging/fresh_pages.hpp"
#include "imaging/limits.hpp"

namespace orvane::imaging {

Bitmap::Bitmap(const Bitmap& other)
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      stride_(other.stride_),
      palette_(other.palette_) {
  // The allocator leaves new bytes unset, so they are written only once, by the memcpy below.
  pixels_.resize(other.pixels_.size());
  PrepareToWrite(pixels_.data(), pixels_.size());
  if (!pixels_.empty()) std::memcpy(pixels_.data(), other.pixels_.data(), pixels_.size());
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  // The copy is made in full before anything here changes, so a failed allocation leaves this
  // bitmap as it was.
  if (this != &other) *this = Bitmap(other);
  return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_),
      stride_(std::exchange(other.stride_, 0)),
      palette_(other.palette_),
      pixels_(std::move(other.pixels_)) {
  // Keeps DataSize() at 0, in step with the zeroed width, height and stride.
  other.pixels_.clear();
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    format_ = other.format_;
    stride_ = std::exchange(other.stride_, 0);
    palette_ = other.palette_;
    pixels_ = std::move(other.pixels_);
    other.pixels_.clear();
  }
  return *this;
}

std::size_t Bitmap::StrideFor(int width, PixelFormat format) {
  const std::size_t bytes =
      static_cast<std::size_t>(width) * (format == PixelFormat::Bgr24 ? 3 : 1);
  // Rounds up to a multiple of four: 5 pixels of 24 bits take 15 bytes, and (15 + 3) with the two
  // low bits cleared is 16.
  return (bytes + 3) & ~std::size_t{3};
}

void Bitmap::SetFormat(PixelFormat format) {
  if (format == format_) return;
  format_ = format;
  width_ = height_ = 0;
  stride_ = 0;
  pixels_.clear();
  // A change to Bgr24 keeps the old palette, which PixelAt does not consult in that format.
  if (format == PixelFormat::Indexed8) palette_ = HalftonePalette();
}

void Bitmap::Resize(int width, int height) {
  // Multiplied in 64 bits, where two ints cannot overflow, and checked before any member changes,
  // so a throw leaves the bitmap intact.
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height > kMaxPicturePixels) {
    throw std::length_error("Bitmap size out of range");
  }
  const std::size_t stride = StrideFor(width, format_);
  const std::uint8_t* before = pixels_.data();
  const std::size_t had = pixels_.size();
  pixels_.resize(stride * static_cast<std::size_t>(height));
  // Only a moved or grown buffer is prepared; a picture of the same or a smaller size that stays
  // in place reuses its bytes.
  if (pixels_.data() != before || pixels_.size() > had)
    PrepareToWrite(pixels_.data(), pixels_.size());
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void Bitmap::SetSize(int width, int height) {
  Resize(width, height);
  std::fill(pixels_.begin(), pixels_.end(), 0);
}

void Bitmap::SetSizeForOverwrite(int width, int height) {
  Resize(width, height);
  const std::size_t used = static_cast<std::size_t>(width) * BytesPerPixel();
  // Four 24-bit pixels fill 12 bytes exactly and need no padding; five use 15 of 16, so one byte a
  // row is cleared.
  if (used == stride_) return;
  for (int y = 0; y < height; ++y) std::memset(Row(y) + used, 0, stride_ - used);
}

// Coordinates are not checked: x and y must lie inside the picture.
Rgb Bitmap::PixelAt(int x, int y) const {
  const std::uint8_t* row = Row(y);
  if (format_ == PixelFormat::Indexed8) return palette_[row[x]];
  const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
  return {p[2], p[1], p[0]};
}

void Bitmap::Draw(std::int64_t x, std::int64_t y, const Bitmap& source) {
  const std::int64_t sw = source.width_, sh = source.height_;
  // Compared before any sum so that no coordinate can overflow.
  if (x >= width_ || y >= height_ || x <= -sw || y <= -sh) return;
  // The visible part in this bitmap's coordinates. A source 5 wide drawn at x = -2 onto a width of
  // 10 gives left 0, right 3, count 3 and sx 2: its first two columns are cut off.
  const std::int64_t left = std::max<std::int64_t>(x, 0);
  const std::int64_t top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(x + sw, width_);
  const std::int64_t bottom = std::min<std::int64_t>(y + sh, height_);
  const auto count = static_cast<std::size_t>(right - left);
  const auto sx = static_cast<std::size_t>(left - x);

  // Translates the 256 possible indices once, so that the pixel loop is a table lookup and not a
  // palette search.
  std::array<std::uint8_t, 256> indexMap{};
  const bool samePalette = source.palette_ == palette_;
  if (format_ == PixelFormat::Indexed8 && source.format_ == PixelFormat::Indexed8 && !samePalette) {
    for (std::size_t i = 0; i < 256; ++i) indexMap[i] = NearestIndex(palette_, source.palette_[i]);
  }
  // Only for colour pictures drawn onto palette ones; on the heap, as an empty std::optional of
  // it still cost a 32 KiB memset on every drawing.
  std::unique_ptr<NearestColours> nearest;
  if (format_ == PixelFormat::Indexed8 && source.format_ == PixelFormat::Bgr24) {
    nearest = std::make_unique<NearestColours>(palette_);
  }

  for (std::int64_t ty = top; ty < bottom; ++ty) {
    const std::uint8_t* from = source.Row(static_cast<int>(ty - y));
    std::uint8_t* to = Row(static_cast<int>(ty));
    // Rows of the same meaning are copied whole. Palettes matter only between indexed pictures,
    // where equal indices may stand for different colours.
    if (format_ == source.format_ && (format_ == PixelFormat::Bgr24 || samePalette)) {
      const int bpp = BytesPerPixel();
      std::memcpy(to + static_cast<std::size_t>(left) * bpp, from + sx * bpp, count * bpp);
    } else if (format_ == PixelFormat::Indexed8 && source.format_ == PixelFormat::Indexed8) {
      for (std::size_t i = 0; i < count; ++i) to[left + i] = indexMap[from[sx + i]];
    } else if (format_ == PixelFormat::Bgr24) {
      std::uint8_t* out = to + 3 * static_cast<std::size_t>(left);
      for (std::size_t i = 0; i < count; ++i, out += 3) {
        const Rgb c = source.palette_[from[sx + i]];
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
      }
    } else {
      const std::uint8_t* in = from + 3 * sx;
      for (std::size_t i = 0; i < count; ++i, in += 3) {
        // This branch is reached only with an indexed target and a 24-bit source, the very case in
        // which `nearest` was made.
        to[left + i] = (*nearest)({in[2], in[1], in[0]});
      }
    }
  }
}

namespace {

// A row of the enlargement: each pixel of `from` `factor` times, then the padding to `stride`.
void EnlargeRow(const std::uint8_t* from, int width, int bytesPerPixel, int factor,
                std::uint8_t* to, std::size_t stride) {
  std::uint8_t* at = to;
  const auto bpp = static_cast<std::size_t>(bytesPerPixel);
  for (int x = 0; x < width; ++x, from += bpp) {
    for (int copy = 0; copy < factor; ++copy, at += bpp) std::memcpy(at, from, bpp);
  }
  // `at` now stands just past the last pixel, so what is left of the stride is the padding.
  std::memset(at, 0, stride - static_cast<std::size_t>(at - to));
}

}  // namespace

Bitmap Enlarged(const Bitmap& source, int factor) {
  Bitmap big;
  big.SetFormat(source.Format());
  big.SetPalette(source.GetPalette());
  big.SetSizeForOverwrite(source.Width() * factor, source.Height() * factor);
  std::vector<std::uint8_t> row;
  // Starting at byte 0 and ending on a row's end, this call makes whole rows only and never needs
  // `row`.
  ReadEnlarged(source, factor, 0, big.Data(), big.DataSize(), row);
  return big;
}

std::size_t EnlargedDataSize(const Bitmap& source, int factor) {
  return Bitmap::StrideFor(source.Width() * factor, source.Format()) *
         static_cast<std::size_t>(source.Height()) * static_cast<std::size_t>(factor);
}

std::size_t ReadEnlarged(const Bitmap& source, int factor, std::size_t at, std::uint8_t* out,
                         std::size_t max, std::vector<std::uint8_t>& row) {
  const std::size_t stride = Bitmap::StrideFor(source.Width() * factor, source.Format());
  const std::size_t total = EnlargedDataSize(source, factor);
  std::size_t written = 0;
  // An empty source has a total of 0, so the divisions by a zero stride below are not reached.
  while (written < max && at < total) {
    // A source 1 pixel wide in 24 bits enlarged 3 times has a stride of 12: byte 30 is then offset
    // 6 of big row 2, which comes from kept row 2 / 3 = 0.
    const std::size_t bigRow = at / stride, offset = at % stride;
    const auto copies = static_cast<std::size_t>(factor);
    // Each row of the source, in the order it is kept, makes `factor` rows.
    const std::uint8_t* from = source.Data() + bigRow / copies * source.Stride();
    const std::size_t n = std::min(stride - offset, max - written);
    // The row before can be repeated only if this call wrote all of it and it came from the same
    // source row; the first of each `factor` rows is always built anew.
    if (offset == 0 && n == stride && written >= stride && bigRow % copies != 0) {
      std::memcpy(out + written, out + written - stride, stride);  // the same row again
    } else if (offset == 0 && n == stride) {
      EnlargeRow(from, source.Width(), source.BytesPerPixel(), factor, out + written, stride);
    } else {
      // A request that begins or ends inside a row gets that row built whole in `row` and only the
      // wanted bytes copied out.
      row.resize(stride);
      EnlargeRow(from, source.Width(), source.BytesPerPixel(), factor, row.data(), stride);
      std::memcpy(out + written, row.data() + offset, n);
    }
    written += n;
    at += n;
  }
  // Less than `max` only when the end was reached; 0 when `at` began there or past it.
  return written;
}

}  // namespace orvane::imaging
