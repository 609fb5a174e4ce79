// Roster batches: one uniform per row of a CSV file with the header id,uniform,medals,show_all.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "compose/picture_cache.hpp"

namespace orvane::cli {

// The file name of the uniform of an ID line (compose::UniformFileName), with "-2", "-3", ...
// added to a name already in `taken`, which gains the result. The ".bmp" is not included.
std::string RosterFileName(const std::string& idLine, std::set<std::string>& taken);

struct RosterResult {
  std::size_t saved = 0;
  std::size_t failed = 0;
};

struct RosterReporter {
  std::function<void(std::size_t row, const std::string& savedTo)> saved;
  std::function<void(std::size_t row, const std::string& message)> failed;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// Composes and saves every row of `csvText` into `outputDir`, in memory: the pictures are decoded
// once for the whole batch through `pictures`, relative to `root` (the current folder when it is
// empty), and no scratch file is written. Rows are numbered as in the file, the header being row 1.
// Throws std::runtime_error when the file as a whole is unusable (no header, unknown or missing
// columns, broken quoting).
RosterResult RunRoster(const std::string& csvText, const std::string& outputDir,
                       const std::string& dataFilePath, compose::PictureCache& pictures,
                       const RosterReporter& report, const std::string& root = "");

}  // namespace orvane::cli
