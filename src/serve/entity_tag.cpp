/*
 * Joins the key and each file's name and digest into one string, then hashes that into a quoted
 * tag.
 */
#include "serve/entity_tag.hpp"

namespace orvane::serve {

std::string EntityTag(std::string_view key, const files::FileVersion& data,
                      const std::map<std::string, files::FileVersion>& pictures) {
  std::string inputs;
  // The length in front keeps the parts apart: "ab" and "c" give 2:ab1:c, while "a" and "bc" give
  // 1:a2:bc.
  const auto add = [&inputs](std::string_view part) {
    inputs += std::to_string(part.size()) + ":";
    inputs += part;
  };
  const auto addFile = [&](std::string_view name, const files::FileVersion& version) {
    add(name);
    add(version.digest.View());
  };
  add(key);
  addFile("", data);
  for (const auto& [name, version] : pictures) addFile(name, version);
  return "\"" + files::ContentDigest::Of(inputs).Hex() + "\"";
}

}  // namespace orvane::serve
