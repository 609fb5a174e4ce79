// What the members' page picks from: the uniforms with their ranks, the medals, and each medal's
// picture, from the club's files as they are now.
#pragma once

#include <string>

#include "serve/http/answer.hpp"
#include "serve/site/club_files.hpp"

namespace orvane::serve {

class ClubLists {
 public:
  explicit ClubLists(ClubFiles& files) : files_(files) {}

  // {"caption": "...", "uniforms": [names], "ranks": {name: [rank codes its ranks line accepts]},
  //  "rankNames": {rank code: its name in [RankNames]}}
  Answer Uniforms() const;
  // {"medals": [{"code", "name", "width", "height", "picture"}]}: the medals to pick, in file
  // order; "name" only for a code that [MedalNames] names.
  Answer Medals() const;
  // 200 with the PNG of the medal a code draws, 404 for a code that is not one of the medals.
  Answer MedalPicture(const std::string& code) const;

 private:
  ClubFiles& files_;
};

}  // namespace orvane::serve
