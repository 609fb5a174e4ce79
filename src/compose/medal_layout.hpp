// Lays medals out left to right in rows of three; each row starts at the left edge and lies below
// the one before by the height of that row's tallest medal.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/bitmap.hpp"

namespace orvane::compose {

class MedalLayout {
 public:
  // `rowLeft` gives the left edge for each new row (the data file is asked again each time).
  MedalLayout(std::int64_t left, std::int64_t top, std::function<std::int64_t()> rowLeft);

  // Places `times` copies of `medal` (none when times <= 0), drawing onto `target` and calling
  // `drawn` after each drawing. Copies that cannot land inside the target are not drawn, and whole
  // rows of them are skipped at once, so any count finishes at once with the same picture.
  void Place(imaging::Bitmap& target, const imaging::Bitmap& medal, std::int64_t times,
             const std::function<void()>& drawn);
  // The same for a target and a medal of these sizes, without drawing: `at` is told the top-left
  // corner of each copy that would be drawn.
  void Place(std::int64_t targetWidth, std::int64_t targetHeight, std::int64_t medalWidth,
             std::int64_t medalHeight, std::int64_t times,
             const std::function<void(std::int64_t x, std::int64_t y)>& at);

  std::int64_t X() const { return x_; }
  std::int64_t Y() const { return y_; }
  // Copies placed so far that lie wholly outside the target, and those cut off at its edge.
  std::int64_t Outside() const { return outside_; }
  std::int64_t Cut() const { return cut_; }

 private:
  struct Sizes {
    std::int64_t targetWidth, targetHeight, medalWidth, medalHeight;
  };
  void PlaceOne(const Sizes& sizes, const std::function<void(std::int64_t, std::int64_t)>& at);
  // How many rows of three copies of the medal, starting at the current row, fall wholly outside
  // the target.
  std::int64_t RowsThatMiss(const Sizes& sizes) const;

  std::int64_t x_, y_;
  std::int64_t rowHeight_ = 0;
  int rowCount_ = 0;
  std::int64_t outside_ = 0, cut_ = 0;
  std::function<std::int64_t()> rowLeft_;
};

}  // namespace orvane::compose
