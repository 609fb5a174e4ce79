/*
 * Settles the file name first, then writes the BMP under it.
 */
#include "compose/save_uniform.hpp"

#include "imaging/bmp_file.hpp"

namespace orvane::compose {

std::string SaveNameFor(const std::string& chosen) {
  // For "a.b/c" the search starts at 4, finds no dot and gives "a.b/c.bmp".
  const std::size_t nameStart = chosen.rfind('/') == std::string::npos ? 0 : chosen.rfind('/') + 1;
  return chosen.find('.', nameStart) == std::string::npos ? chosen + ".bmp" : chosen;
}

std::string SaveUniform(const imaging::Bitmap& picture, const std::string& chosen) {
  const std::string name = SaveNameFor(chosen);
  imaging::ReplaceWithBmpFile(picture, name);
  return name;
}

}  // namespace orvane::compose
