#include "app/save_dialog.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

namespace orvane::app {

namespace {

// Offers `previous` in the dialog's name box as exactly that path. A dialog pointed at a folder
// that has gone would fall back to another folder and offer the name relative to it, and Save
// would then write where the member never asked; so the dialog opens in the nearest folder that
// still exists, and the whole path stands in the box.
void OfferName(QFileDialog& dialog, const QString& previous) {
  const QFileInfo chosen(previous);
  QString existing = chosen.absolutePath();
  while (!QFileInfo(existing).isDir() && existing != QFileInfo(existing).path()) {
    existing = QFileInfo(existing).path();
  }
  const QDir folder(existing);
  dialog.setDirectory(folder);
  dialog.selectFile(folder.relativeFilePath(chosen.absoluteFilePath()));
  if (chosen.absoluteDir().exists()) return;
  if (auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    box->setText(chosen.absoluteFilePath());
  }
}

}  // namespace

QString FirstSaveFolder() {
  // Qt reads the same user-dirs.dirs as xdg-user-dir, but names ~/Pictures even where none exists.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

SaveDialog::SaveDialog(QWidget* parent) {
  asker_ = [parent](const SaveDialog& d) -> std::optional<QString> {
    QFileDialog dialog(parent, d.Title, QString(), d.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDefaultSuffix(QString());
    if (d.FileName.isEmpty()) {
      dialog.setDirectory(FirstSaveFolder());
    } else {
      OfferName(dialog, d.FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  };
}

bool SaveDialog::Execute() {
  const std::optional<QString> chosen = asker_(*this);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

}  // namespace orvane::app
