#include "app/failure_handler.hpp"

#include "compose/failure_text.hpp"

namespace orvane::app {

namespace {

template <class Text>
void ShowFailureBox(Messages& messages, const Text& text) noexcept {
  try {
    messages.FailureBox(text());
  } catch (...) {
    // Nothing is left to show it with (out of memory, most likely); the program goes on.
  }
}

}  // namespace

void ShowFailure(Messages& messages, std::exception_ptr failure) noexcept {
  ShowFailureBox(messages, [&] { return compose::FailureText(failure); });
}

void ShowFailure(Messages& messages, const compose::Outcome& outcome) noexcept {
  ShowFailureBox(messages, [&] { return compose::FailureText(outcome.message); });
}

}  // namespace orvane::app
