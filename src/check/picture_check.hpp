// What the checker learns of each picture a data file names: whether members would see it whole,
// and its size.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "imaging/bitmap.hpp"
#include "imaging/jpeg_decoder.hpp"

namespace orvane::check {

struct PictureVerdict {
  std::string problem;        // "" when members see it whole
  int width = 0, height = 0;  // 0 when it could not be decoded at all

  bool Decoded() const { return width > 0 && height > 0; }
};

// Decodes each picture once, in memory, and remembers its verdict.
class PictureChecker {
 public:
  // Relative paths are found against `root` (the current folder when it is empty).
  explicit PictureChecker(std::string root) : root_(std::move(root)) {}

  // `path` as the data file names it; the verdict names it so too.
  const PictureVerdict& Check(const std::string& path);
  // The paths checked so far.
  std::vector<std::string> Checked() const;

 private:
  PictureVerdict Verdict(const std::string& path);

  std::string root_;
  imaging::JpegDecoder decoder_{imaging::OutputMode::Colour24};
  imaging::Bitmap bitmap_;
  std::map<std::string, PictureVerdict> verdicts_;
};

// A file whose path differs from `path` (relative to `root`) only in the letter case of some of
// its folders or of its name, as `path` would be written to find it; "" when there is none.
std::string SameNameInOtherCase(const std::string& root, const std::string& path);

// A JPEG file whose path differs from `path` only in its extension (.jpg, .jpeg, .jpe, .jfif, in
// any letter case), as it would be written; "" when there is none. Only for a `path` of a JPEG
// extension.
std::string OtherExtension(const std::string& root, const std::string& path);

}  // namespace orvane::check
