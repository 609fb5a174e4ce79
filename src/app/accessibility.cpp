/*
 * Gives the main window's controls their names and descriptions for assistive tools, once, after
 * the controls have been made. Labels are first tied to their boxes, then each control gets its
 * texts. Plain controls go through one helper; buttons go through another that also works their
 * shortcut keys into the description and a tooltip, since Tab does not reach them.
 */
#include "app/accessibility.hpp"

#include "app/main_window.hpp"
#include "app/shortcuts.hpp"

namespace orvane::app {

namespace {

// Both texts are read as UTF-8. No tooltip is set, unlike for the buttons.
void Describe(QWidget* control, const char* name, const char* description) {
  control->setAccessibleName(QString::fromUtf8(name));
  control->setAccessibleDescription(QString::fromUtf8(description));
}

// A button is reached by its keys only: they are named where a screen reader and a pointer
// find them.
void DescribeButton(QWidget* button, const char* name, const char* description, const char* keys) {
  // One arg call fills both places in a single pass, so a percent sign and digit inside the
  // description would stay as they are.
  const QString what = QStringLiteral("%1. Shortcut: %2").arg(QString::fromUtf8(description), keys);
  button->setAccessibleName(QString::fromUtf8(name));
  button->setAccessibleDescription(what);
  button->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name), keys));
}

}  // namespace

// Every control must exist before this runs, as the pointers are used without a check.
void DescribeControls(TForm1& form) {
  // The captions carry no mnemonics, so buddies only tie each label to its box for screen readers.
  form.Label1->setBuddy(form.Name);
  form.Label2->setBuddy(form.Medals);
  form.Label4->setBuddy(form.Style);

  Describe(form.OrvaneUniform, "Uniform picture",
           "The composed uniform; empty until Create Uniform has run");
  Describe(form.Label1, "ID Line:", "Names the ID line box");
  Describe(form.Name, "ID Line",
           "The officer's rank code first, then the name, for example FA Drennic");
  Describe(form.Label2, "Medals:", "Names the medals box");
  Describe(form.Medals, "Medals",
           "A bracketed code for each medal, optionally followed by a separator and a count, for "
           "example [valor][svc]x2");
  Describe(form.Label4, "Uniform:", "Names the uniform list");
  Describe(form.Style, "Uniform", "The uniform to compose, from the data file's list");
  Describe(form.ShowAll, "Show all Medals",
           "When checked, each medal is drawn as many times as its count says");
  // The key texts come from the constants in shortcuts.hpp, so the wording here holds no keys of
  // its own.
  DescribeButton(form.CreateUniform, "Create Uniform",
                 "Composes the uniform from the ID line, the medals and the chosen uniform",
                 kCreateUniformKeys);
  DescribeButton(form.SaveUniform, "Save Uniform", "Saves the uniform on show as a BMP file",
                 kSaveUniformKeys);
  DescribeButton(form.ExitButton, "Exit", "Ends the program without saving", kExitKeys);
  Describe(form.Label3, "Credits", "Who made the program");
}

}  // namespace orvane::app
