/*
 * Turns each key sequence into a click on one of the form's buttons, through a shortcut that the
 * form owns and deletes.
 */
#include "app/shortcuts.hpp"

#include <QShortcut>

#include "app/main_window.hpp"

namespace orvane::app {

namespace {

void PressOn(TForm1& form, QToolButton* button, const QList<QKeySequence>& keys) {
  auto* shortcut = new QShortcut(&form);
  shortcut->setKeys(keys);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
}

}  // namespace

// Call once, after the buttons exist: a second shortcut on the same keys would make them
// ambiguous.
void AddShortcuts(TForm1& form) {
  PressOn(form, form.CreateUniform,
          {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  PressOn(form, form.SaveUniform, {QKeySequence(Qt::CTRL | Qt::Key_S)});
  PressOn(form, form.ExitButton, {QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

}  // namespace orvane::app
