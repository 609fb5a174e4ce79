#include "app/picture_view.hpp"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace orvane::app {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void PictureView::SetPicture(imaging::Bitmap picture) {
  picture_ = std::move(picture);
  update();
}

QImage PictureView::VisibleImage() const {
  const int w = std::min(picture_.Width(), width());
  const int h = std::min(picture_.Height(), height());
  QImage image(std::max(w, 0), std::max(h, 0), QImage::Format_RGB888);
  if (image.isNull()) return image;  // Qt could not allocate it
  for (int y = 0; y < h; ++y) {
    uchar* out = image.scanLine(y);
    for (int x = 0; x < w; ++x) {
      const imaging::Rgb c = picture_.PixelAt(x, y);
      out[3 * x] = c.red;
      out[3 * x + 1] = c.green;
      out[3 * x + 2] = c.blue;
    }
  }
  return image;
}

void PictureView::paintEvent(QPaintEvent*) {
  if (picture_.Empty()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, VisibleImage());
}

}  // namespace orvane::app
