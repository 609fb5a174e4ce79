// The Create Uniform command: checks the inputs, looks the uniform up in the data file, draws the
// uniform, its rip and its medals, and returns how it went. Front ends show the outcome; only what
// the window shows while the command runs goes through a progress hook.
#pragma once

#include <optional>
#include <string>

#include "compose/outcome.hpp"
#include "compose/picture_source.hpp"
#include "datafile/ini_file.hpp"
#include "imaging/JpgToBmp.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::compose {

struct UniformInputs {
  std::string idLine;
  std::string uniform;  // empty when no uniform is chosen
  std::string medals;
  bool showAll = false;
};

// Told after the uniform is loaded and after each drawing on it, with the picture that the
// outcome will hold (valid until the command returns).
class DrawingProgress {
 public:
  virtual ~DrawingProgress() = default;
  virtual void PictureChanged(const imaging::Bitmap& picture) = 0;
};

// Values are read from `data` when their step comes, so a run that stops early reads no further.
// Nothing is thrown: every failure ends the run and is returned.
Outcome CreateUniform(const UniformInputs& inputs, PictureSource& pictures,
                      const datafile::IniFile& data, DrawingProgress* progress = nullptr);

// The picture a run with these inputs reads first, the uniform's, as `data` names it; nothing when
// the run ends before it reads one. A front end may so weigh the work before it asks for it.
std::optional<std::string> UniformPictureOf(const UniformInputs& inputs,
                                            const datafile::IniFile& data);

// The window's form: pictures through the scratch files of "temp/" with `converter`, and the data
// file read afresh from `dataFilePath`.
Outcome CreateUniform(const UniformInputs& inputs, imaging::TJpegToBmp& converter,
                      const std::string& dataFilePath, DrawingProgress* progress = nullptr);

}  // namespace orvane::compose
