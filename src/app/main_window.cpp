// The main window TForm1: its controls, where they stand, and the commands behind its buttons.
#include "app/main_window.hpp"

#include <QApplication>
#include <QMoveEvent>
#include <QStyledItemDelegate>

#include <limits>

#include "app/accessibility.hpp"
#include "app/failure_handler.hpp"
#include "app/fitting.hpp"
#include "app/placement.hpp"
#include "app/shortcuts.hpp"
#include "compose/save_uniform.hpp"
#include "datafile/ini_file.hpp"
#include "datafile/uniform_data.hpp"

namespace orvane::app {

namespace {

constexpr const char* kCredits = "Orvane Officer Uniforms - made by the club, for the club";
constexpr QPoint kPosition(251, 106);
// The size the fixed coordinates below are laid out in. FitToScreen is given it each time, even
// after the window itself has been made smaller.
constexpr QSize kClientSize(400, 438);

// Hands the control back with its own type, so that making, placing and storing it fit in one
// expression.
template <class Control>
Control* Place(Control* control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* MakeLabel(QWidget* parent, const char* caption, int left, int top, int width) {
  return Place(new QLabel(QString::fromUtf8(caption), parent), left, top, width, 13);
}

// A flat toolbar-style button: raised under the pointer, never focused, worked with the mouse.
QToolButton* MakeButton(QWidget* parent, const char* caption, int top) {
  auto* button = Place(new QToolButton(parent), 288, top, 89, 19);
  button->setText(QString::fromUtf8(caption));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// Items of the uniform list are 13 pixels high.
class ItemHeight13 : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), 13};
  }
};

}  // namespace

QFont FormFont() {
  // A condensed face at 10 pixels keeps every caption inside the small controls of the layout.
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  // Pixels rather than points, because the layout is in pixels and the text must not grow with the
  // screen's DPI.
  font.setPixelSize(10);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The order of the body matters: the controls are made first, then the tab order, wiring,
// descriptions and shortcuts that refer to them, then the fitting to the screen. FormCreate comes
// last because it fills Style.
TForm1::TForm1(std::string dataFilePath, imaging::OutputMode outputMode, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      UniSave(this),
      JBmp(outputMode),
      dataFilePath_(std::move(dataFilePath)),
      messages_(std::make_unique<MessageBoxes>(this)) {
  setObjectName("Form1");
  setWindowTitle("Orvane Uniforms");
  setFont(FormFont());
  setFixedSize(kClientSize);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  OrvaneUniform = Place(new PictureView(this), 0, 0, 400, 300);
  Label1 = MakeLabel(this, "ID Line:", 16, 320, 37);
  Name = Place(new QLineEdit(this), 64, 316, 201, 21);
  Label2 = MakeLabel(this, "Medals:", 16, 347, 37);
  Medals = Place(new QLineEdit(this), 64, 343, 201, 21);
  // Qt would cut typed text at 32,767 characters without a word; the command takes any length.
  for (QLineEdit* box : {Name, Medals}) box->setMaxLength(std::numeric_limits<int>::max());
  Label4 = MakeLabel(this, "Uniform:", 16, 386, 39);
  Style = Place(new QComboBox(this), 64, 382, 145, 21);
  Style->setEditable(false);
  Style->setItemDelegate(new ItemHeight13(Style));
  ShowAll = Place(new QCheckBox(QStringLiteral("Show all Medals"), this), 224, 384, 97, 17);
  CreateUniform = MakeButton(this, "Create Uniform", 317);
  SaveUniform = MakeButton(this, "Save Uniform", 336);
  // Stays off until a run of CreateUniformClick ends in Ending::Picture.
  SaveUniform->setEnabled(false);
  ExitButton = MakeButton(this, "Exit", 360);
  Label3 = MakeLabel(this, kCredits, 32, 416, 329);

  // Tab goes from Name to Medals, Style and ShowAll; the buttons take no focus and are not part of
  // it.
  setTabOrder(Name, Medals);
  setTabOrder(Medals, Style);
  setTabOrder(Style, ShowAll);
  Wire(CreateUniform, &TForm1::CreateUniformClick);
  Wire(SaveUniform, &TForm1::SaveUniformClick);
  Wire(ExitButton, &TForm1::ExitButtonClick);
  DescribeControls(*this);
  AddShortcuts(*this);
  // Size before place, since the position depends on how large the window ends up. The window is
  // not framed yet, so moveEvent does both again once the frame is known.
  FitToScreen(*this, kClientSize);
  PlaceOnScreen(*this, kPosition);

  // A failure while the window is made is shown like any other; the window still opens.
  RunGuarded(*messages_, [this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager tells the size of its frame only once it has framed the window; the first
  // time it does, the frame has to fit on the screen too.
  if (!placedWithFrame_ && frameGeometry().size() != size()) {
    // Set before the two calls, because they can move the window and so bring another move event
    // back here.
    placedWithFrame_ = true;
    FitToScreen(*this, kClientSize);
    PlaceOnScreen(*this, kPosition);
  }
}

// Every button's handler runs inside RunGuarded, so a handler may simply throw: the failure is
// shown in a box and does not reach Qt's event loop.
void TForm1::Wire(QToolButton* button, void (TForm1::*handler)()) {
  connect(button, &QToolButton::clicked, this,
          [this, handler] { RunGuarded(*messages_, [this, handler] { (this->*handler)(); }); });
}

void TForm1::FormCreate() {
  // When reading the file throws, the steps below are skipped: the caption from the constructor
  // stays and the list remains empty.
  const datafile::IniFile file(dataFilePath_);
  const datafile::UniformData data(file);
  setWindowTitle(QString::fromStdString(data.Caption()));
  // Kept in the same order as the items of Style, so that Inputs can use the list's index to find
  // the name.
  uniformNames_ = data.UniformNames();
  Style->clear();
  for (const std::string& name : uniformNames_) Style->addItem(QString::fromStdString(name));
  // Adding the first item to an empty combo box selects it; this takes the choice away again, so
  // no uniform is chosen until the member picks one.
  Style->setCurrentIndex(-1);
}

void TForm1::CreateUniformClick() {
  // Covers every way out of the command. Where a case below has already ended the wait cursor
  // before its box, the Scope's own End does nothing.
  const BusyCursor::Scope busy(busy_);
  compose::Outcome outcome = compose::CreateUniform(Inputs(), JBmp, dataFilePath_, this);
  // Whenever the outcome holds a picture it is shown, whatever the ending. Only the picture is
  // moved out, so the message can still be used below.
  if (outcome.picture) OrvaneUniform->SetPicture(std::move(*outcome.picture));
  switch (outcome.ending) {
    case compose::Ending::Picture:
      SaveUniform->setEnabled(true);
      break;
    case compose::Ending::ErrorDialog:
      busy_.End();
      messages_->ErrorDialog(outcome.message);
      break;
    case compose::Ending::PlainMessage:
      busy_.End();
      messages_->PlainMessage(outcome.message);
      break;
    case compose::Ending::Failure:
      busy_.End();
      ShowFailure(*messages_, outcome);
      break;
  }
}

// A cancelled dialog ends the command with nothing changed here. If saving throws, the "Saved to"
// message is skipped and the guard set up in Wire shows the failure.
void TForm1::SaveUniformClick() {
  if (!UniSave.Execute()) return;
  // Copied before FileName is replaced on the next line: SaveUniform is given the name as chosen,
  // while the dialog keeps the one from SaveNameFor.
  const std::string chosen = UniSave.FileName.toStdString();
  UniSave.FileName = QString::fromStdString(compose::SaveNameFor(chosen));
  const std::string saved = compose::SaveUniform(OrvaneUniform->Picture(), chosen);
  messages_->PlainMessage("Saved to: " + saved);
}

void TForm1::ExitButtonClick() {
  QApplication::quit();
}

// An index of -1, nothing chosen, gives an empty uniform name. With three names read, index 2
// gives uniformNames_[2]. The name is taken from that list and not from the combo box, so it keeps
// the exact bytes read, even where they are not valid UTF-8.
compose::UniformInputs TForm1::Inputs() const {
  const int index = Style->currentIndex();
  const bool chosen = index >= 0 && static_cast<std::size_t>(index) < uniformNames_.size();
  return {Name->text().toStdString(),
          chosen ? uniformNames_[static_cast<std::size_t>(index)] : std::string(),
          Medals->text().toStdString(), ShowAll->isChecked()};
}

// Reached through the pointer to this window that CreateUniformClick passes to CreateUniform. The
// finished picture is set separately, by SetPicture, after that call returns.
void TForm1::PictureChanged(const imaging::Bitmap& picture) {
  OrvaneUniform->ShowWhileDrawn(picture);
}

}  // namespace orvane::app
