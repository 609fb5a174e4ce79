// Runs Create Uniform as the window does and records what the window would show: the picture
// once the uniform is loaded, every repaint, the boxes and whether Save is offered.
#pragma once

#include <string>
#include <vector>

#include "composition/create_uniform.hpp"

namespace orvane::testing {

struct FakeWindow {
  std::string idLine, uniform, medals;
  bool showAll = false;
  imaging::Bitmap picture;
  bool pictureShown = false;
  bool saveEnabled = false;
  int repaints = 0;
  std::vector<std::string> errors, plain;
  composition::Notices notices;  // of the last run

  composition::UniformInputs Inputs() const { return {idLine, uniform, medals, showAll}; }

  // Shows `outcome` as the window does; a failure is thrown again, as to the top-level handler.
  void Show(composition::Outcome outcome) {
    if (outcome.picture) {
      picture = std::move(*outcome.picture);
      pictureShown = true;
    }
    notices = std::move(outcome.notices);
    switch (outcome.ending) {
      case composition::Ending::Picture:
        saveEnabled = true;
        break;
      case composition::Ending::ErrorDialog:
        errors.push_back(outcome.message);
        break;
      case composition::Ending::PlainMessage:
        plain.push_back(outcome.message);
        break;
      case composition::Ending::Failure:
        std::rethrow_exception(outcome.failure);
    }
  }
};

// Counts the repaints the window would ask for.
class RepaintCounter : public composition::DrawingProgress {
 public:
  explicit RepaintCounter(int& repaints) : repaints_(repaints) {}
  void PictureChanged(const imaging::Bitmap&) override { ++repaints_; }

 private:
  int& repaints_;
};

inline void CreateUniform(FakeWindow& window, imaging::TJpegToBmp& converter,
                          const std::string& dataFilePath) {
  RepaintCounter repaints(window.repaints);
  window.Show(composition::CreateUniform(window.Inputs(), converter, dataFilePath, &repaints));
}

inline void CreateUniform(FakeWindow& window, composition::PictureSource& pictures,
                          const datafile::IniFile& data) {
  RepaintCounter repaints(window.repaints);
  window.Show(composition::CreateUniform(window.Inputs(), pictures, data, &repaints));
}

}  // namespace orvane::testing
