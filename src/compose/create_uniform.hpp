// The Create Uniform command: checks the inputs, looks the uniform up in the data file, draws the
// uniform, its rip and its medals, and returns how it went. Front ends show the outcome; only what
// the window shows while the command runs goes through a progress hook.
#pragma once

#include <optional>
#include <string>
#include <variant>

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

// What the data file says of a run's uniform and rank before any picture is read: where the
// uniform's entries are, or why the run ends before it reads one. A front end that looks it up to
// weigh the work hands it to the run, which so does not look it up again.
struct UniformLookUp {
  struct Found {
    std::string division, rank, dir, uniformFile, ripFile;
  };
  struct Stopped {
    Ending ending;
    std::string message;
    Field field = Field::None;
  };
  std::variant<Found, Stopped> found;

  // The picture the run reads first, the uniform's, as the data file names it; nothing when the
  // run ends before it reads one.
  std::optional<std::string> UniformPicture() const;
};

UniformLookUp LookUpUniform(const UniformInputs& inputs, const datafile::IniFile& data);

// Values are read from `data` when their step comes, so a run that stops early reads no further.
// Nothing is thrown: every failure ends the run and is returned.
Outcome CreateUniform(const UniformInputs& inputs, PictureSource& pictures,
                      const datafile::IniFile& data, DrawingProgress* progress = nullptr);
// The same run from what LookUpUniform found of these inputs in `data`.
Outcome CreateUniform(const UniformInputs& inputs, const UniformLookUp& lookUp,
                      PictureSource& pictures, const datafile::IniFile& data,
                      DrawingProgress* progress = nullptr);

// The window's form: pictures through the scratch files of "temp/" with `converter`, and the data
// file read afresh from `dataFilePath`.
Outcome CreateUniform(const UniformInputs& inputs, imaging::TJpegToBmp& converter,
                      const std::string& dataFilePath, DrawingProgress* progress = nullptr);

}  // namespace orvane::compose
