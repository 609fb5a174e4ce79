/*
 * Qt stacks override cursors, so the flag keeps this object to one push and its matching pop.
 */
#include "app/busy_cursor.hpp"

#include <QCursor>
#include <QGuiApplication>

namespace orvane::app {

void BusyCursor::Begin() {
  if (on_) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  on_ = true;
}

void BusyCursor::End() {
  if (!on_) return;
  QGuiApplication::restoreOverrideCursor();
  on_ = false;
}

}  // namespace orvane::app
