// PNG files of Bitmaps, with libpng, compressed for speed rather than size.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"

namespace orvane::serve {

// How hard zlib works. The defaults, run-length matches on rows filtered by the row above, were
// the fastest that still compress in bench/png_bench: 4.8 times faster than libpng's own defaults
// (level 6, adaptive filters) for a file a fifth larger.
struct PngCompression {
  int level = 1;
  int filters = 0x20;  // PNG_FILTER_UP
  int strategy = 3;    // Z_RLE
};

// The PNG file of `picture`: RGB, or a palette picture for 8-bit bitmaps. Throws
// std::runtime_error when libpng fails, std::bad_alloc when memory runs out.
std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture,
                                    const PngCompression& compression = {});

}  // namespace orvane::serve
