/*
 * Drives the uniform window through Qt Test: it clicks, types and presses keys on a real form,
 * then checks the messages, the picture and the saved file that result. Tests that need a form set
 * up a fixture first and build the form from its data file with message boxes replaced by a
 * recorder, so that nothing waits for a person. What the form would have shown lands in one log
 * shared by the test object, and it is emptied when a new form is made. Placement, size and
 * picture-scaling rules are tested without a form, partly from data tables.
 */
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <new>

#include "app/failure_handler.hpp"
#include "app/fitting.hpp"
#include "app/main_window.hpp"
#include "app/placement.hpp"
#include "compose/save_uniform.hpp"
#include "imaging/bmp_file.hpp"
#include "support/uniform_fixture.hpp"

using namespace orvane;
using namespace orvane::testing;

namespace {

// Stands in for the message boxes: it notes which kind was asked for and the text, and returns at
// once, so a click on a button does not block the test.
class RecordedMessages : public app::Messages {
 public:
  struct Shown {
    std::string kind, text;
    bool busyCursor = false;  // the wait cursor was on while the box was up
  };
  // The log is held by reference because the form takes ownership of this object; the test keeps
  // the vector and can read it without reaching into the form. The vector must therefore outlive
  // the form.
  explicit RecordedMessages(std::vector<Shown>& log) : log_(log) {}
  void ErrorDialog(const std::string& t) override { Record("error", t); }
  void PlainMessage(const std::string& t) override { Record("plain", t); }
  void FailureBox(const std::string& t) override { Record("failure", t); }

 private:
  void Record(const char* kind, const std::string& t) {
    // Qt gives a null override cursor when none is set, so the flag tells whether the busy cursor
    // was still on at the moment of the message, not after the click has returned.
    log_.push_back({kind, t, QGuiApplication::overrideCursor() != nullptr});
  }
  std::vector<Shown>& log_;
};

// The picture a test shows: every pixel a colour of its own.
imaging::Bitmap Pattern(int width, int height) {
  imaging::Bitmap picture;
  picture.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    // A row holds three bytes per pixel in the order blue, green, red.
    std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < width; ++x) {
      // The casts keep the low eight bits, so larger values wrap: at x = 7, y = 0 the sum is 259
      // and the blue byte becomes 3.
      row[3 * x] = static_cast<std::uint8_t>(x * 37 + y);          // blue
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 53);          // green
      row[3 * x + 2] = static_cast<std::uint8_t>(x * 11 + y * 7);  // red
    }
  }
  return picture;
}

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
 public:
  // The old value is read in the initialiser list, before the body overwrites it. The name is kept
  // as a bare pointer, so it must outlive the object, as a string literal does.
  EnvironmentVariable(const char* name, const std::string& value)
      : name_(name), old_(qgetenv(name)) {
    qputenv(name, QByteArray::fromStdString(value));
  }
  ~EnvironmentVariable() {
    // A null array means the variable was not set, which differs from set but empty. Testing for
    // null puts back either state exactly.
    if (old_.isNull()) {
      qunsetenv(name_);
    } else {
      qputenv(name_, old_);
    }
  }
  // A copy would restore the old value a second time, perhaps after something else had changed the
  // variable.
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  QByteArray old_;
};

}  // namespace

// Qt Test runs the private slots as tests, except those ending in _data, which supply rows to the
// test of the same name. Helpers stay outside the slots section so that they are not run as tests.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // One log for the whole test object. Two forms alive in one test write to the same vector, and
  // making the second one empties it.
  std::vector<RecordedMessages::Shown> shown_;

  // Builds a form and hands it a recorder. The log is cleared here, so the counts a test checks
  // start from the form made last.
  std::unique_ptr<app::TForm1> MakeForm(const std::string& dataFile) {
    auto form = std::make_unique<app::TForm1>(dataFile, imaging::OutputMode::Colour24);
    shown_.clear();
    form->SetMessages(std::make_unique<RecordedMessages>(shown_));
    return form;
  }

 private slots:
  // Pins the window's size, flags and position and the place of its controls, in pixels. It needs
  // a screen large enough that the window is neither moved nor given a scroll area.
  void controlsStandWhereTheLayoutPutsThem() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    QCOMPARE(form->size(), QSize(400, 438));
    // Equal minimum and maximum sizes are what makes the window impossible to resize.
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(form->pos(), QPoint(251, 106));

    // Rectangles are x, y, width, height inside the form. A deliberate change of layout must be
    // repeated here.
    const std::pair<QWidget*, QRect> layout[] = {
        {form->OrvaneUniform, {0, 0, 400, 300}},   {form->Label1, {16, 320, 37, 13}},
        {form->Name, {64, 316, 201, 21}},          {form->Label2, {16, 347, 37, 13}},
        {form->Medals, {64, 343, 201, 21}},        {form->Label4, {16, 386, 39, 13}},
        {form->Style, {64, 382, 145, 21}},         {form->ShowAll, {224, 384, 97, 17}},
        {form->CreateUniform, {288, 317, 89, 19}}, {form->SaveUniform, {288, 336, 89, 19}},
        {form->ExitButton, {288, 360, 89, 19}},    {form->Label3, {32, 416, 329, 13}},
    };
    for (const auto& [control, rect] : layout) {
      QCOMPARE(control->geometry(), rect);
      QCOMPARE(control->parentWidget(), static_cast<QWidget*>(form.get()));  // nothing scrolls
    }

    QCOMPARE(form->Label1->text(), QString("ID Line:"));
    QCOMPARE(form->Label2->text(), QString("Medals:"));
    QCOMPARE(form->Label4->text(), QString("Uniform:"));
    QCOMPARE(form->ShowAll->text(), QString("Show all Medals"));
    QCOMPARE(form->CreateUniform->text(), QString("Create Uniform"));
    QCOMPARE(form->SaveUniform->text(), QString("Save Uniform"));
    QCOMPARE(form->ExitButton->text(), QString("Exit"));
    QVERIFY(!form->Style->isEditable());
    // Asks the delegate for the height of a row in the drop-down list, which the geometry of the
    // closed box says nothing about.
    QCOMPARE(form->Style->itemDelegate()->sizeHint({}, form->Style->model()->index(0, 0)).height(),
             13);
    QVERIFY(!form->ShowAll->isChecked());
    QVERIFY(form->Name->text().isEmpty() && form->Medals->text().isEmpty());
    QVERIFY(form->OrvaneUniform->Picture().Empty());
    for (QToolButton* b : {form->CreateUniform, form->SaveUniform, form->ExitButton}) {
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
      QVERIFY(b->autoRaise());
    }
    QVERIFY(!form->SaveUniform->isEnabled());
    // Steps along the focus chain at least once and skips widgets that Tab does not stop at, such
    // as labels and the buttons. The chain is a ring, so the search ends at the latest on the
    // widget it began with, provided that one takes Tab.
    const auto nextTabStop = [](QWidget* w) {
      do {
        w = w->nextInFocusChain();
      } while (!(w->focusPolicy() & Qt::TabFocus));
      return w;
    };
    QCOMPARE(nextTabStop(form->Name), static_cast<QWidget*>(form->Medals));
    QCOMPARE(nextTabStop(form->Medals), static_cast<QWidget*>(form->Style));
    QCOMPARE(nextTabStop(form->Style), static_cast<QWidget*>(form->ShowAll));
    // Closes the ring: after the last box, Tab returns to the first.
    QCOMPARE(nextTabStop(form->ShowAll), static_cast<QWidget*>(form->Name));
  }

  // Measures the captions with the fonts in use, so a change of font or wording that would be cut
  // off in the fixed geometry fails here.
  void captionsFitTheirControls() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    for (QLabel* label : {form->Label1, form->Label2, form->Label4, form->Label3}) {
      const QFontMetrics m(label->font());
      QVERIFY2(m.horizontalAdvance(label->text()) <= label->width(), qPrintable(label->text()));
      // Ascent plus descent is the height one line of glyphs needs. The labels are 13 pixels high,
      // so a font needing 14 fails.
      QVERIFY2(m.ascent() + m.descent() <= label->height(), qPrintable(label->text()));
    }
    for (QToolButton* b : {form->CreateUniform, form->SaveUniform, form->ExitButton}) {
      // Asks for 6 pixels more than the text itself; on a button 89 pixels wide the caption may
      // take 83.
      QVERIFY2(QFontMetrics(b->font()).horizontalAdvance(b->text()) + 6 <= b->width(),
               qPrintable(b->text()));
    }
    // The box of a check box and the gap after it come from the style and use up part of the
    // control's width, so they are added to the text before comparing.
    const int indicator = form->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          form->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    QVERIFY(QFontMetrics(form->ShowAll->font()).horizontalAdvance(form->ShowAll->text()) +
                indicator <=
            form->ShowAll->width());
  }

  void captionAndListComeFromTheDataFile() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    QCOMPARE(form->windowTitle(), QString("Orvane Uniforms - 2000-05-01 (ver 1.2)"));
    QCOMPARE(form->Style->count(), 3);
    QCOMPARE(form->Style->itemText(0), QString("Navy Dress"));
    QCOMPARE(form->Style->itemText(1), QString("Navy Field"));
    QCOMPARE(form->Style->itemText(2), QString("Broken"));
    // Index -1 means no style is selected at the start, although the list has entries. Tests that
    // want a uniform must choose one first.
    QCOMPARE(form->Style->currentIndex(), -1);
    QVERIFY(form->Style->currentText().isEmpty());

    // A missing data file does not stop the form from being built; the caption says ERROR in both
    // places and the list stays empty.
    auto without = MakeForm(fixture / "no-such.ini");
    QCOMPARE(without->windowTitle(), QString("Orvane Uniforms - ERROR (ver ERROR)"));
    QCOMPARE(without->Style->count(), 0);
    // The first click finds no ID line and gives one message. With a valid ID the second click
    // gets as far as the check for a style, which fails because the list is empty, hence two
    // messages.
    QTest::mouseClick(without->CreateUniform, Qt::LeftButton);
    without->Name->setText("fa X");
    QTest::mouseClick(without->CreateUniform, Qt::LeftButton);
    QCOMPARE(shown_.size(), 2u);
    QCOMPARE(shown_[1].kind, std::string("error"));
    QCOMPARE(shown_[1].text, std::string("No Uniform Style Specified"));
  }

  void uniformNamesKeepTheirBytes() {
    std::string ini = kFixtureIni;
    // The 15 characters replaced are exactly "Navy Dress=navy". The byte E9 followed by "t" is not
    // valid UTF-8, so a name decoded and encoded again on its way from the list to the lookup
    // would no longer match its entry.
    ini.replace(ini.find("Navy Dress=navy"), 15, "Garde \xE9t\xE9=navy");  // Latin-1, not UTF-8
    UniformFixture fixture(ini);
    auto form = MakeForm(fixture.DataFile());
    form->Name->setText("fa X");
    form->Style->setCurrentIndex(0);
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QVERIFY2(shown_.empty(), shown_.empty() ? "" : shown_[0].text.c_str());
    QVERIFY(form->SaveUniform->isEnabled());
  }

  // Covers both ways to the failure box: a real failure behind a button, and exceptions of several
  // types thrown straight into the guard. The counts also show that the program carries on after
  // each.
  void failuresReachTheFailureBoxAndTheProgramGoesOn() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    // The path is relative to the current folder. Create Uniform writes temp/uniform.bmp, so
    // removing the folder provokes a file error.
    std::filesystem::remove_all("temp");
    form->Name->setText("fa X");
    form->Style->setCurrentIndex(0);
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QCOMPARE(shown_.size(), 1u);
    QCOMPARE(shown_[0].kind, std::string("failure"));
    QCOMPARE(shown_[0].text, std::string("Cannot create file temp/uniform.bmp."));
    QVERIFY(!form->SaveUniform->isEnabled());

    // The log already holds the message of the click at index 0, so these four calls fill indexes
    // 1 to 4 in order.
    app::RunGuarded(form->CurrentMessages(), [] { throw std::bad_alloc(); });
    app::RunGuarded(form->CurrentMessages(), [] { throw std::runtime_error("ends with ."); });
    app::RunGuarded(form->CurrentMessages(), [] { throw std::runtime_error(""); });
    app::RunGuarded(form->CurrentMessages(), [] { throw 42; });
    QCOMPARE(shown_[1].text, std::string("Out of memory."));
    // A text that already ends in a full stop gets no second one, and an empty text stays empty.
    QCOMPARE(shown_[2].text, std::string("ends with ."));
    QCOMPARE(shown_[3].text, std::string(""));
    // A thrown int carries no text and is not a std::exception, so it gets a fixed message.
    QCOMPARE(shown_[4].text, std::string("Unknown failure."));
  }

  // Create Uniform shows the failure it has already typed itself: nothing is thrown on for the
  // top-level handler to catch and tell apart again, and the box reads as it always has.
  void createUniformShowsItsFailureWithoutThrowingIt() {
    UniformFixture fixture;
    struct Case {
      const char* medals;
      bool removeTemp;
      std::string text;
    };
    // The case that removes the folder stands last, because the loop does not put it back; a case
    // after it would meet the missing folder too.
    const Case cases[] = {
        {"[red]\u00D7\u00D7", false, "'\u00D7' is not a valid integer value."},
        {"[red]", true, "Cannot create file temp/uniform.bmp."},
    };
    for (const Case& c : cases) {
      if (c.removeTemp) std::filesystem::remove_all("temp");
      auto form = MakeForm(fixture.DataFile());
      form->Name->setText("fa X");
      form->Style->setCurrentIndex(0);
      form->Medals->setText(QString::fromUtf8(c.medals));
      bool thrown = false;
      try {
        // Called directly instead of through a click, so an exception leaving the handler lands in
        // this try block and not in Qt's event handling.
        form->CreateUniformClick();
      } catch (...) {
        thrown = true;
      }
      QVERIFY2(!thrown, c.text.c_str());
      QCOMPARE(shown_.size(), 1u);
      QCOMPARE(shown_[0].kind, std::string("failure"));
      QCOMPARE(shown_[0].text, c.text);
      QVERIFY(!shown_[0].busyCursor);
      QVERIFY(!form->SaveUniform->isEnabled());
    }
    std::filesystem::create_directory("temp");
  }

  // Checks that text typed outside ASCII stays whole characters: the multiplication sign is two
  // bytes in UTF-8 but must count as one character.
  void typedTextIsHandedOverAsCharacters() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    form->Name->setText("fa X");
    form->Style->setCurrentIndex(0);
    form->ShowAll->setChecked(true);
    form->Medals->setText(QString::fromUtf8("[red]\u00D72[green]"));
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QVERIFY2(shown_.empty(), shown_.empty() ? "" : shown_[0].text.c_str());

    form->Medals->setText(QString::fromUtf8("[red]\u00D7\u00D7"));
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QCOMPARE(shown_.size(), 1u);
    QCOMPARE(shown_[0].kind, std::string("failure"));
    // The message quotes one complete sign. Had the text been cut byte by byte, half of a UTF-8
    // pair would stand between the quotes.
    QCOMPARE(shown_[0].text, std::string("'\u00D7' is not a valid integer value."));

    // Any length is taken, well past Qt's default limit of 32,767 characters.
    const QString longList = QString("[red]").repeated(20000);
    // Twenty thousand times five characters is 100,000. QLineEdit silently cuts text to its
    // maximum length, so the comparisons below fail if the default limit is in force.
    form->Medals->setText(longList);
    form->Name->setText(QString("fa ") + QString("X").repeated(40000));
    QCOMPARE(form->Medals->text(), longList);
    QCOMPARE(form->Name->text().size(), 40003);
  }

  // Walks the whole way a member takes: type, create, look at the picture, save twice, cancel, and
  // save to a place that cannot be written. The steps depend on one another, since later counts
  // include the earlier messages.
  void createThenSaveEndToEnd() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QTest::keyClicks(form->Name, "FA Someone");
    QTest::keyClicks(form->Medals, "[red]x2[green]");
    form->Style->setCurrentIndex(0);
    // The point lies at the left edge, halfway down the 17 pixels of height, so the click meets
    // the box itself and does not depend on how far the caption reaches.
    QTest::mouseClick(form->ShowAll, Qt::LeftButton, {}, QPoint(5, 8));
    QVERIFY(form->ShowAll->isChecked());
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QVERIFY2(shown_.empty(), shown_.empty() ? "" : shown_[0].text.c_str());
    QVERIFY(form->SaveUniform->isEnabled());

    const QImage visible = form->OrvaneUniform->VisibleImage();
    QCOMPARE(visible.size(), QSize(200, 150));
    // Turns a Qt pixel into the imaging colour type so that it can be compared with the fixture's
    // colours.
    const auto at = [&](int x, int y) {
      const QRgb p = visible.pixel(x, y);
      return imaging::Rgb{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                          static_cast<std::uint8_t>(qBlue(p))};
    };
    QVERIFY(Near(at(5, 5), kUniformColour));
    QVERIFY(Near(at(25, 12), kRipColour));
    // The medals sit 30 pixels apart. The list "[red]x2[green]" must give red at 115 and 145 and
    // green at 175, so both the count and the order are checked.
    QVERIFY(Near(at(115, 95), kRedMedal));
    QVERIFY(Near(at(145, 95), kRedMedal));
    QVERIFY(Near(at(175, 95), kGreenMedal));

    std::vector<QString> offered;
    // The asker takes the place of the file dialog. It sees the dialog's state and returns the
    // chosen path, or no value for a cancel.
    form->UniSave.SetAsker([&](const app::SaveDialog& d) -> std::optional<QString> {
      offered.push_back(d.FileName);
      // The name is given without an extension on purpose; the message and the file below must
      // carry .bmp.
      return QString::fromStdString(fixture / "major");
    });
    QCOMPARE(form->UniSave.Title, QString("Save Uniform..."));
    QCOMPARE(form->UniSave.Filter, QString("Bitmap File (*.bmp)"));
    QTest::mouseClick(form->SaveUniform, Qt::LeftButton);
    QTest::mouseClick(form->SaveUniform, Qt::LeftButton);  // again: no question, same file
    QCOMPARE(offered.size(), 2u);
    // The first question offers no name. The second offers the full path of the first save,
    // extension included.
    QVERIFY(offered[0].isEmpty());
    QCOMPARE(offered[1], QString::fromStdString(fixture / "major.bmp"));
    QCOMPARE(shown_.size(), 2u);
    QCOMPARE(shown_[0].kind, std::string("plain"));
    QCOMPARE(shown_[0].text, "Saved to: " + (fixture / "major.bmp"));
    const imaging::Bitmap saved = imaging::LoadBmpFile(fixture / "major.bmp");
    // Sizes are compared first. A failed comparison leaves the test, so the byte comparison below
    // cannot run past the end of the shorter buffer.
    QCOMPARE(saved.DataSize(), form->OrvaneUniform->Picture().DataSize());
    QVERIFY(std::equal(saved.Data(), saved.Data() + saved.DataSize(),
                       form->OrvaneUniform->Picture().Data()));

    form->UniSave.SetAsker([](const app::SaveDialog&) { return std::optional<QString>(); });
    QTest::mouseClick(form->SaveUniform, Qt::LeftButton);  // cancelled: nothing shown
    QCOMPARE(shown_.size(), 2u);

    form->UniSave.SetAsker([&](const app::SaveDialog&) -> std::optional<QString> {
      // The folder "gone" does not exist, so the file cannot be created and the error goes to the
      // failure box with its path.
      return QString::fromStdString(fixture / "gone/x.bmp");
    });
    QTest::mouseClick(form->SaveUniform, Qt::LeftButton);
    QCOMPARE(shown_.back().kind, std::string("failure"));
    QCOMPARE(shown_.back().text, "Cannot create file " + (fixture / "gone/x.bmp") + ".");
  }

  void messageBoxesShowTheirWholeCaption() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    struct Case {
      app::MessageKind kind;
      std::string text;
      QString caption;
      QMessageBox::Icon icon;
    };
    // Four hundred characters without a space give the box no place to break a line, the hardest
    // case for keeping it within the screen.
    const std::string longText(400, 'x');
    const Case cases[] = {
        {app::MessageKind::Error, "No ID Line Specified", "Error", QMessageBox::Critical},
        {app::MessageKind::Error, "INI Data file error. (DIR)\r\nConsult FA Drennic", "Error",
         QMessageBox::Critical},
        {app::MessageKind::Plain, "Error: Check ID Line", "Orvane Officer Uniforms",
         QMessageBox::NoIcon},
        {app::MessageKind::Plain, "Saved to: a.bmp", "Orvane Officer Uniforms",
         QMessageBox::NoIcon},
        {app::MessageKind::Failure, ".", "Orvane Officer Uniforms", QMessageBox::Critical},
        {app::MessageKind::Failure, longText, "Orvane Officer Uniforms", QMessageBox::Critical},
    };
    // The caption is drawn in the title bar, not in the box's own font, so it is measured with the
    // system's title font, in bold.
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    for (const Case& c : cases) {
      const auto box = app::MakeMessageBox(form.get(), c.kind, c.text);
      // Shown without exec(), which would block until someone pressed the button.
      box->show();
      QVERIFY(QTest::qWaitForWindowExposed(box.get()));
      const int needed = QFontMetrics(titleFont).horizontalAdvance(c.caption) + 120;
      QVERIFY2(box->width() >= needed,
               qPrintable(QString("%1: %2 < %3").arg(c.caption).arg(box->width()).arg(needed)));
      QVERIFY(box->width() <= box->screen()->availableGeometry().width());
      QCOMPARE(box->windowTitle(), c.caption);
      QCOMPARE(box->icon(), c.icon);
      QCOMPARE(box->buttons().size(), 1);
      // The platform may put a mnemonic mark in the button text, so it is removed before
      // comparing.
      QCOMPARE(box->button(QMessageBox::Ok)->text().remove('&'), QString("OK"));
      // Windows line ends in the message must reach the box as plain newlines.
      QCOMPARE(box->text(), QString::fromStdString(c.text).replace("\r\n", "\n"));
      box->close();
    }
  }

  void boxesDuringCreateUniformSeeTheNormalCursor() {
    UniformFixture fixture;
    struct Case {
      const char* id;
      const char* medals;
      bool removeTemp;
      std::string kind, text;
    };
    // One case for each kind of message. A style is chosen in all four, so the result depends on
    // the ID line, the medals and the folder alone. The case that removes the folder must stay
    // last.
    const Case cases[] = {
        {"", "", false, "error", "No ID Line Specified"},
        {"zz X", "", false, "error", "Invalid Rank Specified"},
        {"fa X", "[red]y[red]", false, "plain", "Error: Check ID Line"},
        {"fa X", "[red]", true, "failure", "Cannot create file temp/uniform.bmp."},
    };
    for (const Case& c : cases) {
      if (c.removeTemp) std::filesystem::remove_all("temp");
      auto form = MakeForm(fixture.DataFile());
      form->Name->setText(c.id);
      form->Medals->setText(c.medals);
      form->Style->setCurrentIndex(0);
      QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
      QCOMPARE(shown_.size(), 1u);
      QCOMPARE(shown_[0].kind, c.kind);
      QCOMPARE(shown_[0].text, c.text);
      QVERIFY2(!shown_[0].busyCursor, c.text.c_str());
      // Whatever way the command ended, no busy cursor may be left over, or the pointer would stay
      // that way for the rest of the program.
      QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }
    // The last case took the folder away; without it the run below would end in a file error and
    // not test the successful path.
    std::filesystem::create_directory("temp");
    auto form = MakeForm(fixture.DataFile());
    form->Name->setText("fa X");
    form->Style->setCurrentIndex(0);
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);  // reaches its end
    QVERIFY(form->SaveUniform->isEnabled());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  // Rows give the wished position, the window's outer size, the usable screen area and the
  // position expected.
  void windowStaysInsideTheScreen_data() {
    QTest::addColumn<QPoint>("wanted");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("placed");
    const QPoint stated(251, 106);
    const QSize framed(402, 459);
    QTest::newRow("fits at 1x") << stated << framed << QRect(0, 0, 1280, 1024) << stated;
    // The far edges meet exactly: 251 + 400 = 651 and 106 + 438 = 544, so the window stays where
    // it was wished.
    QTest::newRow("fits exactly") << stated << QSize(400, 438) << QRect(0, 0, 651, 544) << stated;
    // The window is pushed back from the far edges: 640 - 402 = 238 and 512 - 459 = 53.
    QTest::newRow("2x on 1280x1024")
        << stated << framed << QRect(0, 0, 640, 512) << QPoint(238, 53);
    QTest::newRow("1.5x on 1280x1024") << stated << framed << QRect(0, 0, 853, 683) << stated;
    QTest::newRow("a panel at the top")
        << stated << framed << QRect(0, 200, 1280, 824) << QPoint(251, 200);
    QTest::newRow("a second screen")
        << stated << framed << QRect(1280, 0, 1024, 768) << QPoint(1280, 106);
    // Here 320 - 402 is negative. The top left corner wins over the far edges, so the title bar
    // stays within reach.
    QTest::newRow("larger than the screen")
        << stated << framed << QRect(0, 0, 320, 256) << QPoint(0, 0);
  }

  void windowStaysInsideTheScreen() {
    QFETCH(QPoint, wanted);
    QFETCH(QSize, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, placed);
    QCOMPARE(app::FitInside(wanted, frame, available), placed);
  }

  // The scale is the whole part of the screen's ratio, so 2.5 gives 2. Qt Test finds this table by
  // its name, so the test itself may stand further down.
  void pictureIsDrawnInWholePixelBlocks_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("scale");
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("1.25") << 1.25 << 1;
    QTest::newRow("1.5") << 1.5 << 1;
    QTest::newRow("2") << 2.0 << 2;
    QTest::newRow("2.5") << 2.5 << 2;
    QTest::newRow("3") << 3.0 << 3;
  }

  // While Create Uniform draws, the view shows the picture being drawn, which it does not own;
  // the finished picture then replaces it.
  void theViewShowsThePictureWhileItIsDrawn() {
    app::PictureView view;
    view.resize(400, 300);
    view.SetPicture(Pattern(10, 10));
    imaging::Bitmap drawing = Pattern(30, 20);
    view.ShowWhileDrawn(drawing);
    // The picture set first was 10 by 10, so the size tells which of the two the view is showing.
    QCOMPARE(view.VisibleImage().size(), QSize(30, 20));
    drawing.Draw(0, 0, Pattern(5, 5));
    const QRgb corner = view.VisibleImage().pixel(4, 4);
    const imaging::Rgb drawn = Pattern(5, 5).PixelAt(4, 4);
    QCOMPARE(qRed(corner), int{drawn.red});
    QCOMPARE(qBlue(corner), int{drawn.blue});
    // Moving hands the finished picture to the view, which then owns it; the local variable must
    // not be read after this.
    view.SetPicture(std::move(drawing));
    QCOMPARE(view.VisibleImage().size(), QSize(30, 20));
    QCOMPARE(view.Picture().Width(), 30);
  }

  void pictureIsDrawnInWholePixelBlocks() {
    QFETCH(qreal, ratio);
    QFETCH(int, scale);
    QCOMPARE(app::PictureView::PixelScale(ratio), scale);
    app::PictureView view;
    view.resize(400, 300);
    const imaging::Bitmap picture = Pattern(53, 31);
    view.SetPicture(picture);
    // The image has real device pixels, 1000 by 750 at ratio 2.5. The ratio set on it below lets
    // the view paint in its usual 400 by 300 units.
    const QSize device(static_cast<int>(std::ceil(400 * ratio)),
                       static_cast<int>(std::ceil(300 * ratio)));
    QImage shot(device, QImage::Format_RGB32);
    shot.setDevicePixelRatio(ratio);
    shot.fill(Qt::black);
    view.render(&shot);
    for (int y = 0; y < picture.Height() * scale; ++y) {
      for (int x = 0; x < picture.Width() * scale; ++x) {
        // Whole-number division maps a block back to its source: at scale 2, device pixels 4 and 5
        // both come from picture pixel 2. Colours must match exactly, so smoothing or a shifted
        // edge fails.
        const imaging::Rgb want = picture.PixelAt(x / scale, y / scale);
        const QRgb got = shot.pixel(x, y);
        if (qRed(got) != want.red || qGreen(got) != want.green || qBlue(got) != want.blue) {
          QFAIL(qPrintable(QString("device pixel %1,%2").arg(x).arg(y)));
        }
      }
    }
  }

  void everyControlIsNamedForScreenReaders() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    QCOMPARE(form->Label1->buddy(), static_cast<QWidget*>(form->Name));
    QCOMPARE(form->Label2->buddy(), static_cast<QWidget*>(form->Medals));
    QCOMPARE(form->Label4->buddy(), static_cast<QWidget*>(form->Style));
    for (QLabel* label : {form->Label1, form->Label2, form->Label4}) {
      QAccessibleInterface* box = QAccessible::queryAccessibleInterface(label->buddy());
      QVERIFY(box);
      // Gives pairs of an interface and a relation. The label must be among them, which is how a
      // screen reader learns that the caption belongs to the box.
      const auto labelledBy = box->relations(QAccessible::Label);
      QVERIFY2(std::any_of(labelledBy.begin(), labelledBy.end(),
                           [&](const auto& r) { return r.first->object() == label; }),
               qPrintable(label->text()));
    }
    const std::pair<QWidget*, QString> names[] = {
        {form->OrvaneUniform, "Uniform picture"},
        {form->Name, "ID Line"},
        {form->Medals, "Medals"},
        {form->Style, "Uniform"},
        {form->ShowAll, "Show all Medals"},
        {form->CreateUniform, "Create Uniform"},
        {form->SaveUniform, "Save Uniform"},
        {form->ExitButton, "Exit"},
    };
    for (const auto& [control, name] : names) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
      QVERIFY(a);
      QCOMPARE(a->text(QAccessible::Name), name);
    }
    // Every control, including any added later, says what it is and what it is for.
    for (QWidget* control : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // The class name goes into the failure text to show which control lacks a name. The loop
      // takes direct children, so widgets nested inside a control need none.
      const QString what = control->metaObject()->className();
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(what));
      QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(what));
    }
    // The captions stay as they are: no mnemonics were added with the buddies.
    QCOMPARE(form->Label1->text(), QString("ID Line:"));
    QCOMPARE(form->Label2->text(), QString("Medals:"));
    QCOMPARE(form->Label4->text(), QString("Uniform:"));
  }

  // The real dialog, offscreen: what its name box offers, and what Save in it then gives.
  void theRealSaveDialogOffersItsLastNameExactly() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    std::vector<QString> offered, shownFolders;
    // Execute blocks while its dialog is open, so the key press is set up beforehand: the timer
    // fires inside the dialog's own event loop, reads the name and folder, and presses Return.
    const auto pressSave = [&] {
      QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // This is the object name of the name box in Qt's own file dialog. A native dialog would
        // not have this widget.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        offered.push_back(name ? name->text() : QString("?"));
        shownFolders.push_back(dialog->directory().absolutePath());
        QTest::keyClick(name, Qt::Key_Return);
      });
      return form->UniSave.Execute();
    };
    const TempDir saves;  // not the current folder, as for a member
    const QString gone = QString::fromStdString(saves / "gone/x.bmp");
    const QString deeper = QString::fromStdString(saves / "gone/deeper/x.bmp");
    const QString here = QString::fromStdString(saves / "here.bmp");
    for (const QString& previous : {gone, here, deeper}) {
      form->UniSave.FileName = previous;
      QVERIFY(pressSave());
      // The offered name, accepted unchanged, must come back as the same full path, even when the
      // box showed just the file name.
      QCOMPARE(form->UniSave.FileName, previous);
    }
    QCOMPARE(offered.size(), 3u);
    QCOMPARE(offered[0], gone);  // its folder does not exist: the whole path stands in the box
    QCOMPARE(offered[1], QString("here.bmp"));  // the dialog shows the folder it is in
    QCOMPARE(offered[2], deeper);
    // Opened in the nearest folder that still exists.
    for (const QString& shown : {shownFolders[0], shownFolders[2]}) {
      // Both missing paths lead back to the same folder: "gone" and "gone/deeper" do not exist,
      // and their closest existing parent is the temporary folder itself.
      QCOMPARE(shown, QString::fromStdString(saves.Path().string()));
    }
  }

  // Before any name was chosen the dialog opens in the member's pictures folder, else at home,
  // never in the program's own folder.
  void theFirstSaveOpensInThePicturesFolder() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    const TempDir home;
    const std::string config = home / "config";
    std::filesystem::create_directories(config);
    // On Linux Qt finds the home and pictures folders through these variables. They are declared
    // after the temporary folder, so they are restored before it is destroyed.
    const EnvironmentVariable homeVariable("HOME", home.Path().string());
    const EnvironmentVariable configVariable("XDG_CONFIG_HOME", config);
    // Opens the dialog, notes its folder and cancels it. The name is cleared first, because a
    // remembered one would decide the folder.
    const auto openedIn = [&] {
      QString folder;
      QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        folder = dialog->directory().absolutePath();
        dialog->reject();
      });
      form->UniSave.FileName.clear();
      form->UniSave.Execute();
      return folder;
    };
    const QString homeFolder = QString::fromStdString(home.Path().string());
    QCOMPARE(openedIn(), homeFolder);  // no pictures folder yet
    std::filesystem::create_directory(home / "Pictures");
    QCOMPARE(openedIn(), homeFolder + "/Pictures");
    std::filesystem::create_directory(home / "Bilder");
    // The user's own setting now names Bilder, and it must win although Pictures still exists.
    WriteText(config + "/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    QCOMPARE(openedIn(), homeFolder + "/Bilder");
  }

  // The buttons take no focus; their keys press them from anywhere in the window, and a disabled
  // button's keys do nothing.
  void keyboardShortcutsPressTheButtons() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    form->show();
    form->activateWindow();
    // Shortcuts work in the active window, so keys sent before activation could be lost.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    int asked = 0;
    form->UniSave.SetAsker([&](const app::SaveDialog&) -> std::optional<QString> {
      ++asked;
      return QString::fromStdString(fixture / "keyed");
    });
    QTest::keyClick(form->Name, Qt::Key_S, Qt::ControlModifier);  // nothing to save yet
    QCOMPARE(asked, 0);
    QTest::keyClicks(form->Name, "FA Someone");
    QTest::keyClicks(form->Medals, "[red]x2[green]");
    form->Style->setCurrentIndex(0);
    // Sent to a text box, not to the button, to show that the shortcut works wherever the focus
    // is.
    QTest::keyClick(form->Medals, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY2(shown_.empty(), shown_.empty() ? "" : shown_[0].text.c_str());
    QVERIFY(!form->OrvaneUniform->Picture().Empty());
    QVERIFY(form->SaveUniform->isEnabled());
    // The Enter key of the keypad, in another control: the same command.
    form->Medals->setText("[red]y[red]");  // a count that does not convert
    // Qt treats the keypad's Enter as a different key from Return, so it is tried separately.
    QTest::keyClick(form->Style, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QCOMPARE(shown_.size(), 1u);
    QCOMPARE(shown_[0].text, std::string("Error: Check ID Line"));
    shown_.clear();
    // The failed create just before leaves the earlier picture in place and the save command
    // enabled, so the dialog is asked once and the file is written.
    QTest::keyClick(form->ShowAll, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(shown_.size(), 1u);
    QCOMPARE(shown_[0].text, "Saved to: " + (fixture / "keyed.bmp"));
    for (QToolButton* b : {form->CreateUniform, form->SaveUniform, form->ExitButton}) {
      QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    // The key press is queued because exec() below does not return until the program is told to
    // quit.
    QTimer::singleShot(0, form.get(),
                       [&] { QTest::keyClick(form->Name, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });  // a hang fails the test
    QCOMPARE(QCoreApplication::exec(), 0);
  }

  void buttonsNameTheirKeys() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    const std::pair<QToolButton*, QString> keys[] = {{form->CreateUniform, "Ctrl+Enter"},
                                                     {form->SaveUniform, "Ctrl+S"},
                                                     {form->ExitButton, "Ctrl+Q"}};
    for (const auto& [button, key] : keys) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
      QVERIFY(a);
      // The shortcut must close the description, so a screen reader says it last; the tool tip may
      // have it in any place.
      QVERIFY2(a->text(QAccessible::Description).endsWith("Shortcut: " + key),
               qPrintable(a->text(QAccessible::Description)));
      QVERIFY(button->toolTip().contains(key));
    }
  }

  // Rows give the room on the screen and the size expected for a window that wishes to be 400 by
  // 438.
  void fittedSizeCutsOnlyWhatDoesNotFit_data() {
    QTest::addColumn<QSize>("room");
    QTest::addColumn<QSize>("fitted");
    // Must equal the bar width passed to FittedSize in the test below.
    const int bar = 15;
    QTest::newRow("fits") << QSize(1280, 1000) << QSize(400, 438);
    QTest::newRow("fits exactly") << QSize(400, 438) << QSize(400, 438);
    // The height is cut to 360, which calls for an upright bar; that takes 15 pixels of width, so
    // the window grows to 415 to keep its contents whole.
    QTest::newRow("too low: a bar down the side") << QSize(683, 360) << QSize(400 + bar, 360);
    // The bar would need 415 but there is room for 410, so the width is cut as well.
    QTest::newRow("too low and the bar makes it too narrow") << QSize(410, 360) << QSize(410, 360);
    QTest::newRow("too narrow: a bar along the bottom")
        << QSize(300, 1000) << QSize(300, 438 + bar);
    QTest::newRow("too small both ways") << QSize(300, 200) << QSize(300, 200);
    // The lower limit of 120 holds even when the room is smaller, so here the window exceeds the
    // room it was given.
    QTest::newRow("never below a usable size") << QSize(50, 40) << QSize(120, 120);
  }

  void fittedSizeCutsOnlyWhatDoesNotFit() {
    QFETCH(QSize, room);
    QFETCH(QSize, fitted);
    QCOMPARE(app::FittedSize(QSize(400, 438), room, 15), fitted);
  }

  // On a screen too small for the window (the offscreen screen at scale 2) its contents scroll in
  // a window that fits, and each control can be scrolled to and used; on one large enough
  // (scale 1) nothing scrolls.
  void everyControlCanBeReachedOnScreensTooSmall() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QRect available = form->screen()->availableGeometry();
    auto* area = form->findChild<QScrollArea*>();
    // The screen decides which half of the test runs, so it has to be run at both scales to cover
    // both.
    if (available.width() >= 400 && available.height() >= 438) {
      QVERIFY(!area);
      QCOMPARE(form->size(), QSize(400, 438));
      return;
    }
    // From here on the contents are scrolled, yet the window is still of a fixed size and the
    // controls keep their coordinates within the contents.
    QVERIFY(area);
    QVERIFY2(available.contains(form->frameGeometry()),
             qPrintable(QString("%1 x %2").arg(form->width()).arg(form->height())));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->Name->geometry(), QRect(64, 316, 201, 21));  // in the scrolled contents
    area->ensureVisible(0, 0);  // the picture, larger than the window, from its corner
    // Also shows that the scrolled view begins at the form's own corner, so coordinates in the
    // form and in the viewport can be compared below.
    QCOMPARE(form->OrvaneUniform->mapTo(form.get(), QPoint(0, 0)), QPoint(0, 0));
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->Name, form->Medals, form->Style, form->ShowAll, form->CreateUniform,
             form->SaveUniform, form->ExitButton, form->Label3}) {
      // Scrolls just far enough, with no margin, then checks that the complete control lies in the
      // viewport and is not hidden behind a scroll bar.
      area->ensureWidgetVisible(control, 0, 0);
      const QRect shown(control->mapTo(form.get(), QPoint(0, 0)), control->size());
      QVERIFY2(area->viewport()->geometry().contains(shown), qPrintable(control->accessibleName()));
    }
    // Tab still goes round the boxes, and keeps the focused one in view.
    form->Name->setFocus();
    for (QWidget* next :
         std::initializer_list<QWidget*>{form->Medals, form->Style, form->ShowAll, form->Name}) {
      // The key goes to whichever widget has the focus now, as each Tab moves it on. The list ends
      // with the first box to show that the ring is closed.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
      QVERIFY(form->rect().contains(QRect(next->mapTo(form.get(), QPoint(0, 0)), next->size())));
    }
    // Scrolled to, the controls work with the pointer.
    QTest::keyClicks(form->Name, "FA Someone");
    QTest::keyClicks(form->Medals, "[red]");
    form->Style->setCurrentIndex(0);
    area->ensureWidgetVisible(form->CreateUniform, 0, 0);
    QTest::mouseClick(form->CreateUniform, Qt::LeftButton);
    QVERIFY2(shown_.empty(), shown_.empty() ? "" : shown_[0].text.c_str());
    QVERIFY(form->SaveUniform->isEnabled());
  }

  void exitEndsTheEventLoopWithoutAQuestion() {
    UniformFixture fixture;
    auto form = MakeForm(fixture.DataFile());
    form->show();
    // Queued so that the click arrives once the event loop is running; an exit requested before
    // exec() starts would have no loop to end.
    QTimer::singleShot(0, form.get(), [&] { QTest::mouseClick(form->ExitButton, Qt::LeftButton); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });  // a hang fails the test
    QCOMPARE(QCoreApplication::exec(), 0);
    // An empty log means leaving asked nothing and reported nothing.
    QVERIFY(shown_.empty());
  }
};

// Supplies main(), which creates the QApplication and runs the tests in the order they are
// declared. The moc output is included below because the Q_OBJECT class is defined in a source
// file, not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
