// PNG files of Bitmaps, with libpng, compressed for speed rather than size.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"

namespace orvane::serve {

// The PNG file of `picture`: RGB, or a palette picture for 8-bit bitmaps. Throws
// std::runtime_error when libpng fails (out of memory).
std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture);

}  // namespace orvane::serve
