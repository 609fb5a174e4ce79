/*
 * Redraws one terminal line in place, erasing it before each new text so that a shorter one leaves
 * no remains of a longer one.
 */
#include "cli/progress_line.hpp"

#include <unistd.h>

namespace orvane::cli {

std::FILE* ProgressLine::StandardErrorIfTerminal() {
  return ::isatty(STDERR_FILENO) ? stderr : nullptr;
}

void ProgressLine::Show(std::size_t done, std::size_t total) {
  if (!terminal_) return;
  std::fprintf(terminal_, "\r\033[K%zu of %zu rows", done, total);
  std::fflush(terminal_);
  shown_ = true;
}

void ProgressLine::Clear() {
  // shown_ is set only after drawing on a non-null terminal_, so this test covers the null case
  // too.
  if (!shown_) return;
  std::fprintf(terminal_, "\r\033[K");
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace orvane::cli
