// The window on screens too small for it (a laptop at a large scale factor): where the window at
// its fixed size does not fit the screen's free area, its contents go into a scroll area in a
// window as large as fits, so that every control can still be reached. Where it fits, nothing
// changes.
#pragma once

#include <QSize>

class QWidget;

namespace orvane::app {

// The size of the window's own area for contents of `layout` size in `room` (the free area less
// the window's frame): `layout` where it fits, else cut to `room` with space for the scroll bars
// the cut needs, each `scrollBar` wide.
QSize FittedSize(QSize layout, QSize room, int scrollBar);

// Fits the fixed-size top-level `window`, whose contents are laid out in `layout` size, to the free
// area of its screen, with its frame as far as it is known. Run again once the frame is known.
void FitToScreen(QWidget& window, QSize layout);

}  // namespace orvane::app
