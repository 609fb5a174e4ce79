/*
 * Works out how rip, medals and window lie against the uniform, and words the result as a phrase
 * to follow the name of a setting or picture. A piece covers start up to, but not including, start
 * + length, so touching an edge is not crossing it. The functions keep no state, and those that
 * describe a fault in the placement return "" when there is none.
 */
#include "check/placement_check.hpp"

#include <cstdio>

namespace orvane::check {

namespace {

std::string Str(std::int64_t n) {
  return std::to_string(n);
}

std::string Edge(const Axis& axis, std::int64_t extent) {
  return "the uniform, which is " + Str(extent) + " " + axis.extent;
}

}  // namespace

// The two wholly-off cases come first, so the counts below stay under the rip's length. A start of
// 470 with length 30 on an extent of 480 gives 470 + 30 - 480 = 20 columns off the far edge.
std::string RipOffUniform(const Axis& axis, std::int64_t start, std::int64_t length,
                          std::int64_t extent) {
  if (start >= extent)
    return std::string("puts the rip wholly ") + axis.after + " " + Edge(axis, extent);
  if (start + length <= 0)
    return std::string("puts the rip wholly ") + axis.before + " the uniform";
  const std::string part = " of the rip's " + Str(length) + " " + axis.units + " ";
  if (start < 0) return "puts " + Str(-start) + part + axis.before + " the uniform";
  if (start + length > extent) {
    return "puts " + Str(start + length - extent) + part + axis.after + " " + Edge(axis, extent);
  }
  return "";
}

std::string MedalRowOffUniform(const Axis& axis, std::int64_t start, std::int64_t medal,
                               const std::string& medalFile, std::int64_t extent) {
  if (start >= extent) {
    return std::string("starts the first medal row ") + axis.after + " " + Edge(axis, extent);
  }
  if (start < 0) return std::string("starts the first medal row ") + axis.before + " the uniform";
  // An exact fit passes: a start of 230 and a medal of 100 end at 330 on a uniform 330 high.
  if (start + medal > extent) {
    return std::string("leaves no room for one medal of the ") + axis.largest + " (" + medalFile +
           ", " + Str(medal) + " " + axis.extent + ") on " + Edge(axis, extent);
  }
  return "";
}

bool Box::Within(const Box& outer) const {
  return left >= outer.left && top >= outer.top && left + width <= outer.left + outer.width &&
         top + height <= outer.top + outer.height;
}

bool Box::Overlaps(const Box& other) const {
  return left < other.left + other.width && other.left < left + width &&
         top < other.top + other.height && other.top < top + height;
}

// A first row at or below the hem gives height 0, not a negative one.
Box MedalArea(std::int64_t left, std::int64_t top, std::int64_t widest, std::int64_t hem) {
  return {left, top, 3 * widest, hem > top ? hem - top : 0};
}

std::int64_t MedalsOverRip(const Box& rip, const Box& area, std::int64_t widest,
                           std::int64_t tallest) {
  // Division rounded up: how many steps it takes to cover `length`. A step of 0 would divide by
  // zero, so it counts as one.
  const auto reach = [](std::int64_t length, std::int64_t step) {
    return step > 0 ? (length + step - 1) / step : 1;
  };
  const std::int64_t rows = reach(rip.top + rip.height - area.top, tallest);
  const std::int64_t columns = reach(rip.left + rip.width - area.left, widest);
  // Full rows before the last, plus the columns in it. With the area at 0,0, medals 40 x 50 and a
  // rip ending at 90 across and 80 down, that is 2 rows and 3 columns: 3 * 1 + 3 = 6.
  return 3 * (rows - 1) + columns;
}

std::string CutOffByWindow(std::int64_t width, std::int64_t height) {
  std::string cut;
  if (width > kWindowViewWidth) cut = "its right " + Str(width - kWindowViewWidth) + " columns";
  if (height > kWindowViewHeight) {
    cut += (cut.empty() ? "" : " and ") + std::string("its bottom ") +
           Str(height - kWindowViewHeight) + " rows";
  }
  return cut;
}

std::int64_t BmpFileBytes(std::int64_t width, std::int64_t height) {
  constexpr std::int64_t kHeaders = 14 + 40;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels are 15 bytes, stored as 16.
  return kHeaders + ((width * 3 + 3) / 4 * 4) * height;
}

std::string Megabytes(std::int64_t bytes) {
  char text[32];
  const double mb = static_cast<double>(bytes) / 1e6;
  std::snprintf(text, sizeof text, mb >= 10 ? "%.0f MB" : "%.1f MB", mb);
  return text;
}

}  // namespace orvane::check
