#include "compose/id_line.hpp"

#include "text/text.hpp"

namespace orvane::compose {

std::string RankCode(std::string_view idLine) {
  const auto space = static_cast<std::int64_t>(text::Pos(" ", idLine));
  std::string rank = text::Copy(idLine, 1, space);
  // Tested before trimming: a leading space leaves a rank of one blank, which trims to nothing.
  if (rank.empty()) rank = std::string(idLine);
  return text::Trim(text::LowerCase(rank));
}

}  // namespace orvane::compose
