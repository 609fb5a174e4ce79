// What the keeper's sheet sends to preview, apply or undo a change: strict JSON, refused whole
// when it is anything else.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datafile/data_file_edit.hpp"

namespace orvane::serve {

// {"version": "<the sheet's version>", "changes": [{"section": .., "key": .., "value": ..}, ..]}
// with each value a string or a whole number; other members are refused, as is any byte after it.
struct KeeperRequest {
  std::string version;
  std::vector<datafile::KeyChange> changes;
};

// The request, or why it is none (for a 400).
std::variant<KeeperRequest, std::string> ReadKeeperRequest(std::string_view body);

}  // namespace orvane::serve
