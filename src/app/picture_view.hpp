// Shows a Bitmap from the top-left corner, cut off at the view's size. On dense screens each
// picture pixel becomes a square block of whole device pixels, never smoothed.
#pragma once

#include <QWidget>

#include "imaging/bitmap.hpp"

namespace orvane::app {

class PictureView : public QWidget {
 public:
  explicit PictureView(QWidget* parent = nullptr);

  const imaging::Bitmap& Picture() const { return picture_; }
  imaging::Bitmap& Picture() { return picture_; }
  void SetPicture(imaging::Bitmap picture);
  // Shows a picture that is still being drawn, owned elsewhere, until the next SetPicture.
  void ShowWhileDrawn(const imaging::Bitmap& picture);
  // The part of the picture on show, as Qt draws it.
  QImage VisibleImage() const;
  // Device pixels per picture pixel at `devicePixelRatio`: the largest whole number not above
  // it, and at least 1.
  static int PixelScale(qreal devicePixelRatio);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const imaging::Bitmap& Shown() const { return drawing_ ? *drawing_ : picture_; }

  imaging::Bitmap picture_;
  const imaging::Bitmap* drawing_ = nullptr;
};

}  // namespace orvane::app
