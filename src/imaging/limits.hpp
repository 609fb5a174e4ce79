#pragma once

#include <cstdint>

namespace orvane::imaging {

// The largest picture, in pixels, that is decoded or loaded; anything larger is refused before
// memory is set aside for it.
inline constexpr std::int64_t kMaxPicturePixels = 64'000'000;

}  // namespace orvane::imaging
