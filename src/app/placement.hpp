// Where the main window goes on screens of any density: at its own position when the whole
// window fits there, otherwise moved just enough to stay inside the screen's available area.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace orvane::app {

// The top-left corner for a window of `frame` size (its frame included) that wants to stand at
// `wanted`. A window larger than `available` keeps its top-left corner inside it, so that the
// title bar stays reachable.
QPoint FitInside(QPoint wanted, QSize frame, const QRect& available);

// Moves the top-level `window` to FitInside(wanted, ...) on the screen it is on, with its frame
// as far as it is known.
void PlaceOnScreen(QWidget& window, QPoint wanted);

}  // namespace orvane::app
