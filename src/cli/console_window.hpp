// The window of a run without a screen: inputs given up front, messages collected as text.
#pragma once

#include <string>

#include "composition/uniform_window.hpp"

namespace orvane::cli {

struct UniformInputs {
  std::string id, uniform, medals;
  bool showAll = false;
};

class ConsoleWindow : public composition::UniformWindow {
 public:
  explicit ConsoleWindow(UniformInputs inputs) : inputs_(std::move(inputs)) {}

  // The message that stopped the run, its lines joined by "\n"; empty when none did.
  const std::string& Stopped() const { return stopped_; }
  // True once the command reached its end (the window would enable Save).
  bool Complete() const { return complete_; }

  std::string IdLine() const override { return inputs_.id; }
  std::string UniformName() const override { return inputs_.uniform; }
  std::string MedalList() const override { return inputs_.medals; }
  bool ShowAllMedals() const override { return inputs_.showAll; }
  void ShowPicture(imaging::Bitmap p) override { picture_ = std::move(p); }
  imaging::Bitmap& Picture() override { return picture_; }
  void PictureChanged() override {}
  void EnableSave() override { complete_ = true; }
  void ShowErrorDialog(const std::string& m) override { Stop(m); }
  void ShowPlainMessage(const std::string& m) override { Stop(m); }

 private:
  void Stop(std::string m) {
    for (std::size_t at; (at = m.find("\r\n")) != std::string::npos;) m.replace(at, 2, "\n");
    stopped_ = std::move(m);
  }

  UniformInputs inputs_;
  imaging::Bitmap picture_;
  std::string stopped_;
  bool complete_ = false;
};

}  // namespace orvane::cli
