#pragma once

#include <array>
#include <cstdint>

namespace orvane::imaging {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

// The fixed palette of 8-bit pictures: a 6 x 6 x 6 colour cube followed by 40 further greys.
const Palette& HalftonePalette();

// The entry of `palette` closest to `colour` (Euclidean distance in RGB; the lowest index on ties).
std::uint8_t NearestIndex(const Palette& palette, Rgb colour);

}  // namespace orvane::imaging
