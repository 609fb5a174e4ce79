// Where Create Uniform gets the pictures of a uniform: the desktop programs convert each JPEG into
// a scratch BMP file and load that; a server decodes in memory. Paths are the data file's, relative
// to the folder the pictures are in.
#pragma once

#include <string>

#include "imaging/bitmap.hpp"

namespace orvane::compose {

class PictureSource {
 public:
  virtual ~PictureSource() = default;

  // Each throws the failure of the picture's conversion: "Cannot open file <jpeg>", a JPEG error,
  // a picture over the limits, or a scratch file that cannot be written or loaded.
  virtual imaging::Bitmap Uniform(const std::string& jpeg) = 0;
  // Valid until the next call.
  virtual const imaging::Bitmap& Rip(const std::string& jpeg) = 0;
  virtual const imaging::Bitmap& Medal(const std::string& jpeg) = 0;
};

}  // namespace orvane::compose
