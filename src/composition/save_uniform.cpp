/*
 * Writes a picture as a BMP file and returns the name it was really written under.
 */
#include "composition/save_uniform.hpp"

#include "imaging/bmp_file.hpp"

namespace orvane::composition {

std::string SaveNameFor(const std::string& chosen) {
  // "kit" becomes "kit.bmp"; "kit.v2" stays.
  return chosen.find('.') == std::string::npos ? chosen + ".bmp" : chosen;
}

std::string SaveUniform(const imaging::Bitmap& picture, const std::string& chosen) {
  const std::string name = SaveNameFor(chosen);
  imaging::ReplaceWithBmpFile(picture, name);
  return name;
}

}  // namespace orvane::composition
