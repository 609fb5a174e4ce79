/*
 * Tells whether two names are close enough to be a slip for one another, and picks the closest
 * from a list. NearestName lets NearNames filter the candidates and then ranks the rest by
 * Distance, so its answer keeps within the limit Allowed sets.
 */
#include "check/near_names.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace orvane::check {

namespace {

// Edit distance with swaps of neighbours (optimal string alignment), letter case aside.
std::size_t Distance(std::string_view a, std::string_view b) {
  const std::string x = text::LowerCase(a), y = text::LowerCase(b);
  std::vector<std::vector<std::size_t>> d(x.size() + 1, std::vector<std::size_t>(y.size() + 1));
  for (std::size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    for (std::size_t j = 1; j <= y.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // A swap costs one edit instead of two changes: "ab" against "ba" takes d[0][0] + 1 = 1.
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[x.size()][y.size()];
}

// The shorter name decides, in bytes: "medal" against "medals" may differ by one edit, "medals"
// against "medalist" by two.
std::size_t Allowed(std::string_view a, std::string_view b) {
  return std::min(a.size(), b.size()) >= 6 ? 2 : 1;
}

}  // namespace

bool NearNames(std::string_view a, std::string_view b) {
  if (text::SameText(a, b)) return false;
  const std::size_t allowed = Allowed(a, b);
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > allowed) return false;
  return Distance(a, b) <= allowed;
}

std::string NearestName(std::string_view name, const std::vector<std::string>& names) {
  std::string nearest;
  std::size_t best = 0;
  for (const std::string& other : names) {
    if (!NearNames(name, other)) continue;
    const std::size_t distance = Distance(name, other);
    // The strict comparison keeps the first of equals.
    if (nearest.empty() || distance < best) {
      nearest = other;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace orvane::check
