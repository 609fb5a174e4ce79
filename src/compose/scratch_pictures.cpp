/*
 * Runs each picture through one converter that holds a single current picture. Converting a
 * uniform or a rip therefore displaces the medal held before, and medalKept_ records whether it is
 * still there to be reused.
 */
#include "compose/scratch_pictures.hpp"

namespace orvane::compose {

namespace {

const imaging::Bitmap& Convert(imaging::TJpegToBmp& converter, const std::string& jpeg,
                               const std::string& bmp) {
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile(bmp);
  converter.Convert();
  return converter.Picture();
}

}  // namespace

imaging::Bitmap ScratchFilePictures::Uniform(const std::string& jpeg) {
  medalKept_ = false;
  Convert(converter_, jpeg, kUniformScratch);
  return converter_.TakePicture();  // no copy: it is drawn on, and nothing else needs it
}

const imaging::Bitmap& ScratchFilePictures::Rip(const std::string& jpeg) {
  medalKept_ = false;
  return Convert(converter_, jpeg, kRipScratch);
}

const imaging::Bitmap& ScratchFilePictures::Medal(const std::string& jpeg) {
  // Stamped before converting: if the JPEG changes during the conversion, the next call sees a
  // different stamp and converts again.
  const files::FileStamp jpegStamp = files::FileStamp::OfPath(jpeg);
  if (!medalKept_ || jpeg != medalJpeg_ || !(jpegStamp == medalJpegStamp_) ||
      !(files::FileStamp::OfPath(kMedalScratch) == medalScratchStamp_)) {
    // Cleared first, so that a conversion that throws does not leave the old medal marked as held.
    medalKept_ = false;
    Convert(converter_, jpeg, kMedalScratch);
    medalJpeg_ = jpeg;
    medalJpegStamp_ = jpegStamp;
    medalScratchStamp_ = files::FileStamp::OfPath(kMedalScratch);
    medalKept_ = medalJpegStamp_.exists && medalScratchStamp_.exists;
  }
  return converter_.Picture();
}

}  // namespace orvane::compose
