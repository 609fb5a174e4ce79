#pragma once

#include <string>
#include <string_view>

namespace orvane::compose {

// The rank code of an ID line: everything up to and including the first space (the whole line when
// it has none), lower-cased and trimmed. A line that starts with a space gives the empty code.
std::string RankCode(std::string_view idLine);

}  // namespace orvane::compose
