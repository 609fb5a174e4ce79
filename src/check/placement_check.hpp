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

// A rectangle on the uniform, in pixels.
struct Box {
  std::int64_t left, top, width, height;

  bool Within(const Box& outer) const;
  bool Overlaps(const Box& other) const;
};

// Where a division's medals go as a member has more of them: rows of three of the widest medal
// from the first row's corner down to the uniform's hem.
Box MedalArea(std::int64_t left, std::int64_t top, std::int64_t widest, std::int64_t hem);

// How many medals of `widest` x `tallest`, laid in rows of three from the corner of `area`, it
// takes until the last of them covers the bottom-right corner of `rip`, which lies within `area`.
std::int64_t MedalsOverRip(const Box& rip, const Box& area, std::int64_t widest,
                           std::int64_t tallest);

// What the window's view cuts off a uniform of this size, as "its right 80 columns and its bottom
// 60 rows"; "" when it shows all of it.
std::string CutOffByWindow(std::int64_t width, std::int64_t height);

// The size of the 24-bit BMP file of a uniform of this size.
std::int64_t BmpFileBytes(std::int64_t width, std::int64_t height);
// "72 MB", "9.4 MB"
std::string Megabytes(std::int64_t bytes);

}  // namespace orvane::check
