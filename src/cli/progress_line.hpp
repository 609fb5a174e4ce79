// How far a batch has come, as one line on a terminal that is rewritten as the batch goes on.
// It is cleared before any other line is printed, so the two never run together, and it is not
// shown at all where standard error is not a terminal (a log has no use for it).
#pragma once

#include <cstddef>
#include <cstdio>

namespace orvane::cli {

class ProgressLine {
 public:
  // `terminal` is where the line is drawn; nullptr shows nothing.
  explicit ProgressLine(std::FILE* terminal) : terminal_(terminal) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Standard error when it is a terminal, else nullptr.
  static std::FILE* StandardErrorIfTerminal();

  void Show(std::size_t done, std::size_t total);
  // Takes the line away, before anything else is printed to the same terminal.
  void Clear();

 private:
  std::FILE* terminal_;
  bool shown_ = false;
};

}  // namespace orvane::cli
