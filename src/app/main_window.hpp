// TForm1: the main window. It owns its controls, the converter JBmp and the save dialog UniSave,
// and wires each button to its command inside the top-level failure handler.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/busy_cursor.hpp"
#include "app/messages.hpp"
#include "app/picture_view.hpp"
#include "app/save_dialog.hpp"
#include "compose/create_uniform.hpp"
#include "imaging/JpgToBmp.hpp"

namespace orvane::app {

class TForm1 : public QWidget, private compose::DrawingProgress {
 public:
  TForm1(std::string dataFilePath, imaging::OutputMode outputMode, QWidget* parent = nullptr);
  ~TForm1() override;

  // Replaces the message boxes (tests record them instead).
  void SetMessages(std::unique_ptr<Messages> messages) { messages_ = std::move(messages); }
  Messages& CurrentMessages() { return *messages_; }

  // Handlers, each run inside the top-level failure handler.
  void CreateUniformClick();
  void SaveUniformClick();
  void ExitButtonClick();

  PictureView* OrvaneUniform;
  QLabel* Label1;
  QLineEdit* Name;
  QLabel* Label2;
  QLineEdit* Medals;
  QLabel* Label4;
  QComboBox* Style;
  QCheckBox* ShowAll;
  QToolButton* CreateUniform;
  QToolButton* SaveUniform;
  QToolButton* ExitButton;
  QLabel* Label3;
  SaveDialog UniSave;
  imaging::TJpegToBmp JBmp;

 protected:
  void moveEvent(QMoveEvent* event) override;

 private:
  void FormCreate();
  // Connects a button to a handler run inside the failure handler.
  void Wire(QToolButton* button, void (TForm1::*handler)());

  // What the member typed and chose, for Create Uniform.
  compose::UniformInputs Inputs() const;
  // The picture as Create Uniform draws it.
  void PictureChanged(const imaging::Bitmap& picture) override;

  std::string dataFilePath_;
  std::unique_ptr<Messages> messages_;
  BusyCursor busy_;
  bool placedWithFrame_ = false;
  // The uniform names as the data file spells them: the list shows them as UTF-8, which would
  // not give back bytes that are not.
  std::vector<std::string> uniformNames_;
};

// The font of the window and its controls.
QFont FormFont();

}  // namespace orvane::app
