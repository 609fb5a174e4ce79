// The PNG encoder on any picture, at any enlargement: libpng reads back every pixel as it was.
#include <png.h>

#include <cstdint>
#include <vector>

#include "imaging/bitmap.hpp"
#include "imaging/png_encoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // A picture of up to 128 x 128, its pixels the input's bytes over and over, enlarged 1 to 4 times.
  const int width = 1 + data[0] % 128, height = 1 + data[1] % 128, factor = 1 + data[2] % 4;
  const std::uint8_t* pixels = data + 2;
  const std::size_t count = size - 2;
  orvane::imaging::Bitmap picture;
  picture.SetSize(width, height);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.Row(y);
    for (int i = 0; i < width * 3; ++i) row[i] = pixels[at++ % count];
  }
  const std::vector<std::uint8_t> file = orvane::imaging::EncodePng(picture, factor);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) __builtin_trap();
  if (image.width != static_cast<png_uint_32>(width * factor) ||
      image.height != static_cast<png_uint_32>(height * factor)) {
    __builtin_trap();
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) __builtin_trap();
  std::size_t i = 0;
  for (int y = 0; y < height * factor; ++y) {
    for (int x = 0; x < width * factor; ++x) {
      const orvane::imaging::Rgb c = picture.PixelAt(x / factor, y / factor);
      if (decoded[i] != c.red || decoded[i + 1] != c.green || decoded[i + 2] != c.blue) {
        __builtin_trap();
      }
      i += 3;
    }
  }
  return 0;
}
