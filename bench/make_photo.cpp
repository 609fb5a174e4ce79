// orvane-make-photo W H OUT.jpg: a photograph-like colour JPEG for the benchmarks.
#include <cstdio>
#include <string>

#include "jpeg_writer.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: orvane-make-photo W H OUT.jpg\n");
    return 64;
  }
  const int w = std::stoi(argv[1]), h = std::stoi(argv[2]);
  orvane::tools::RgbImage image(w, h);
  // The fixed seed makes the pixels depend on W and H alone.
  std::uint32_t seed = 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Red rises from left to right with noise of 0 to 7 from the generator's top three bits,
      // green is a checkerboard of 40 by 30 cells at 60 or 180, and blue rises from top to bottom.
      // At x=40, y=0 the cell sum is 1, so green is 180.
      image.Set(x, y, static_cast<std::uint8_t>(x * 255 / w + (seed >> 29)),
                static_cast<std::uint8_t>(((x / 40 + y / 30) % 2) * 120 + 60),
                static_cast<std::uint8_t>(y * 255 / h));
    }
  }
  orvane::tools::WriteJpeg(argv[3], image, {.quality = 90});
  return 0;
}
