// The medal layout's skipping of repeats that cannot land, against the plain one-by-one loop, for
// any placement and any run of medal sizes and counts.
#include <algorithm>
#include <cstring>

#include "compose/medal_layout.hpp"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  template <class T>
  T Next() {
    T value{};
    const std::size_t n = std::min(sizeof(T), size);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
  }
};

orvane::imaging::Bitmap Solid(int w, int h, std::uint8_t shade) {
  orvane::imaging::Bitmap b;
  b.SetSize(w, h);
  std::memset(b.Data(), shade, b.DataSize());
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  // Placements near the picture, so that both the drawn and the skipped paths are taken.
  const std::int64_t left = in.Next<std::int8_t>();
  const std::int64_t top = in.Next<std::int16_t>() % 400;
  orvane::imaging::Bitmap fast = Solid(40, 30, 0), plain = Solid(40, 30, 0);
  orvane::compose::MedalLayout layout(left, top, [&] { return left; });
  std::int64_t x = left, y = top, rowHeight = 0;
  int rowCount = 0;
  for (std::uint8_t shade = 1; in.size >= 3 && shade < 40; ++shade) {
    const int w = in.Next<std::uint8_t>() % 16 + 1;
    const int h = in.Next<std::uint8_t>() % 16 + 1;
    const std::int64_t times = in.Next<std::int8_t>() * 13;
    const orvane::imaging::Bitmap medal = Solid(w, h, shade);
    layout.Place(fast, medal, times, [] {});
    for (std::int64_t i = 0; i < times; ++i) {
      plain.Draw(x, y, medal);
      x += w;
      rowHeight = std::max<std::int64_t>(rowHeight, h);
      if (++rowCount == 3) {
        rowCount = 0;
        y += rowHeight;
        rowHeight = 0;
        x = left;
      }
    }
    if (layout.X() != x || layout.Y() != y) __builtin_trap();
  }
  if (std::memcmp(fast.Data(), plain.Data(), fast.DataSize()) != 0) __builtin_trap();
  return 0;
}
