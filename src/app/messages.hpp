// The three kinds of message box, each a modal box with a single OK button.
#pragma once

#include <memory>
#include <string>

class QMessageBox;
class QString;
class QWidget;

namespace orvane::app {

inline constexpr const char* kApplicationTitle = "Orvane Officer Uniforms";

class Messages {
 public:
  virtual ~Messages() = default;
  // Caption "Error", an error sign.
  virtual void ErrorDialog(const std::string& text) = 0;
  // Caption the application title, no sign.
  virtual void PlainMessage(const std::string& text) = 0;
  // Caption the application title, a stop sign; `text` already ends as FailureText makes it.
  virtual void FailureBox(const std::string& text) = 0;
};

enum class MessageKind { Error, Plain, Failure };

// The box of one kind, ready to run; MessageBoxes runs it modally.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, MessageKind kind,
                                            const std::string& text);

// The narrowest box whose caption a window manager shows whole: the caption in a bold title
// font plus room for the title bar's icon and buttons.
int CaptionFitWidth(const QString& caption);

// Message boxes over `parent`.
class MessageBoxes : public Messages {
 public:
  explicit MessageBoxes(QWidget* parent) : parent_(parent) {}
  void ErrorDialog(const std::string& text) override;
  void PlainMessage(const std::string& text) override;
  void FailureBox(const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace orvane::app
