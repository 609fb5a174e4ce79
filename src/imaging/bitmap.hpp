// A raster picture: 24-bit BGR, or 8-bit indices into a 256-colour palette. Rows are kept in the
// order and padding of a BMP file (bottom row first, each padded with zeros to a multiple of four
// bytes), so that BMP files are read and written in one piece.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/palette.hpp"

namespace orvane::imaging {

enum class PixelFormat { Bgr24, Indexed8 };

class Bitmap {
 public:
  Bitmap() = default;  // empty, 24-bit
  // Copies the pixels in one piece (a plain copy would go byte by byte through the allocator).
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  // Leave `other` empty, in its pixel format.
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::Bgr24 ? 3 : 1; }
  std::size_t Stride() const { return stride_; }

  // Changes the pixel format (the picture is emptied); does nothing when it already has it.
  // 8-bit bitmaps start with the halftone palette.
  void SetFormat(PixelFormat format);
  // Resizes to width x height, all pixels zero (black, or palette entry 0). Throws
  // std::length_error past the picture limit.
  void SetSize(int width, int height);
  // Like SetSize, but only the row padding is set to zero: for callers that write every pixel.
  void SetSizeForOverwrite(int width, int height);

  const Palette& GetPalette() const { return palette_; }
  void SetPalette(const Palette& palette) { palette_ = palette; }

  // Row y counted from the top.
  std::uint8_t* Row(int y) { return pixels_.data() + RowOffset(y); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + RowOffset(y); }
  // All rows, bottom row first, with their padding.
  std::uint8_t* Data() { return pixels_.data(); }
  const std::uint8_t* Data() const { return pixels_.data(); }
  std::size_t DataSize() const { return pixels_.size(); }

  Rgb PixelAt(int x, int y) const;

  // Copies every pixel of `source` with its top-left corner at (x, y), cut to this bitmap's bounds,
  // converting between pixel formats where they differ.
  void Draw(std::int64_t x, std::int64_t y, const Bitmap& source);

  // The padded row size of a picture `width` pixels wide.
  static std::size_t StrideFor(int width, PixelFormat format);

 private:
  std::size_t RowOffset(int y) const { return static_cast<std::size_t>(height_ - 1 - y) * stride_; }

  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Bgr24;
  std::size_t stride_ = 0;
  Palette palette_{};
  // Leaves new bytes uninitialised, so that resizing for a decoder does not write them twice.
  struct NoInitAllocator : std::allocator<std::uint8_t> {
    template <class U>
    struct rebind {
      using other = NoInitAllocator;
    };
    void construct(std::uint8_t*) noexcept {}
    void construct(std::uint8_t* p, std::uint8_t v) noexcept { *p = v; }
  };
  void Resize(int width, int height);

  std::vector<std::uint8_t, NoInitAllocator> pixels_;
};

// `source` enlarged `factor` times (1 or more) without smoothing: each pixel becomes a block of
// factor x factor pixels of its colour.
Bitmap Enlarged(const Bitmap& source, int factor);

// The size of the pixels of Enlarged(source, factor), as a bitmap keeps them.
std::size_t EnlargedDataSize(const Bitmap& source, int factor);
// Those pixels from byte `at` on, at most `max` of them into `out`, made row by row as they are
// read, so that the enlargement never exists whole; how many. `row` keeps a row between calls.
std::size_t ReadEnlarged(const Bitmap& source, int factor, std::size_t at, std::uint8_t* out,
                         std::size_t max, std::vector<std::uint8_t>& row);

}  // namespace orvane::imaging
