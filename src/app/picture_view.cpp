#include "app/picture_view.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane::app {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureView::SetPicture(imaging::Bitmap picture) {
  picture_ = std::move(picture);
  drawing_ = nullptr;
  update();
}

void PictureView::ShowWhileDrawn(const imaging::Bitmap& picture) {
  drawing_ = &picture;
  update();
}

QImage PictureView::VisibleImage() const {
  const imaging::Bitmap& shown = Shown();
  const int w = std::min(shown.Width(), width());
  const int h = std::min(shown.Height(), height());
  QImage image(std::max(w, 0), std::max(h, 0), QImage::Format_RGB888);
  if (image.isNull()) return image;  // Qt could not allocate it
  for (int y = 0; y < h; ++y) {
    uchar* out = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const imaging::Rgb c = shown.PixelAt(x, y);
      out[3 * x] = c.red;
      out[3 * x + 1] = c.green;
      out[3 * x + 2] = c.blue;
    }
  }
  return image;
}

int PictureView::PixelScale(qreal devicePixelRatio) {
  // A small tolerance, since ratios such as 2 may arrive as 1.9999.
  return std::max(1, static_cast<int>(std::floor(devicePixelRatio + 1e-6)));
}

void PictureView::paintEvent(QPaintEvent*) {
  if (Shown().Empty()) return;
  QPainter painter(this);
  const qreal ratio = painter.deviceTransform().m11();
  QImage image = VisibleImage();
  // Tells the painter how large the image is in window units, so that it copies pixels in blocks
  // of PixelScale() without resampling.
  image.setDevicePixelRatio(ratio / PixelScale(ratio));
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QPointF(0, 0), image);
}

}  // namespace orvane::app
