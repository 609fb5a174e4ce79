// TJpegToBmp: turns one JPEG file into a BMP file. Set JpegFile and BmpFile, then Convert.
// (The unit is called JpgToBmp, as the component has always been.)
#pragma once

#include <string>

#include "imaging/bitmap.hpp"
#include "imaging/jpeg_decoder.hpp"

namespace orvane::imaging {

class PictureView;  // any picture view of the caller's; the conversion never uses it

class TJpegToBmp {
 public:
  // The output mode is fixed for the converter's life (see OutputMode).
  explicit TJpegToBmp(OutputMode mode = OutputMode::Colour24);

  const std::string& JpegFile() const { return jpegFile_; }
  void SetJpegFile(std::string path) { jpegFile_ = std::move(path); }
  const std::string& BmpFile() const { return bmpFile_; }
  void SetBmpFile(std::string path) { bmpFile_ = std::move(path); }
  // Image: a picture view the component may be given; kept for its users, never used here.
  PictureView* Image() const { return image_; }
  void SetImage(PictureView* image) { image_ = image; }

  OutputMode Mode() const { return decoder_.Mode(); }
  // The last picture converted: what BmpFile now holds.
  const Bitmap& Picture() const { return bitmap_; }
  // Hands the last picture over; the next conversion starts on a fresh bitmap.
  Bitmap TakePicture() { return std::move(bitmap_); }

  // Replaces BmpFile by the BMP form of JpegFile. BmpFile is created before JpegFile is opened;
  // on a failure it is left empty. Throws "Cannot create file <BmpFile>", "Cannot open file
  // <JpegFile>", JpegError, "Picture <JpegFile> is too large (...)" or "Cannot write file
  // <BmpFile>".
  void Convert();

 private:
  std::string jpegFile_;
  std::string bmpFile_;
  PictureView* image_ = nullptr;
  JpegDecoder decoder_;
  Bitmap bitmap_;
};

}  // namespace orvane::imaging
