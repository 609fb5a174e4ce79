// The pictures of the desktop programs: each JPEG is converted into its scratch BMP file in
// "temp/" (which must exist: it is never created). The picture loaded from that file is the one
// the converter has just written, so it is taken from the converter instead of read back.
#pragma once

#include <string>

#include "compose/picture_source.hpp"
#include "files/file_stamp.hpp"
#include "imaging/JpgToBmp.hpp"

namespace orvane::compose {

// Scratch files, relative to the current folder.
inline constexpr const char* kUniformScratch = "temp/uniform.bmp";
inline constexpr const char* kRipScratch = "temp/rip.bmp";
inline constexpr const char* kMedalScratch = "temp/medal.bmp";

// One per run of Create Uniform.
class ScratchFilePictures : public PictureSource {
 public:
  explicit ScratchFilePictures(imaging::TJpegToBmp& converter) : converter_(converter) {}

  imaging::Bitmap Uniform(const std::string& jpeg) override;
  const imaging::Bitmap& Rip(const std::string& jpeg) override;
  // The medal of the entry before is kept while its JPEG and the scratch file stay as they were:
  // a long list of one medal then costs one conversion, with the very same picture and file.
  const imaging::Bitmap& Medal(const std::string& jpeg) override;

 private:
  imaging::TJpegToBmp& converter_;
  bool medalKept_ = false;  // the converter still holds the medal of the entry before
  std::string medalJpeg_;
  files::FileStamp medalJpegStamp_, medalScratchStamp_;
};

}  // namespace orvane::compose
