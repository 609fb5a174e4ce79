// What orvane-serve answers at each path.
#pragma once

#include <memory>
#include <string_view>

#include "serve/http_server.hpp"
#include "serve/renderer.hpp"

namespace orvane::serve {

// Query strings longer than this are refused (414).
inline constexpr std::size_t kMaxTargetSize = 64 * 1024;

// GET (or HEAD) of the paths of the routes table: /, /uniforms, /uniform.bmp, /uniform.png,
// /medals, /medal.png and /healthz. 405 for other methods and 414 for an overlong target, whatever the path; 404 for paths
// without a route; 400 for a scale or "all" that means nothing.
std::shared_ptr<const Reply> Route(const Request& request, Renderer& renderer,
                                   std::string_view page);

}  // namespace orvane::serve
