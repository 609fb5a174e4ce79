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

// NearestIndex, remembering the answers for recently seen colours: pictures repeat colours a lot.
class NearestColours {
 public:
  explicit NearestColours(const Palette& palette) : palette_(&palette) {}

  std::uint8_t operator()(Rgb c) {
    const std::uint32_t key = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    Slot& slot = slots_[(key * 2654435761u) >> 20];
    if (slot.key != key + 1) slot = {key + 1, NearestIndex(*palette_, c)};
    return slot.index;
  }

 private:
  struct Slot {
    std::uint32_t key = 0;  // colour + 1; 0 means unused
    std::uint8_t index = 0;
  };
  const Palette* palette_;
  std::array<Slot, 4096> slots_{};
};

}  // namespace orvane::imaging
