// PNG files of Bitmaps, compressed for speed rather than size: every row filtered by the row above
// and deflated with ISA-L's igzip at its fastest level, 5 to 6 times faster than zlib's fastest
// through libpng for a file a little smaller (bench/png_bench).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"

namespace orvane::imaging {

// The PNG file of `picture` enlarged `factor` times (1 or more) as Enlarged makes it, without
// holding the enlargement: RGB, or a palette picture for 8-bit bitmaps. Throws std::runtime_error
// when the compressor fails or the file would be too large, std::bad_alloc when memory runs out.
std::vector<std::uint8_t> EncodePng(const imaging::Bitmap& picture, int factor = 1);

}  // namespace orvane::imaging
