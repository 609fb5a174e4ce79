// Runs Create Uniform as the window does and records what the window would show: the picture
// once the uniform is loaded, every repaint, the boxes and whether Save is offered.
#pragma once

#include <string>
#include <vector>

#include "compose/create_uniform.hpp"

namespace orvane::testing {

struct FakeWindow {
  std::string idLine, uniform, medals;
  bool showAll = false;
  imaging::Bitmap picture;
  bool pictureShown = false;
  bool saveEnabled = false;
  int repaints = 0;
  std::vector<std::string> errors, plain;
  compose::Notices notices;  // of the last run

  compose::UniformInputs Inputs() const { return {idLine, uniform, medals, showAll}; }

  // Shows `outcome` as the window does, except that a failure is thrown again, for the tests to
  // tell it by its type.
  void Show(compose::Outcome outcome) {
    if (outcome.picture) {
      picture = std::move(*outcome.picture);
      pictureShown = true;
    }
    notices = std::move(outcome.notices);
    switch (outcome.ending) {
      case compose::Ending::Picture:
        saveEnabled = true;
        break;
      case compose::Ending::ErrorDialog:
        errors.push_back(outcome.message);
        break;
      case compose::Ending::PlainMessage:
        plain.push_back(outcome.message);
        break;
      case compose::Ending::Failure:
        std::rethrow_exception(outcome.failure);
    }
  }
};

// Counts the repaints the window would ask for.
class RepaintCounter : public compose::DrawingProgress {
 public:
  explicit RepaintCounter(int& repaints) : repaints_(repaints) {}
  void PictureChanged(const imaging::Bitmap&) override { ++repaints_; }

 private:
  int& repaints_;
};

inline void CreateUniform(FakeWindow& window, imaging::TJpegToBmp& converter,
                          const std::string& dataFilePath) {
  RepaintCounter repaints(window.repaints);
  window.Show(compose::CreateUniform(window.Inputs(), converter, dataFilePath, &repaints));
}

inline void CreateUniform(FakeWindow& window, compose::PictureSource& pictures,
                          const datafile::IniFile& data) {
  RepaintCounter repaints(window.repaints);
  window.Show(compose::CreateUniform(window.Inputs(), pictures, data, &repaints));
}

}  // namespace orvane::testing
