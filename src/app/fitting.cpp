#include "app/fitting.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace orvane::app {

namespace {

constexpr const char* kScrollAreaName = "fittedContents";
// Below this the window would be of no use, scrolled or not.
constexpr int kSmallest = 120;

// The widgets reached by Tab, in order.
std::vector<QWidget*> TabOrder(QWidget& window) {
  std::vector<QWidget*> order;
  for (QWidget* w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
  }
  return order;
}

// Moves every control of `window` into a scroll area that fills it, keeping their places,
// their tab order and the keyboard focus.
QScrollArea* ScrollContents(QWidget& window, QSize layout) {
  const std::vector<QWidget*> order = TabOrder(window);
  QWidget* const focused = window.focusWidget();
  auto* area = new QScrollArea(&window);
  area->setObjectName(kScrollAreaName);
  area->setFrameShape(QFrame::NoFrame);
  area->setFocusPolicy(Qt::NoFocus);
  auto* contents = new QWidget;
  contents->setFixedSize(layout);
  contents->setBackgroundRole(window.backgroundRole());
  contents->setAutoFillBackground(true);
  const QObjectList children = window.children();
  for (QObject* child : children) {
    auto* control = qobject_cast<QWidget*>(child);
    if (!control || control == area || control->isWindow()) continue;
    const bool hidden = control->isHidden();
    control->setParent(contents);
    control->setHidden(hidden);
  }
  area->setWidget(contents);
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  area->show();
  if (focused) focused->setFocus();
  return area;
}

}  // namespace

QSize FittedSize(QSize layout, QSize room, int scrollBar) {
  if (layout.width() <= room.width() && layout.height() <= room.height()) return layout;
  // A scroll bar for one direction takes room from the other, which may then need one too.
  bool across = false;
  bool down = false;
  for (int pass = 0; pass < 2; ++pass) {
    across = layout.width() + (down ? scrollBar : 0) > room.width();
    down = layout.height() + (across ? scrollBar : 0) > room.height();
  }
  const int width = std::min(layout.width() + (down ? scrollBar : 0), room.width());
  const int height = std::min(layout.height() + (across ? scrollBar : 0), room.height());
  return {std::max(width, kSmallest), std::max(height, kSmallest)};
}

void FitToScreen(QWidget& window, QSize layout) {
  const QScreen* screen = window.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QSize frame = window.frameGeometry().size() - window.size();
  const QSize fitted =
      FittedSize(layout, screen->availableGeometry().size() - frame,
                 window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window));
  auto* area = window.findChild<QScrollArea*>(kScrollAreaName, Qt::FindDirectChildrenOnly);
  if (!area && fitted == layout) return;
  if (!area) area = ScrollContents(window, layout);
  window.setFixedSize(fitted);
  area->setGeometry(0, 0, fitted.width(), fitted.height());
}

}  // namespace orvane::app
