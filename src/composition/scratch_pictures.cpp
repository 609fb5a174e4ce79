/*
 * Loads JPEGs as bitmaps by way of BMP scratch files, sharing one converter. The medal last loaded
 * is kept while its path and both file stamps stay the same; the others are converted at each
 * call.
 */
#include "composition/scratch_pictures.hpp"

#include "imaging/bmp_file.hpp"

namespace orvane::composition {

namespace {

imaging::Bitmap ConvertAndLoad(imaging::TJpegToBmp& converter, const std::string& jpeg,
                               const std::string& bmp) {
  converter.SetJpegFile(jpeg);
  converter.SetBmpFile(bmp);
  converter.Convert();
  return imaging::LoadBmpFile(bmp);
}

}  // namespace

imaging::Bitmap ScratchFilePictures::Uniform(const std::string& jpeg) {
  return ConvertAndLoad(converter_, jpeg, kUniformScratch);
}

const imaging::Bitmap& ScratchFilePictures::Rip(const std::string& jpeg) {
  rip_ = ConvertAndLoad(converter_, jpeg, kRipScratch);
  return rip_;
}

const imaging::Bitmap& ScratchFilePictures::Medal(const std::string& jpeg) {
  // Taken before converting, so a JPEG replaced meanwhile no longer matches and is converted again
  // next time.
  const files::FileStamp jpegStamp = files::FileStamp::OfPath(jpeg);
  if (!medalKept_ || jpeg != medalJpeg_ || !(jpegStamp == medalJpegStamp_) ||
      !(files::FileStamp::OfPath(kMedalScratch) == medalScratchStamp_)) {
    // If the conversion throws, the next call must not reuse the old medal.
    medalKept_ = false;
    medal_ = ConvertAndLoad(converter_, jpeg, kMedalScratch);
    medalJpeg_ = jpeg;
    medalJpegStamp_ = jpegStamp;
    medalScratchStamp_ = files::FileStamp::OfPath(kMedalScratch);
    medalKept_ = medalJpegStamp_.exists && medalScratchStamp_.exists;
  }
  return medal_;
}

}  // namespace orvane::composition
