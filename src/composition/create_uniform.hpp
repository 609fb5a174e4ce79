// The Create Uniform command: checks the inputs, looks the uniform up in the data file, draws the
// uniform, its rip and its medals, and returns how it went. Front ends show the outcome; only what
// the window shows while the command runs goes through a progress hook.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "composition/medal_list.hpp"
#include "composition/picture_source.hpp"
#include "datafile/ini_file.hpp"
#include "imaging/JpgToBmp.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::composition {

struct UniformInputs {
  std::string idLine;
  std::string uniform;  // empty when no uniform is chosen
  std::string medals;
  bool showAll = false;
};

enum class Ending {
  Picture,       // the uniform is drawn: Save may be offered
  ErrorDialog,   // an input or data-file check stopped it
  PlainMessage,  // "Error: Check ID Line"
  Failure,       // a picture, a number or a file failed
};

// What a front end may tell the member beside the picture.
struct Notices {
  // Medal codes without an entry in [Medals], drawn with the fallback medal: each once, as first
  // typed.
  std::vector<std::string> fallbackCodes;
  // Copies of medals that lie wholly outside the picture, and those cut off at its edge.
  std::int64_t medalsOutside = 0;
  std::int64_t medalsCut = 0;
  // Entries whose count was other than 1 and drawn once, as Show all Medals was off.
  std::vector<MedalEntry> countsIgnored;

  bool Empty() const {
    return fallbackCodes.empty() && medalsOutside == 0 && medalsCut == 0 && countsIgnored.empty();
  }
};

struct Outcome {
  Ending ending = Ending::Picture;
  // The exact text of the box, lines separated by CR LF; for a failure, its own message (the
  // failure box adds the final "."). Empty for a picture.
  std::string message;
  std::exception_ptr failure;  // what was thrown, for a front end's top-level handler
  // The uniform once it is loaded, with whatever was drawn on it before the run ended.
  std::optional<imaging::Bitmap> picture;
  Notices notices;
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

// The window's form: pictures through the scratch files of "temp/" with `converter`, and the data
// file read afresh from `dataFilePath`.
Outcome CreateUniform(const UniformInputs& inputs, imaging::TJpegToBmp& converter,
                      const std::string& dataFilePath, DrawingProgress* progress = nullptr);

}  // namespace orvane::composition
