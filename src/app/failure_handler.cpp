#include "app/failure_handler.hpp"

#include "compose/failure_text.hpp"

namespace orvane::app {

void ShowFailure(Messages& messages, std::exception_ptr failure) noexcept {
  try {
    messages.FailureBox(compose::FailureText(failure));
  } catch (...) {
    // Nothing is left to show it with (out of memory, most likely); the program goes on.
  }
}

}  // namespace orvane::app
