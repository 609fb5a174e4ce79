// How the pieces of a uniform lie on it, in the words the checker tells a keeper: the rip and the
// first medal row against the uniform's edges, the uniform against the window's view, and the
// size of the file a member saves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::check {

// The window shows the uniform unscaled from its top-left corner, cut off at this size.
inline constexpr int kWindowViewWidth = 400;
inline constexpr int kWindowViewHeight = 300;

// A saved uniform larger than this is a file a member notices.
inline constexpr std::int64_t kNoticeableBmpBytes = 10'000'000;

// One direction across the uniform, with the words for it.
struct Axis {
  const char* before;   // "left of", "above"
  const char* after;    // "right of", "below"
  const char* units;    // "columns", "rows"
  const char* extent;   // "wide", "high"
  const char* largest;  // "widest", "tallest"
};
inline constexpr Axis kAcross{"left of", "right of", "columns", "wide", "widest"};
inline constexpr Axis kDown{"above", "below", "rows", "high", "tallest"};

// How RipOffUniform begins when the rip lies wholly off the uniform.
inline constexpr std::string_view kWholly = "puts the rip wholly ";

// How a rip `length` long placed at `start` lies along `axis` of a uniform `extent` long, as
// "puts the rip wholly right of the uniform, which is 480 wide" or "puts 15 of the rip's 30 rows
// above the uniform"; "" when it lies inside.
std::string RipOffUniform(const Axis& axis, std::int64_t start, std::int64_t length,
                          std::int64_t extent);

// How the first medal row starting at `start` lies along `axis` of a uniform `extent` long, where
// the largest medal along that axis is `medal` long: "starts the first medal row below the
// uniform, which is 330 high", or "leaves no room for one medal of the tallest (...) on the
// uniform, which is 330 high"; "" when one such medal fits.
std::string MedalRowOffUniform(const Axis& axis, std::int64_t start, std::int64_t medal,
                               const std::string& medalFile, std::int64_t extent);

// What the window's view cuts off a uniform of this size, as "its right 80 columns and its bottom
// 60 rows"; "" when it shows all of it.
std::string CutOffByWindow(std::int64_t width, std::int64_t height);

// The size of the 24-bit BMP file of a uniform of this size.
std::int64_t BmpFileBytes(std::int64_t width, std::int64_t height);
// "72 MB", "9.4 MB"
std::string Megabytes(std::int64_t bytes);

}  // namespace orvane::check
