#pragma once

#include <string>

#include "imaging/bitmap.hpp"

namespace orvane::compose {

// The name a picture is saved under: the chosen one, with ".bmp" appended when the file's own
// name holds no "." (a dot in a folder's name does not count).
std::string SaveNameFor(const std::string& chosen);

// Writes `picture` as a BMP file under SaveNameFor(chosen), whatever its extension, replacing any
// file there; returns that name. Throws "Cannot create file <name>" or "Cannot write file <name>",
// and then leaves an existing file as it was.
std::string SaveUniform(const imaging::Bitmap& picture, const std::string& chosen);

}  // namespace orvane::compose
