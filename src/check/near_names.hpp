// Which of the names the program reads a keeper may have meant by a name it does not read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane::check {

// Names a keeper may have meant for one another: letter case aside, one letter added, dropped,
// changed or two swapped; two such for longer names.
bool NearNames(std::string_view a, std::string_view b);

// Of `names`, the nearest to `name` that NearNames allows (the first of equals); "" when none is.
std::string NearestName(std::string_view name, const std::vector<std::string>& names);

}  // namespace orvane::check
