// A small data set in a fresh folder: data.ini, solid-colour pictures and the "temp" folder.
// The current folder is changed to it for the fixture's life, as the program reads pictures
// relative to it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "imaging/palette.hpp"
#include "jpeg_writer.hpp"
#include "support/temp_dir.hpp"

namespace orvane::testing {

struct Colour {
  std::uint8_t r, g, b;
};

inline constexpr Colour kUniformColour{60, 70, 160};
inline constexpr Colour kRipColour{230, 200, 40};
inline constexpr Colour kRedMedal{220, 30, 30};
inline constexpr Colour kGreenMedal{30, 200, 60};
inline constexpr Colour kMomMedal{250, 250, 250};

inline const char* const kFixtureIni =
    "[Uniforms]\n"
    "Version=1.2\n"
    "Date=2000-05-01\n"
    "[UniformTypes]\n"
    "Navy Dress=navy\n"
    "Navy Field=navy\n"
    "Broken=nosuch\n"
    "[navy]\n"
    "ranks=fa,va\n"
    "dir=pics/navy\n"
    "fa.uniform=fa.jpg\n"
    "fa.rip=fa-rip.jpg\n"
    "fa.riptop=10\n"
    "fa.ripleft=20\n"
    "va.uniform=fa.jpg\n"
    "va.rip=fa-rip.jpg\n"
    "medals.left=110\n"
    "medals.top=90\n"
    "[Medals]\n"
    "red=red.jpg\n"
    "green=green.jpg\n"
    "tall=tall.jpg\n"
    "short=short.jpg\n"
    "mid=mid.jpg\n";

class UniformFixture {
 public:
  explicit UniformFixture(const std::string& ini = kFixtureIni) {
    for (const char* folder :
         {"pics", "pics/navy", "pics/navy/uniforms", "pics/navy/rips", "medals", "temp"}) {
      ::mkdir((dir_ / folder).c_str(), 0755);
    }
    WriteText(dir_ / "data.ini", ini);
    Solid("pics/navy/uniforms/fa.jpg", 200, 150, kUniformColour);
    Solid("pics/navy/rips/fa-rip.jpg", 40, 10, kRipColour);
    Solid("medals/red.jpg", 30, 20, kRedMedal);
    Solid("medals/green.jpg", 30, 20, kGreenMedal);
    Solid("medals/mom.jpg", 30, 20, kMomMedal);
    Solid("medals/tall.jpg", 10, 30, kRedMedal);
    Solid("medals/short.jpg", 10, 20, kRedMedal);
    Solid("medals/mid.jpg", 10, 25, kRedMedal);
  }

  void Solid(const std::string& path, int w, int h, Colour c) const {
    tools::WriteJpeg(dir_ / path, tools::RgbImage(w, h, c.r, c.g, c.b),
                     {.quality = 100, .lumaH = 1, .lumaV = 1});
  }

  std::string DataFile() const { return dir_ / "data.ini"; }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  ScopedCurrentDir cd_{dir_.Path()};
};

// Solid colours come back from JPEG within a step or two.
inline bool Near(imaging::Rgb a, Colour b) {
  return std::abs(a.red - b.r) <= 3 && std::abs(a.green - b.g) <= 3 && std::abs(a.blue - b.b) <= 3;
}

}  // namespace orvane::testing
