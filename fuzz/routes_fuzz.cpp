// The route tables on any request target: a target names one of the routes or none, and a route's
// own path names itself.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "serve/site/routes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<orvane::serve::PathHelp> paths = [] {
    std::vector<orvane::serve::PathHelp> all = orvane::serve::Routes::Paths();
    for (const auto& p : orvane::serve::Routes::WritePaths()) all.push_back(p);
    return all;
  }();
  const std::string target(reinterpret_cast<const char*>(data), size);
  const std::string_view route = orvane::serve::Routes::RouteOf(target);
  if (route.empty()) return 0;
  const bool listed =
      std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return p.path == route; });
  if (!listed) __builtin_trap();
  if (orvane::serve::Routes::RouteOf(std::string(route)) != route) __builtin_trap();
  if (orvane::serve::Routes::RouteOf(std::string(route) + "?" + target) != route) __builtin_trap();
  return 0;
}
