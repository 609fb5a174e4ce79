// Writes 8-bit RGBA pictures as PNG files, for the program's icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top-down, 4 bytes a pixel, alpha not premultiplied
};

// Throws std::runtime_error when the file cannot be written.
void WritePngFile(const std::string& path, const RgbaImage& image);

}  // namespace orvane::tools
