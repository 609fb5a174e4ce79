// Draws the pictures of the sample data set: uniform jackets for each division and rank, rank
// plates ("rips") and medals with their ribbons. Run: orvane-make-samples SAMPLE_FOLDER
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "jpeg_writer.hpp"

namespace {

using orvane::tools::JpegOptions;
using orvane::tools::RgbImage;

struct Colour {
  int r, g, b;
};

Colour Shade(Colour c, double f) {
  auto clamp = [](double v) { return static_cast<int>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return {clamp(c.r * f), clamp(c.g * f), clamp(c.b * f)};
}

void Plot(RgbImage& img, int x, int y, Colour c) {
  img.Plot(x, y, static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
           static_cast<std::uint8_t>(c.b));
}

void Rect(RgbImage& img, int x, int y, int w, int h, Colour c) {
  for (int yy = y; yy < y + h; ++yy) {
    for (int xx = x; xx < x + w; ++xx) Plot(img, xx, yy, c);
  }
}

// Fills the polygon by the even-odd rule, with a soft vertical shading for cloth.
void Polygon(RgbImage& img, const std::vector<std::pair<double, double>>& pts, Colour c,
             bool shaded = false) {
  for (int y = 0; y < img.height; ++y) {
    std::vector<double> xs;
    const double fy = y + 0.5;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      const auto [x1, y1] = pts[i];
      const auto [x2, y2] = pts[(i + 1) % pts.size()];
      if ((y1 <= fy && y2 > fy) || (y2 <= fy && y1 > fy)) {
        xs.push_back(x1 + (fy - y1) * (x2 - x1) / (y2 - y1));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x < xs[i + 1] - 0.5; ++x) {
        const double f = shaded ? 0.85 + 0.3 * std::sin(x * 0.02) * std::cos(y * 0.015) : 1.0;
        Plot(img, x, y, Shade(c, f));
      }
    }
  }
}

void Disc(RgbImage& img, double cx, double cy, double r, Colour c, bool metal = false) {
  for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; ++y) {
    for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d > r) continue;
      const double f = metal ? 1.15 - 0.45 * (x - cx + y - cy) / (2 * r) - 0.2 * (d / r) : 1.0;
      Plot(img, x, y, Shade(c, f));
    }
  }
}

void Star(RgbImage& img, double cx, double cy, double r, Colour c) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 10; ++i) {
    const double a = -M_PI / 2 + i * M_PI / 5;
    const double rr = i % 2 ? r * 0.45 : r;
    pts.emplace_back(cx + rr * std::cos(a), cy + rr * std::sin(a));
  }
  // Even-odd filling leaves a star's core empty; a disc fills it.
  Polygon(img, pts, c);
  Disc(img, cx, cy, r * 0.45, c);
}

struct Division {
  const char* name;
  Colour cloth;
  Colour trim;
  std::vector<const char*> ranks;
};

// A jacket: shoulders, sleeves, lapels, a shirt and tie, buttons, and `stripes` cuff stripes.
RgbImage Jacket(const Division& d, int stripes, int level) {
  RgbImage img(400, 300, 214, 218, 224);
  for (int y = 0; y < 300; ++y) {  // a studio backdrop
    for (int x = 0; x < 400; ++x) {
      const int v = 226 - y / 8 - std::abs(x - 200) / 20;
      Plot(img, x, y, {v, v + 2, v + 6});
    }
  }
  const Colour cloth = d.cloth;
  Polygon(img,
          {{40, 300}, {55, 120}, {95, 62}, {160, 44}, {240, 44}, {305, 62}, {345, 120}, {360, 300}},
          cloth, true);
  // Sleeves hang at the sides, with cuff stripes near the bottom.
  Polygon(img, {{40, 300}, {55, 120}, {90, 110}, {85, 300}}, Shade(cloth, 0.8), true);
  Polygon(img, {{360, 300}, {345, 120}, {310, 110}, {315, 300}}, Shade(cloth, 0.8), true);
  for (int s = 0; s < stripes; ++s) {
    Rect(img, 44, 280 - s * 7, 42, 4, d.trim);
    Rect(img, 314, 280 - s * 7, 42, 4, d.trim);
  }
  // Collar, shirt and tie.
  Polygon(img, {{168, 44}, {232, 44}, {200, 120}}, {244, 244, 240});
  Polygon(img, {{193, 56}, {207, 56}, {211, 110}, {200, 124}, {189, 110}}, Shade(cloth, 0.45));
  // Lapels.
  Polygon(img, {{160, 44}, {200, 128}, {178, 150}, {150, 80}}, Shade(cloth, 1.2), true);
  Polygon(img, {{240, 44}, {200, 128}, {222, 150}, {250, 80}}, Shade(cloth, 1.2), true);
  // Buttons down the front; senior ranks get a second row.
  for (int i = 0; i < 4; ++i) {
    Disc(img, 200, 165 + i * 32, 5, d.trim, true);
    if (level >= 3) Disc(img, 224, 165 + i * 32, 5, d.trim, true);
  }
  // Shoulder boards.
  Rect(img, 100, 58, 50, 10, Shade(d.trim, 0.9));
  Rect(img, 250, 58, 50, 10, Shade(d.trim, 0.9));
  return img;
}

// A rank plate: a framed plate with bars for junior ranks and stars for senior ones.
RgbImage Rip(const Division& d, int level) {
  RgbImage img(64, 24);
  Rect(img, 0, 0, 64, 24, Shade(d.trim, 0.55));
  Rect(img, 2, 2, 60, 20, Shade(d.cloth, 0.7));
  for (int i = 0; i < level; ++i) {
    const double cx = 32 + (i - (level - 1) / 2.0) * 12;
    if (level <= 2) {
      Rect(img, static_cast<int>(cx) - 4, 6, 8, 12, d.trim);
    } else {
      Star(img, cx, 12, 6, d.trim);
    }
  }
  return img;
}

// A medal: a striped ribbon above a disc or star.
RgbImage Medal(std::vector<Colour> stripes, Colour metal, bool star) {
  RgbImage img(28, 40);
  Rect(img, 0, 0, 28, 40, {44, 46, 58});  // dark, to sit on any jacket
  const int band = 24 / static_cast<int>(stripes.size());
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    Rect(img, 2 + static_cast<int>(i) * band, 0, band + 1, 14, stripes[i]);
  }
  Polygon(img, {{9, 14}, {19, 14}, {16, 19}, {12, 19}}, Shade(stripes[0], 0.7));
  if (star) {
    Star(img, 14, 29, 10, metal);
  } else {
    Disc(img, 14, 29, 9, metal, true);
    Disc(img, 14, 29, 4, Shade(metal, 0.75), true);
  }
  return img;
}

void Save(const std::filesystem::path& path, const RgbImage& img, const JpegOptions& opt = {}) {
  std::filesystem::create_directories(path.parent_path());
  orvane::tools::WriteJpeg(path.string(), img, opt);
  std::printf("%s\n", path.string().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SAMPLE_FOLDER\n", argv[0]);
    return 64;
  }
  const std::filesystem::path root = argv[1];
  const std::vector<Division> divisions = {
      {"fleet", {28, 38, 86}, {222, 184, 72}, {"ens", "lt", "cdr", "capt", "fa"}},
      {"marines", {78, 92, 52}, {196, 164, 96}, {"pvt", "sgt", "maj", "col"}},
  };
  for (const Division& d : divisions) {
    for (std::size_t i = 0; i < d.ranks.size(); ++i) {
      const int level = static_cast<int>(i) + 1;
      const std::string rank = d.ranks[i];
      // One uniform is progressive, so the sample exercises that decoder path.
      const JpegOptions options{.quality = 90, .progressive = rank == "capt"};
      Save(root / d.name / "uniforms" / (rank + ".jpg"), Jacket(d, level, level), options);
      Save(root / d.name / "rips" / (rank + ".jpg"), Rip(d, level));
    }
  }
  const Colour gold{212, 175, 55}, silver{192, 192, 200}, bronze{176, 118, 60};
  Save(root / "medals/mom.jpg",
       Medal({{120, 20, 30}, {240, 240, 240}, {120, 20, 30}}, bronze, false));
  Save(root / "medals/valor.jpg",
       Medal({{30, 60, 150}, {250, 250, 250}, {200, 30, 40}}, gold, true));
  Save(root / "medals/service.jpg", Medal({{20, 110, 60}, {230, 200, 60}}, silver, false));
  Save(root / "medals/campaign.jpg",
       Medal({{160, 60, 20}, {30, 30, 30}, {160, 60, 20}, {30, 30, 30}}, bronze, false));
  Save(root / "medals/merit.jpg", Medal({{90, 30, 120}, {230, 230, 230}}, gold, false));
  Save(root / "medals/wound.jpg", Medal({{150, 20, 40}, {250, 250, 250}}, silver, true));
  // The long-service cross is grey metal on a grey ribbon: kept as a greyscale JPEG.
  Save(root / "medals/longservice.jpg",
       Medal({{90, 90, 90}, {200, 200, 200}, {90, 90, 90}}, silver, true), {.greyscale = true});
  return 0;
}
