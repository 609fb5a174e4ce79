// The three kinds of message box, each a modal box with a single OK button.
#pragma once

#include <string>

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
