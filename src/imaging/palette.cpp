/*
 * Builds the shared 256-colour palette once, and matches colours to a palette by linear search.
 */
#include "imaging/palette.hpp"

namespace orvane::imaging {

namespace {

Palette MakeHalftone() {
  Palette palette{};
  std::size_t i = 0;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        palette[i++] = {static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                        static_cast<std::uint8_t>(b * 51)};
      }
    }
  }
  // Greys between the cube's own six, so that grey pictures keep their shading.
  for (int k = 0; i < palette.size(); ++k) {
    // Eight greys go in each gap of 51, six apart: k = 0 gives 5, k = 7 gives 47, k = 8 gives 56
    // and k = 39 gives 251. None repeats a grey of the cube, and 216 + 40 fills the palette.
    const int level = 51 * (k / 8) + 6 * (k % 8 + 1) - 1;
    const auto v = static_cast<std::uint8_t>(level);
    palette[i++] = {v, v, v};
  }
  return palette;
}

}  // namespace

const Palette& HalftonePalette() {
  static const Palette palette = MakeHalftone();
  return palette;
}

std::uint8_t NearestIndex(const Palette& palette, Rgb colour) {
  int best = 0;
  // Above the largest possible distance, 3 * 255 * 255 = 195075, so entry 0 is always taken first.
  int bestDistance = 1 << 30;
  for (int i = 0; i < 256; ++i) {
    const Rgb& p = palette[static_cast<std::size_t>(i)];
    const int dr = p.red - colour.red, dg = p.green - colour.green, db = p.blue - colour.blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
      if (distance == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace orvane::imaging
