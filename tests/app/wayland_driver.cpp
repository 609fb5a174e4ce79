// The main window in a Wayland session, driven from inside: it opens on the platform Qt picks
// when only WAYLAND_DISPLAY is set, composes the sample uniform with real clicks, saves it as
// OUTPUT and ends by its Exit button. Every message the window gives is printed; any other than
// "Saved to: ..." fails the run. Run in the pictures folder by wayland_test.sh.
// Usage: wayland_driver DATA_FILE OUTPUT
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "app/main_window.hpp"

#if defined(__SANITIZE_ADDRESS__)
// EGL's allocations at exit come from a driver Qt has unloaded by then: only the full unwinder
// names its library, so that the display libraries' suppressions can match them.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

namespace {

class PrintedMessages : public orvane::app::Messages {
 public:
  explicit PrintedMessages(int& unexpected) : unexpected_(unexpected) {}
  void ErrorDialog(const std::string& text) override { Print("error", text); }
  void PlainMessage(const std::string& text) override { Print("plain", text); }
  void FailureBox(const std::string& text) override { Print("failure", text); }

 private:
  void Print(const char* kind, const std::string& text) {
    std::printf("%s: %s\n", kind, text.c_str());
    if (text.rfind("Saved to: ", 0) != 0) ++unexpected_;
  }
  int& unexpected_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) return 64;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
  if (QGuiApplication::platformName() != QStringLiteral("wayland")) return 1;

  int unexpected = 0;
  orvane::app::TForm1 form(argv[1], orvane::imaging::OutputMode::Colour24);
  form.SetMessages(std::make_unique<PrintedMessages>(unexpected));
  const QString output = QString::fromLocal8Bit(argv[2]);
  form.UniSave.SetAsker([&](const orvane::app::SaveDialog&) { return std::optional(output); });
  form.show();
  if (!QTest::qWaitForWindowExposed(&form, 10000)) {
    std::printf("the window was never shown\n");
    return 1;
  }
  // Typed keys would need a keyboard, which a headless compositor has not got.
  form.Name->setText(QStringLiteral("FA Drennic"));
  form.Medals->setText(QStringLiteral("[valor][svc]x2[campaign][lsc]"));
  form.Style->setCurrentIndex(0);
  QTest::mouseClick(form.ShowAll, Qt::LeftButton, {}, QPoint(5, 8));
  QTest::mouseClick(form.CreateUniform, Qt::LeftButton);
  QTest::mouseClick(form.SaveUniform, Qt::LeftButton);
  QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.ExitButton, Qt::LeftButton); });
  QTimer::singleShot(10000, &application, [] { QCoreApplication::exit(99); });  // a hang fails
  const int ended = QApplication::exec();
  std::printf("ended with %d\n", ended);
  return ended == 0 && unexpected == 0 && form.ShowAll->isChecked() ? 0 : 1;
}
