/*
 * Checks that a layout which skips rows outside the picture ends with the same picture and
 * position as drawing medals one by one. A layout keeps its position between Place calls, so a row
 * begun by one medal is finished by the next. The table compares it with a plain loop; the other
 * tests compare placing by sizes with real drawing, and push counts and coordinates to the 32-bit
 * limits.
 */
#include "compose/medal_layout.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace orvane::compose {
namespace {

// Fills the whole buffer, including any padding at the row ends, so that two pictures can be
// compared with memcmp.
imaging::Bitmap Solid(int w, int h, std::uint8_t shade) {
  imaging::Bitmap b;
  b.SetSize(w, h);
  std::memset(b.Data(), shade, b.DataSize());
  return b;
}

// The plain loop, one placement at a time, for comparison.
void PlainPlace(imaging::Bitmap& target, const imaging::Bitmap& medal, std::int64_t times,
                std::int64_t left, std::int64_t& x, std::int64_t& y, std::int64_t& rowHeight,
                int& rowCount) {
  // A zero or negative count places nothing and leaves the position alone.
  for (std::int64_t i = 0; i < times; ++i) {
    target.Draw(x, y, medal);
    x += medal.Width();
    rowHeight = std::max<std::int64_t>(rowHeight, medal.Height());
    if (++rowCount == 3) {
      rowCount = 0;
      y += rowHeight;
      rowHeight = 0;
      x = left;
    }
  }
}

struct LayoutCase {
  std::int64_t left, top;
  std::vector<std::pair<int, std::int64_t>> medals;  // height, times
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << "from " << c.left << "," << c.top << " with " << c.medals.size() << " medals";
}

class MedalLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MedalLayoutTest, SkippingGivesThePlainLoopsPicture) {
  const LayoutCase& c = GetParam();
  imaging::Bitmap fast = Solid(60, 50, 0), plain = Solid(60, 50, 0);
  MedalLayout layout(c.left, c.top, [&] { return c.left; });
  // These live outside the loop because rows run on across entries. In the first case, seven
  // medals of height 4 from y = 3 fill two rows and leave one medal at y = 11; two of height 9
  // complete that row, so the next starts at 11 + 9 = 20.
  std::int64_t x = c.left, y = c.top, rowHeight = 0;
  int rowCount = 0;
  std::uint8_t shade = 10;
  for (const auto& [height, times] : c.medals) {
    // Each entry gets its own shade, 30, 50, 70, on a background of 0, so a medal drawn in
    // another's place changes the bytes.
    const imaging::Bitmap medal = Solid(7, height, shade += 20);
    layout.Place(fast, medal, times, [] {});
    PlainPlace(plain, medal, times, c.left, x, y, rowHeight, rowCount);
  }
  EXPECT_EQ(std::memcmp(fast.Data(), plain.Data(), fast.DataSize()), 0);
  // Clipping hides mistakes made outside the picture, so the final position is compared as well.
  EXPECT_EQ(layout.Y(), y);
  EXPECT_EQ(layout.X(), x);
}

// Medals are 7 wide, so a row spans 21: from -21 it ends exactly at the left edge and shows
// nothing. From y = -101, 41 medals of height 6 leave a row two thirds full at -23; the single one
// of height 5 closes it, still 6 high, and the next row starts at -17.
INSTANTIATE_TEST_SUITE_P(
    Table, MedalLayoutTest,
    ::testing::Values(LayoutCase{5, 3, {{4, 7}, {9, 5}, {3, 11}}},
                      LayoutCase{5, -100, {{6, 40}, {4, 13}}},  // rows above the picture
                      LayoutCase{5, -101, {{6, 41}, {5, 1}, {7, 100}}},
                      LayoutCase{-30, 0, {{5, 30}}},  // starts left of it
                      LayoutCase{70, 0, {{5, 30}}},   // right of it
                      LayoutCase{-21, 0, {{5, 9}}}, LayoutCase{0, 49, {{5, 9}, {2, 2}}},
                      LayoutCase{5, 3, {{4, 0}, {4, -5}, {4, 2}, {6, 4}}},
                      LayoutCase{5, -2000, {{5, 4000}, {3, 2}}}));

// A contact sheet asks where the medals go without drawing them: at the corners the drawing uses.
TEST(MedalLayoutTest, PlacesBySizesWhereItDraws) {
  imaging::Bitmap target = Solid(100, 60, 0);
  MedalLayout drawing(5, -30, [] { return 5; }), sizing(5, -30, [] { return 5; });
  std::vector<std::pair<std::int64_t, std::int64_t>> drawn, sized;
  for (const auto& [height, times] : std::vector<std::pair<int, std::int64_t>>{{20, 10}, {9, 5}}) {
    const imaging::Bitmap medal = Solid(30, height, 99);
    // The callback reads the layout's own position, so it has to run before the layout moves on to
    // the next corner.
    drawing.Place(target, medal, times, [&] { drawn.emplace_back(drawing.X(), drawing.Y()); });
    sizing.Place(100, 60, 30, height, times,
                 [&](std::int64_t x, std::int64_t y) { sized.emplace_back(x, y); });
  }
  EXPECT_EQ(sized, drawn);
  // The row from y = -30 ends at -10, wholly above the picture, so the first corner reported is
  // that of the second row.
  EXPECT_EQ(sized.front(), std::make_pair(std::int64_t{5}, std::int64_t{-10}));  // a row skipped
  EXPECT_EQ(sizing.Outside(), drawing.Outside());
  EXPECT_EQ(sizing.Cut(), drawing.Cut());
}

TEST(MedalLayoutTest, HugeCountsAndPlacementsNeverOverflow) {
  imaging::Bitmap target = Solid(400, 300, 0);
  const imaging::Bitmap medal = Solid(30, 20, 200);
  int drawings = 0;
  MedalLayout layout(110, INT32_MIN, [] { return 110; });
  // The first call alone moves down about 715 million rows of 20, far past 32 bits. Only the 16
  // rows from y = -8 to y = 292 touch the picture, which makes 48 drawings.
  for (int i = 0; i < 50; ++i) layout.Place(target, medal, INT32_MAX, [&] { ++drawings; });
  EXPECT_GT(layout.Y(), 300);
  EXPECT_LT(drawings, 200);  // only the rows that reach the picture are drawn one by one
  EXPECT_EQ(target.PixelAt(110, 0).red, 200);

  MedalLayout far(INT32_MAX, INT32_MAX, [] { return INT32_MAX; });
  far.Place(target, medal, INT32_MAX, [] {});
  EXPECT_GE(far.Y(), INT32_MAX);
}

}  // namespace
}  // namespace orvane::compose
