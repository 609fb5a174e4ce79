// The converter TJpegToBmp (the unit is called JpgToBmp, as the component has always been).
#include "imaging/JpgToBmp.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "files/posix_file.hpp"
#include "imaging/bmp_file.hpp"

namespace orvane::imaging {

TJpegToBmp::TJpegToBmp(OutputMode mode) : decoder_(mode) {
  bitmap_.SetFormat(mode == OutputMode::Colour24 ? PixelFormat::Bgr24 : PixelFormat::Indexed8);
}

void TJpegToBmp::Convert() {
  // Only files and links are removed: a device or folder of that name is not ours to delete.
  struct stat st {};
  if (::lstat(bmpFile_.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    ::unlink(bmpFile_.c_str());
  }

  files::PosixFile output = files::PosixFile::CreateForWriting(bmpFile_);
  if (!output.IsOpen()) throw files::FileError("Cannot create file " + bmpFile_);
  const files::PosixFile input = files::PosixFile::OpenForReading(jpegFile_);
  if (!input.IsOpen()) throw files::FileError("Cannot open file " + jpegFile_);

  decoder_.Decode(input, jpegFile_, bitmap_);
  WriteBmp(bitmap_, output, bmpFile_);
  if (!output.Close()) throw files::FileError("Cannot write file " + bmpFile_);
}

}  // namespace orvane::imaging
