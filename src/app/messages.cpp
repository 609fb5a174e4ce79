#include "app/messages.hpp"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>

namespace orvane::app {

namespace {

// Title bars hold an icon at the left and up to three buttons at the right.
constexpr int kTitleBarExtras = 120;

}  // namespace

int CaptionFitWidth(const QString& caption) {
  // Window managers draw their own titles, mostly in a bold face; the system title font in bold
  // is the widest they are likely to use.
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarExtras;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, MessageKind kind,
                                            const std::string& text) {
  const QString caption =
      QString::fromUtf8(kind == MessageKind::Error ? "Error" : kApplicationTitle);
  const QMessageBox::Icon icon =
      kind == MessageKind::Plain ? QMessageBox::NoIcon : QMessageBox::Critical;
  // Lines of our messages are separated by CR LF.
  QString shown = QString::fromStdString(text);
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  auto box = std::make_unique<QMessageBox>(icon, caption, shown, QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);

  // The box fixes its own size from its contents whenever it is shown, so a minimum width has to
  // come from the contents: a spacer across the bottom row.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const QMargins margins = grid->contentsMargins();
    const int wanted = CaptionFitWidth(caption) - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void MessageBoxes::ErrorDialog(const std::string& text) {
  MakeMessageBox(parent_, MessageKind::Error, text)->exec();
}

void MessageBoxes::PlainMessage(const std::string& text) {
  MakeMessageBox(parent_, MessageKind::Plain, text)->exec();
}

void MessageBoxes::FailureBox(const std::string& text) {
  MakeMessageBox(parent_, MessageKind::Failure, text)->exec();
}

}  // namespace orvane::app
