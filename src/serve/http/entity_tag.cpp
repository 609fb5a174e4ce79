/*
 * Makes a tag from a key and the digests of the files behind an answer, and looks for such a tag
 * in a client's If-None-Match list.
 */
#include "serve/http/entity_tag.hpp"

namespace orvane::serve {

std::string EntityTag(std::string_view key, const files::FileVersion& data,
                      const std::map<std::string, files::FileVersion>& pictures) {
  std::string inputs;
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
  // A map is walked in name order, so the same pictures give the same tag in whatever order they
  // were added.
  for (const auto& [name, version] : pictures) addFile(name, version);
  return "\"" + files::ContentDigest::Of(inputs).Hex() + "\"";
}

bool NamesTag(std::string_view ifNoneMatch, std::string_view etag) {
  while (!ifNoneMatch.empty()) {
    const std::size_t comma = ifNoneMatch.find(',');
    std::string_view tag = ifNoneMatch.substr(0, comma);
    // The comma goes too, so each turn shortens the list and the loop ends; without a comma the
    // rest is the last tag.
    ifNoneMatch.remove_prefix(comma == std::string_view::npos ? ifNoneMatch.size() : comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    // Weakness is ignored in the comparison: W/"a1" matches "a1".
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

}  // namespace orvane::serve
