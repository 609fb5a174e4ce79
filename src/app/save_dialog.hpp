// The save-file dialog of the main window: a title, one file-type filter, and the file name of its
// previous use, offered again the next time. How the user is asked can be replaced (tests do).
#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace orvane::app {

// Where the dialog opens before it has a name to offer: the member's pictures folder (the one
// `xdg-user-dir PICTURES` names), else the home folder.
QString FirstSaveFolder();

class SaveDialog {
 public:
  using Asker = std::function<std::optional<QString>(const SaveDialog&)>;

  explicit SaveDialog(QWidget* parent);

  QString Title = "Save Uniform...";
  QString Filter = "Bitmap File (*.bmp)";
  QString FileName;

  // Asks for a file name; false when the user cancels. It does not ask before overwriting and adds
  // no extension of its own.
  bool Execute();
  void SetAsker(Asker asker) { asker_ = std::move(asker); }

 private:
  Asker asker_;
};

}  // namespace orvane::app
