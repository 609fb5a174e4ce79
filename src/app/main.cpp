// The program's entry: the application object, its title, the one main window and the event loop.
#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>

#include "app/failure_handler.hpp"
#include "app/main_window.hpp"
#include "datafile/data_file_path.hpp"

namespace {

// The last line of defence: a failure escaping an event handler that is not one of ours is shown
// like any other instead of ending the program.
class OrvaneApplication : public QApplication {
 public:
  using QApplication::QApplication;
  orvane::app::Messages* messages = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      if (messages) orvane::app::ShowFailure(*messages, std::current_exception());
      return false;
    }
  }
};

// The icon at every size it is drawn at, so that no size is scaled from another.
QIcon WindowIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icon/orvane-uniforms-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  OrvaneApplication application(argc, argv);
  // The application name, not the display name: Qt appends the latter to window captions.
  QApplication::setApplicationName(orvane::app::kApplicationTitle);
  QApplication::setQuitOnLastWindowClosed(true);
  // The menu entry install-menu-entry writes: task bars find the window's entry and icon by it.
  QGuiApplication::setDesktopFileName(QStringLiteral("orvane-uniforms"));
  QApplication::setWindowIcon(WindowIcon());

  const QScreen* screen = QGuiApplication::primaryScreen();
  const auto mode = (screen && screen->depth() <= 8) ? orvane::imaging::OutputMode::Palette8
                                                     : orvane::imaging::OutputMode::Colour24;
  orvane::app::TForm1 Form1(orvane::datafile::DataFileToRead({}, "orvane-uniforms"), mode);
  application.messages = &Form1.CurrentMessages();
  Form1.show();
  return QApplication::exec();
}
