#include "app/messages.hpp"

#include <QMessageBox>
#include <QString>

namespace orvane::app {

namespace {

void Show(QWidget* parent, QMessageBox::Icon icon, const char* caption, const std::string& text) {
  // Lines of our messages are separated by CR LF.
  QString shown = QString::fromStdString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QMessageBox box(icon, QString::fromUtf8(caption), shown, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace

void MessageBoxes::ErrorDialog(const std::string& text) {
  Show(parent_, QMessageBox::Critical, "Error", text);
}

void MessageBoxes::PlainMessage(const std::string& text) {
  Show(parent_, QMessageBox::NoIcon, kApplicationTitle, text);
}

void MessageBoxes::FailureBox(const std::string& text) {
  Show(parent_, QMessageBox::Critical, kApplicationTitle, text);
}

}  // namespace orvane::app
