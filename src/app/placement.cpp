/*
 * Clamps a window's wanted corner to the screen's available area, each axis on its own, and moves
 * the window only if that changes its position.
 */
#include "app/placement.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orvane::app {

namespace {

int FitAxis(int wanted, int length, int first, int areaLength) {
  // The outer max wins for an oversized window: in an area from 0 to 1000, length 1200 gives -200,
  // then 0, while length 300 wanted at 900 gives 700.
  return std::max(first, std::min(wanted, first + areaLength - length));
}

}  // namespace

QPoint FitInside(QPoint wanted, QSize frame, const QRect& available) {
  return {FitAxis(wanted.x(), frame.width(), available.left(), available.width()),
          FitAxis(wanted.y(), frame.height(), available.top(), available.height())};
}

void PlaceOnScreen(QWidget& window, QPoint wanted) {
  const QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QPoint place =
      FitInside(wanted, window.frameGeometry().size(), screen->availableGeometry());
  if (place != window.pos()) window.move(place);
}

}  // namespace orvane::app
