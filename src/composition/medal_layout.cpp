#include "composition/medal_layout.hpp"

#include <algorithm>
#include <limits>

namespace orvane::composition {

namespace {

// y only ever grows, and once it is past every picture nothing more can land; saturating keeps it
// from overflowing however many rows follow.
constexpr std::int64_t kFarBelow = std::numeric_limits<std::int64_t>::max() / 4;

std::int64_t Advance(std::int64_t y, std::int64_t by) {
  return by >= kFarBelow - std::max<std::int64_t>(y, 0) ? kFarBelow : y + by;
}

}  // namespace

MedalLayout::MedalLayout(std::int64_t left, std::int64_t top, std::function<std::int64_t()> rowLeft)
    : x_(left), y_(top), rowLeft_(std::move(rowLeft)) {}

void MedalLayout::PlaceOne(imaging::Bitmap& target, const imaging::Bitmap& medal,
                           const std::function<void()>& drawn) {
  const std::int64_t right = x_ + medal.Width(), bottom = y_ + medal.Height();
  if (x_ >= target.Width() || y_ >= target.Height() || right <= 0 || bottom <= 0) {
    ++outside_;
  } else if (x_ < 0 || y_ < 0 || right > target.Width() || bottom > target.Height()) {
    ++cut_;
  }
  target.Draw(x_, y_, medal);
  drawn();
  x_ += medal.Width();
  rowHeight_ = std::max<std::int64_t>(rowHeight_, medal.Height());
  if (++rowCount_ == 3) {
    rowCount_ = 0;
    y_ = Advance(y_, rowHeight_);
    rowHeight_ = 0;
    x_ = rowLeft_();
  }
}

std::int64_t MedalLayout::RowsThatMiss(const imaging::Bitmap& target, std::int64_t w,
                                       std::int64_t h) const {
  constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
  const bool missesAcross = x_ >= target.Width() || x_ + 3 * w <= 0;
  if (missesAcross || h == 0 || y_ >= target.Height()) return kAll;
  if (y_ + h > 0) return 0;
  return -y_ / h;  // rows above the picture, before the first that reaches into it
}

void MedalLayout::Place(imaging::Bitmap& target, const imaging::Bitmap& medal, std::int64_t times,
                        const std::function<void()>& drawn) {
  const std::int64_t w = medal.Width(), h = medal.Height();
  while (times > 0) {
    if (rowCount_ == 0 && times >= 3) {
      const std::int64_t skip = std::min(times / 3, RowsThatMiss(target, w, h));
      if (skip > 0) {
        // Each skipped row of this medal moves down by its height and starts again at the left.
        y_ = skip > kFarBelow / std::max<std::int64_t>(h, 1) ? kFarBelow : Advance(y_, skip * h);
        times -= 3 * skip;
        outside_ += 3 * skip;
        continue;
      }
    }
    PlaceOne(target, medal, drawn);
    --times;
  }
}

}  // namespace orvane::composition
