// How a run of Create Uniform ended, typed: the ending, the input it is about, the kind of failure
// and the exact text. Front ends switch on these; none compares a message or rethrows a failure to
// learn what it was.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compose/medal_list.hpp"
#include "imaging/bitmap.hpp"

namespace orvane::compose {

enum class Ending {
  Picture,       // the uniform is drawn: Save may be offered
  ErrorDialog,   // an input or data-file check stopped it
  PlainMessage,  // "Error: Check ID Line"
  Failure,       // a picture, a number or a file failed
};

// The input a message is about; None for the data file and its pictures. A data file's entry
// missing for a rank code that its ranks text lets in only as a piece of a longer code is about
// the ID line.
enum class Field { None, IdLine, Uniform, MedalList };

enum class FailureKind {
  None,         // not a failure
  Conversion,   // a number that does not convert
  File,         // a file that cannot be opened, created or written
  Picture,      // a picture that cannot be decoded or loaded, or is over the limits
  NotJpeg,      // a picture file that does not start like a JPEG at all
  TooLarge,     // refused by a front end before the work: the result would be too large for it
  Overloaded,   // refused by a front end before the work: no room for it now
  OutOfMemory,  // memory ran out
  Other,        // anything else
};

// A failure as caught, once, by its type.
struct Failure {
  FailureKind kind = FailureKind::Other;
  Field field = Field::None;
  std::string message;        // its own text; the failure box adds the final "."
  std::exception_ptr thrown;  // for a caller that needs its type; its text is `message`
};

// Runs `step`: nothing when it returns, the failure when it throws.
std::optional<Failure> Attempt(const std::function<void()>& step);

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
  Field field = Field::None;
  FailureKind failureKind = FailureKind::None;
  // The exact text of the box, lines separated by CR LF; for a failure, its own message (the
  // failure box adds the final "."). Empty for a picture.
  std::string message;
  std::exception_ptr failure;  // what was thrown, for a caller that needs its type
  // For a failure while a picture was read: that picture, as the data file names it.
  std::string failedPicture;
  // The uniform once it is loaded, with whatever was drawn on it before the run ended.
  std::optional<imaging::Bitmap> picture;
  Notices notices;
};

}  // namespace orvane::compose
