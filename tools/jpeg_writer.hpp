// A small JPEG encoder front end over libjpeg, for the sample pictures and test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top-down, 3 bytes a pixel

  RgbImage() = default;
  RgbImage(int w, int h, std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0);
  void Set(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Sets the pixel when (x, y) lies inside the image.
  void Plot(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void FillRect(int x, int y, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

// Gradients, sharp edges and noise, as in a photograph: the entropy decoder has real work. Each
// seed gives other noise.
RgbImage PhotoLikeImage(int width, int height, std::uint32_t seed = 1);

// Four-component pictures as print shops write them: the RGB values stored as inverted inks, the
// way Adobe's programs do, with a varying black. Cmyk and Ycck carry Adobe's marker.
enum class Ink { None, Cmyk, Ycck, CmykWithoutAdobeMarker };

struct JpegOptions {
  int quality = 92;
  bool progressive = false;
  bool greyscale = false;
  Ink ink = Ink::None;
  int restartInterval = 0;   // in MCUs; 0 means none
  int lumaH = 2, lumaV = 2;  // 2x2 is 4:2:0, 1x1 is 4:4:4
};

std::vector<std::uint8_t> EncodeJpeg(const RgbImage& image, const JpegOptions& options = {});
// Throws std::runtime_error when the file cannot be written.
void WriteJpeg(const std::string& path, const RgbImage& image, const JpegOptions& options = {});
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace orvane::tools
