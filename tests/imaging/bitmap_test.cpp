/*
 * Checks how a bitmap lays out its rows, clips a drawn picture and converts between formats. Solid
 * builds one-colour pictures straight through Row, the drawing cases place one on a black target,
 * and CoversExactly then tests each target pixel, so both a missing pixel and a stray one fail.
 */
#include "imaging/bitmap.hpp"

#include <gtest/gtest.h>

namespace orvane::imaging {
namespace {

Bitmap Solid(int w, int h, Rgb colour) {
  Bitmap b;
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = b.Row(y) + 3 * x;
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
    }
  }
  return b;
}

// The number of pixels of `b` equal to `colour`, and whether they form the given rectangle.
bool CoversExactly(const Bitmap& b, Rgb colour, int x0, int y0, int x1, int y1) {
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      // The rectangle excludes x1 and y1, so equal corners such as 0,0,0,0 demand that no pixel
      // has the colour.
      const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      if ((b.PixelAt(x, y) == colour) != inside) return false;
    }
  }
  return true;
}

TEST(BitmapTest, RowsArePaddedAndStoredBottomUp) {
  Bitmap b;
  b.SetSize(5, 2);
  // Five pixels of 3 bytes make 15, rounded up to a multiple of 4.
  EXPECT_EQ(b.Stride(), 16u);
  EXPECT_EQ(b.DataSize(), 32u);
  EXPECT_EQ(b.Row(1), b.Data());  // the bottom row comes first
  b.SetFormat(PixelFormat::Indexed8);
  // Changing the format leaves no pixels, so the size must be set again.
  EXPECT_TRUE(b.Empty());
  b.SetSize(5, 2);
  EXPECT_EQ(b.Stride(), 8u);
  EXPECT_EQ(b.GetPalette(), HalftonePalette());
  EXPECT_THROW(b.SetSize(100000, 100000), std::length_error);
}

struct DrawCase {
  std::int64_t x, y;
  int x0, y0, x1, y1;  // where the source lands on a 10 x 8 target
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << "at " << c.x << "," << c.y;
}

class BitmapDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(BitmapDrawTest, CopiesOpaquelyCutToBounds) {
  const DrawCase& c = GetParam();
  Bitmap target = Solid(10, 8, {0, 0, 0});
  const Rgb red{255, 0, 0};
  target.Draw(c.x, c.y, Solid(4, 3, red));
  EXPECT_TRUE(CoversExactly(target, red, c.x0, c.y0, c.x1, c.y1)) << c.x << "," << c.y;
}

// A 4 x 3 source at (-2, 1) spans columns -2 to 1 and keeps 0 and 1, hence x0 = 0 and x1 = 2. At
// the 64-bit extremes, adding the source size to the position would overflow.
INSTANTIATE_TEST_SUITE_P(Clipping, BitmapDrawTest,
                         ::testing::Values(DrawCase{2, 3, 2, 3, 6, 6}, DrawCase{-2, 1, 0, 1, 2, 4},
                                           DrawCase{8, 1, 8, 1, 10, 4}, DrawCase{1, -2, 1, 0, 5, 1},
                                           DrawCase{1, 6, 1, 6, 5, 8}, DrawCase{-3, -2, 0, 0, 1, 1},
                                           DrawCase{10, 0, 0, 0, 0, 0}, DrawCase{-4, 0, 0, 0, 0, 0},
                                           DrawCase{0, 8, 0, 0, 0, 0}, DrawCase{0, -3, 0, 0, 0, 0},
                                           DrawCase{INT32_MAX, INT32_MAX, 0, 0, 0, 0},
                                           DrawCase{INT32_MIN, INT32_MIN, 0, 0, 0, 0},
                                           DrawCase{INT64_MAX, 0, 0, 0, 0, 0},
                                           DrawCase{INT64_MIN, INT64_MIN, 0, 0, 0, 0},
                                           DrawCase{0, INT64_MAX, 0, 0, 0, 0}));

TEST(BitmapTest, DrawConvertsBetweenPixelFormats) {
  Bitmap indexed;
  indexed.SetFormat(PixelFormat::Indexed8);
  indexed.SetSize(3, 1);
  indexed.Row(0)[0] = 215;  // white in the cube
  // With six levels a channel, 180 = 5 * 36 is full red alone.
  indexed.Row(0)[1] = 180;  // (255, 0, 0)
  indexed.Row(0)[2] = 0;

  Bitmap colour = Solid(3, 1, {1, 2, 3});
  colour.Draw(0, 0, indexed);
  EXPECT_EQ(colour.PixelAt(0, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(colour.PixelAt(1, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(colour.PixelAt(2, 0), (Rgb{0, 0, 0}));

  Bitmap back;
  back.SetFormat(PixelFormat::Indexed8);
  back.SetSize(1, 1);
  back.Draw(0, 0, Solid(1, 1, {250, 5, 3}));  // nearest entry: pure red
  EXPECT_EQ(back.Row(0)[0], 180);

  Palette reversed{};
  // Red moves from 180 to 255 - 180 = 75. Copying the raw index 180 would show what the halftone
  // palette holds at 75.
  for (int i = 0; i < 256; ++i) reversed[255 - i] = HalftonePalette()[i];
  Bitmap other;
  other.SetFormat(PixelFormat::Indexed8);
  other.SetPalette(reversed);
  other.SetSize(1, 1);
  other.Draw(0, 0, back);  // same colour, other index
  EXPECT_EQ(other.PixelAt(0, 0), (Rgb{255, 0, 0}));
}

}  // namespace
}  // namespace orvane::imaging
