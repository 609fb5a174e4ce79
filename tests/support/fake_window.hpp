// A UniformWindow that records what the command shows.
#pragma once

#include <string>
#include <vector>

#include "composition/uniform_window.hpp"

namespace orvane::testing {

class FakeWindow : public composition::UniformWindow {
 public:
  std::string idLine, uniform, medals;
  bool showAll = false;
  imaging::Bitmap picture;
  bool pictureShown = false;
  bool saveEnabled = false;
  int repaints = 0;
  std::vector<std::string> errors, plain;

  std::string IdLine() const override { return idLine; }
  std::string UniformName() const override { return uniform; }
  std::string MedalList() const override { return medals; }
  bool ShowAllMedals() const override { return showAll; }
  void ShowPicture(imaging::Bitmap p) override {
    picture = std::move(p);
    pictureShown = true;
  }
  imaging::Bitmap& Picture() override { return picture; }
  void PictureChanged() override { ++repaints; }
  void EnableSave() override { saveEnabled = true; }
  void ShowErrorDialog(const std::string& m) override { errors.push_back(m); }
  void ShowPlainMessage(const std::string& m) override { plain.push_back(m); }
};

}  // namespace orvane::testing
