// A clean data set of two ranks on 400 x 300 uniforms with 80 x 30 rips clear of the medals, for
// the checker's tables of a keeper's mistakes, each made from it by changing a few lines.
#pragma once

#include <vector>

#include "support/uniform_fixture.hpp"

namespace orvane::testing {

inline const char* const kPlacedIni =
    "[UniformTypes]\n"   // 1
    "Navy Dress=navy\n"  // 2
    "[navy]\n"           // 3
    "ranks=fa,va\n"      // 4
    "ranks.substrings=known\n"
    "dir=pics/navy\n"      // 6
    "fa.uniform=fa.jpg\n"  // 7
    "fa.rip=fa-rip.jpg\n"
    "fa.riptop=100\n"      // 9
    "fa.ripleft=200\n"     // 10
    "va.uniform=va.jpg\n"  // 11
    "va.rip=fa-rip.jpg\n"
    "va.riptop=100\n"    // 13
    "va.ripleft=200\n"   // 14
    "medals.left=110\n"  // 15
    "medals.top=90\n"    // 16
    "[Medals]\n"
    "red=red.jpg\n"     // 18
    "tall=tall.jpg\n";  // 19

struct Picture {
  const char* path;
  int width, height;
};

// The clean set's pictures, then `over` them those of a mistake, all in the uniforms' colour.
inline void MakePlacedPictures(const UniformFixture& fixture, const std::vector<Picture>& over) {
  const std::vector<Picture> clean = {{"pics/navy/uniforms/fa.jpg", 400, 300},
                                      {"pics/navy/uniforms/va.jpg", 400, 300},
                                      {"pics/navy/rips/fa-rip.jpg", 80, 30},
                                      {"medals/tall.jpg", 28, 40}};
  for (const std::vector<Picture>* set : {&clean, &over}) {
    for (const Picture& p : *set) fixture.Solid(p.path, p.width, p.height, kUniformColour);
  }
}

}  // namespace orvane::testing
