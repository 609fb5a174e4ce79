// The server's PNG files decode, through libpng, back to the pixels they were made of.
#include "imaging/png_encoder.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

namespace orvane::imaging {
namespace {

using imaging::Bitmap;
using imaging::PixelFormat;

// The RGB pixels of a PNG file as libpng reads it, rows from the top; empty when it refuses it.
std::vector<std::uint8_t> DecodedByLibpng(const std::vector<std::uint8_t>& file, int width,
                                          int height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  EXPECT_EQ(image.width, static_cast<png_uint_32>(width));
  EXPECT_EQ(image.height, static_cast<png_uint_32>(height));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

std::vector<std::uint8_t> RgbOf(const Bitmap& picture) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const imaging::Rgb c = picture.PixelAt(x, y);
      rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
  }
  return rgb;
}

// Flat areas, gradients and noise, as a uniform with medals has them.
Bitmap Picture(int width, int height, PixelFormat format, unsigned noise) {
  Bitmap picture;
  picture.SetFormat(format);
  picture.SetSize(width, height);
  std::uint32_t random = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < width * picture.BytesPerPixel(); ++x) {
      random = random * 1664525u + 1013904223u;
      const bool noisy = (random >> 24) < noise;
      row[x] = static_cast<std::uint8_t>(noisy ? random >> 16 : (x < width ? y : x + y / 8));
    }
  }
  return picture;
}

TEST(PngEncoderTest, EveryPictureDecodesBackToItsPixels) {
  struct Case {
    int width, height;
    PixelFormat format;
    unsigned noise;  // of 256
  };
  const Case cases[] = {
      {1, 1, PixelFormat::Bgr24, 0},       {1, 7, PixelFormat::Bgr24, 128},
      {7, 1, PixelFormat::Bgr24, 128},     {3, 5, PixelFormat::Bgr24, 30},
      {400, 300, PixelFormat::Bgr24, 10},  {1001, 2, PixelFormat::Bgr24, 0},
      {257, 311, PixelFormat::Bgr24, 256},  // noise only: stored rather than compressed
      {5, 3, PixelFormat::Indexed8, 128},  {400, 300, PixelFormat::Indexed8, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " noise " << c.noise
                                    << (c.format == PixelFormat::Indexed8 ? " indexed" : ""));
    const Bitmap picture = Picture(c.width, c.height, c.format, c.noise);
    const std::vector<std::uint8_t> png = EncodePng(picture);
    EXPECT_EQ(DecodedByLibpng(png, c.width, c.height), RgbOf(picture));
    // A reply holds the file as long as it is kept: no spare room beyond it.
    EXPECT_EQ(png.capacity(), png.size());
  }
  const Bitmap enlarged = imaging::Enlarged(Picture(400, 300, PixelFormat::Bgr24, 10), 4);
  EXPECT_EQ(DecodedByLibpng(EncodePng(enlarged), 1600, 1200), RgbOf(enlarged));
}

TEST(PngEncoderTest, AnEnlargementIsTheFileOfTheEnlargedPicture) {
  for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Indexed8}) {
    for (const int factor : {2, 3, 4}) {
      SCOPED_TRACE(testing::Message()
                   << "factor " << factor << (format == PixelFormat::Indexed8 ? " indexed" : ""));
      const Bitmap picture = Picture(37, 23, format, 60);
      const std::vector<std::uint8_t> png = EncodePng(picture, factor);
      EXPECT_EQ(png, EncodePng(imaging::Enlarged(picture, factor)));
      EXPECT_EQ(DecodedByLibpng(png, 37 * factor, 23 * factor),
                RgbOf(imaging::Enlarged(picture, factor)));
    }
  }
}

}  // namespace
}  // namespace orvane::imaging
