// Draws the program's icon, a rank plate over three medals on a navy tile, from one list of
// shapes: as PNG files at the sizes desktops ask for and as an SVG file.
// Run: orvane-make-icon FOLDER  (writes orvane-uniforms-SIZE.png, orvane-uniforms.svg and, for web
// pages, orvane-uniforms.ico)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "png_writer.hpp"

namespace {

using orvane::tools::RgbaImage;

constexpr double kCanvas = 256;  // the shapes' own units
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};
constexpr const char* kName = "orvane-uniforms";

struct Colour {
  int r, g, b;
  std::string Hex() const {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
    return text;
  }
};

// A rectangle with rounded corners (radius 0 for sharp ones) or, with circle set, a disc.
struct Shape {
  double x, y, width, height, radius;
  Colour colour;
  bool circle = false;

  bool Contains(double px, double py) const {
    if (circle) {
      const double dx = px - (x + radius), dy = py - (y + radius);
      return dx * dx + dy * dy <= radius * radius;
    }
    if (px < x || py < y || px > x + width || py > y + height) return false;
    // Distance into the corner square, if the point lies in one.
    const double cx = std::clamp(px, x + radius, x + width - radius);
    const double cy = std::clamp(py, y + radius, y + height - radius);
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius;
  }

  std::string Svg() const {
    char text[200];
    if (circle) {
      std::snprintf(text, sizeof text, "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n",
                    x + radius, y + radius, radius, colour.Hex().c_str());
    } else {
      std::snprintf(
          text, sizeof text,
          "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" fill=\"%s\"/>\n", x, y,
          width, height, radius, colour.Hex().c_str());
    }
    return text;
  }
};

Shape Disc(double cx, double cy, double r, Colour c) {
  return {cx - r, cy - r, 2 * r, 2 * r, r, c, true};
}

// Back to front.
std::vector<Shape> IconShapes() {
  const Colour navy{29, 53, 87}, gold{233, 196, 106}, brass{198, 151, 63};
  const Colour ribbons[3][2] = {{{200, 40, 50}, {245, 245, 245}},
                                {{60, 110, 170}, {233, 196, 106}},
                                {{40, 140, 110}, {245, 245, 245}}};
  std::vector<Shape> shapes = {
      {8, 8, 240, 240, 44, navy}, {48, 40, 160, 56, 12, gold},  // the rank plate
  };
  for (int stripe = 0; stripe < 3; ++stripe) {
    shapes.push_back({68, 50 + 13.0 * stripe, 120, 8, 2, navy});
  }
  for (int medal = 0; medal < 3; ++medal) {
    const double cx = 76 + 52.0 * medal;
    shapes.push_back({cx - 20, 118, 40, 40, 3, ribbons[medal][0]});
    shapes.push_back({cx - 6, 118, 12, 40, 0, ribbons[medal][1]});
    shapes.push_back(Disc(cx, 184, 24, brass));
    shapes.push_back(Disc(cx, 184, 17, gold));
  }
  return shapes;
}

// Each pixel is the mean of 8 x 8 samples, for smooth edges at every size.
RgbaImage Render(const std::vector<Shape>& shapes, int size) {
  constexpr int kSamples = 8;
  RgbaImage image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const double unit = kCanvas / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = (x + (sx + 0.5) / kSamples) * unit;
          const double py = (y + (sy + 0.5) / kSamples) * unit;
          const auto top = std::find_if(shapes.rbegin(), shapes.rend(),
                                        [&](const Shape& s) { return s.Contains(px, py); });
          if (top == shapes.rend()) continue;
          r += top->colour.r;
          g += top->colour.g;
          b += top->colour.b;
          a += 1;
        }
      }
      std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
      if (a > 0) {  // colours of the covered samples only: no dark fringe at the tile's edge
        out[0] = static_cast<std::uint8_t>(std::lround(r / a));
        out[1] = static_cast<std::uint8_t>(std::lround(g / a));
        out[2] = static_cast<std::uint8_t>(std::lround(b / a));
      }
      out[3] = static_cast<std::uint8_t>(std::lround(255 * a / (kSamples * kSamples)));
    }
  }
  return image;
}

std::string Svg(const std::vector<Shape>& shapes) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 256 256\">\n";
  for (const Shape& s : shapes) svg += s.Svg();
  return svg + "</svg>\n";
}

// An ICO file of PNG files, as browsers take for a favicon: a directory, then each file whole.
void WriteIcoFile(const std::filesystem::path& path,
                  const std::vector<std::pair<int, std::filesystem::path>>& pngs) {
  std::string ico;
  const auto put = [&ico](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) ico += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(0, 2);
  put(1, 2);  // an icon
  put(static_cast<std::uint32_t>(pngs.size()), 2);
  std::string images;
  for (const auto& [size, file] : pngs) {
    std::ifstream in(file, std::ios::binary);
    const std::string png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) throw std::runtime_error("Cannot read " + file.string());
    put(static_cast<std::uint32_t>(size % 256), 1);  // 0 stands for 256
    put(static_cast<std::uint32_t>(size % 256), 1);
    put(0, 2);   // no palette
    put(1, 2);   // planes
    put(32, 2);  // bits a pixel
    put(static_cast<std::uint32_t>(png.size()), 4);
    put(static_cast<std::uint32_t>(6 + 16 * pngs.size() + images.size()), 4);
    images += png;
  }
  std::ofstream out(path, std::ios::binary);
  out << ico << images;
  if (!out.flush()) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane-make-icon FOLDER\n");
    return 64;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::vector<Shape> shapes = IconShapes();
    for (const int size : kSizes) {
      orvane::tools::WritePngFile(
          (folder / (std::string(kName) + "-" + std::to_string(size) + ".png")).string(),
          Render(shapes, size));
    }
    std::vector<std::pair<int, std::filesystem::path>> favicon;
    for (const int size : {16, 32, 48}) {
      favicon.emplace_back(size,
                           folder / (std::string(kName) + "-" + std::to_string(size) + ".png"));
    }
    WriteIcoFile(folder / (std::string(kName) + ".ico"), favicon);
    std::ofstream svg(folder / (std::string(kName) + ".svg"), std::ios::binary);
    svg << Svg(shapes);
    if (!svg.flush()) throw std::runtime_error("Cannot write the SVG file");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvane-make-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
