// What the Create Uniform command needs from the window it runs in. The Qt window implements it;
// so do the command-line composer and the tests.
#pragma once

#include <string>

#include "imaging/bitmap.hpp"

namespace orvane::composition {

class UniformWindow {
 public:
  virtual ~UniformWindow() = default;

  virtual std::string IdLine() const = 0;
  virtual std::string UniformName() const = 0;  // empty when no uniform is chosen
  virtual std::string MedalList() const = 0;
  virtual bool ShowAllMedals() const = 0;

  // Replaces the picture on show.
  virtual void ShowPicture(imaging::Bitmap picture) = 0;
  // The picture on show, to draw on; PictureChanged() follows every drawing.
  virtual imaging::Bitmap& Picture() = 0;
  virtual void PictureChanged() = 0;
  virtual void EnableSave() = 0;

  // "Error" box with an error sign; lines are separated by CR LF.
  virtual void ShowErrorDialog(const std::string& message) = 0;
  // Box captioned with the application title, without a sign.
  virtual void ShowPlainMessage(const std::string& message) = 0;
};

}  // namespace orvane::composition
