#include "app/save_dialog.hpp"

#include <QFileDialog>

namespace orvane::app {

SaveDialog::SaveDialog(QWidget* parent) {
  asker_ = [parent](const SaveDialog& d) -> std::optional<QString> {
    QFileDialog dialog(parent, d.Title, QString(), d.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setDefaultSuffix(QString());
    if (!d.FileName.isEmpty()) dialog.selectFile(d.FileName);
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
