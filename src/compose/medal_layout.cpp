#include "compose/medal_layout.hpp"

#include <algorithm>
#include <limits>

namespace orvane::compose {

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

void MedalLayout::PlaceOne(const Sizes& sizes,
                           const std::function<void(std::int64_t, std::int64_t)>& at) {
  const std::int64_t right = x_ + sizes.medalWidth, bottom = y_ + sizes.medalHeight;
  if (x_ >= sizes.targetWidth || y_ >= sizes.targetHeight || right <= 0 || bottom <= 0) {
    ++outside_;
  } else if (x_ < 0 || y_ < 0 || right > sizes.targetWidth || bottom > sizes.targetHeight) {
    ++cut_;
  }
  at(x_, y_);
  x_ += sizes.medalWidth;
  rowHeight_ = std::max<std::int64_t>(rowHeight_, sizes.medalHeight);
  if (++rowCount_ == 3) {
    rowCount_ = 0;
    y_ = Advance(y_, rowHeight_);
    rowHeight_ = 0;
    x_ = rowLeft_();
  }
}

std::int64_t MedalLayout::RowsThatMiss(const Sizes& sizes) const {
  constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
  const std::int64_t h = sizes.medalHeight;
  const bool missesAcross = x_ >= sizes.targetWidth || x_ + 3 * sizes.medalWidth <= 0;
  if (missesAcross || h == 0 || y_ >= sizes.targetHeight) return kAll;
  if (y_ + h > 0) return 0;
  return -y_ / h;  // rows above the picture, before the first that reaches into it
}

void MedalLayout::Place(imaging::Bitmap& target, const imaging::Bitmap& medal, std::int64_t times,
                        const std::function<void()>& drawn) {
  Place(target.Width(), target.Height(), medal.Width(), medal.Height(), times,
        [&](std::int64_t x, std::int64_t y) {
          target.Draw(x, y, medal);
          drawn();
        });
}

void MedalLayout::Place(std::int64_t targetWidth, std::int64_t targetHeight,
                        std::int64_t medalWidth, std::int64_t medalHeight, std::int64_t times,
                        const std::function<void(std::int64_t x, std::int64_t y)>& at) {
  const Sizes sizes{targetWidth, targetHeight, medalWidth, medalHeight};
  const std::int64_t h = medalHeight;
  while (times > 0) {
    if (rowCount_ == 0 && times >= 3) {
      const std::int64_t skip = std::min(times / 3, RowsThatMiss(sizes));
      if (skip > 0) {
        // Each skipped row of this medal moves down by its height and starts again at the left.
        y_ = skip > kFarBelow / std::max<std::int64_t>(h, 1) ? kFarBelow : Advance(y_, skip * h);
        times -= 3 * skip;
        outside_ += 3 * skip;
        continue;
      }
    }
    PlaceOne(sizes, at);
    --times;
  }
}

}  // namespace orvane::compose
