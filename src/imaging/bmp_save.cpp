// Saving BMP files: written whole to a path, or replacing a file as a whole or not at all.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "files/posix_file.hpp"
#include "imaging/bmp_file.hpp"

namespace orvane::imaging {

void SaveBmpFile(const Bitmap& bitmap, const std::string& path) {
  files::PosixFile file = files::PosixFile::CreateForWriting(path);
  if (!file.IsOpen()) throw files::FileError("Cannot create file " + path);
  WriteBmp(bitmap, file, path);
  if (!file.Close()) throw files::FileError("Cannot write file " + path);
}

namespace {

// A new file in the folder of its target, under a short name nobody uses (so that a long target
// name still fits), removed again on every way out unless it took the target's place.
class FileBeside {
 public:
  explicit FileBeside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100 && !file_.IsOpen(); ++attempt) {
      name_ =
          folder + ".orvane-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
      file_ = files::PosixFile(::open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      error_ = file_.IsOpen() ? 0 : errno;
      if (error_ != EEXIST) break;
    }
    if (!file_.IsOpen()) name_.clear();
  }
  ~FileBeside() {
    if (!name_.empty()) {
      file_.Close();
      ::unlink(name_.c_str());
    }
  }
  FileBeside(const FileBeside&) = delete;
  FileBeside& operator=(const FileBeside&) = delete;

  files::PosixFile& File() { return file_; }
  // Why it could not be made: errno of the last try.
  int Error() const { return error_; }
  bool Replace(const std::string& target) {
    if (::rename(name_.c_str(), target.c_str()) != 0) return false;
    name_.clear();
    return true;
  }

 private:
  std::string name_;
  files::PosixFile file_;
  int error_ = 0;
};

// Gives a new file the owner, group and mode of the one it will replace; false when it cannot
// (a member may not give a file to somebody else).
bool TakeOverIdentity(const files::PosixFile& file, const struct stat& old) {
  struct stat now {};
  if (::fstat(file.Descriptor(), &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(file.Descriptor(), old.st_uid, old.st_gid) != 0) {
    return false;
  }
  return ::fchmod(file.Descriptor(), old.st_mode & 07777) == 0;
}

}  // namespace

void ReplaceWithBmpFile(const Bitmap& bitmap, const std::string& path) {
  std::string target = path;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    // A link to a file not made yet: opening it makes the file it names.
    if (!::realpath(path.c_str(), resolved)) return SaveBmpFile(bitmap, path);
    target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw files::FileError("Cannot create file " + path);
  // Written in place instead: devices, which no file can replace; files with further hard links,
  // which a new file would part from; and wherever the member may write the file but not add one
  // beside it, or a new file could not keep the old one's owner. Only then can a failure part
  // way damage the old file.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return SaveBmpFile(bitmap, path);

  // A program writing the old file holds it: it is not replaced under that program's feet.
  files::PosixFile old(exists ? ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1);
  if (old.IsOpen() && !files::LockUnlessHeld(old.Descriptor(), LOCK_SH)) {
    throw files::FileError("Cannot create file " + path);
  }
  const auto inPlace = [&] {
    old.Close();  // writing in place takes the file's lock itself
    SaveBmpFile(bitmap, path);
  };

  FileBeside beside(target);
  if (!beside.File().IsOpen()) {
    const int why = beside.Error();
    if (why == EACCES || why == EPERM || why == EROFS) return inPlace();
    throw files::FileError("Cannot create file " + path);
  }
  files::PosixFile& file = beside.File();
  if (exists && !TakeOverIdentity(file, st)) return inPlace();

  WriteBmp(bitmap, file, path);
  // Only an old file needs its replacement on disk before the rename: that is what keeps it safe
  // from a crash. A new file has nothing to lose, and syncing costs more than the whole save.
  if ((exists && ::fdatasync(file.Descriptor()) != 0) || !file.Close()) {
    throw files::FileError("Cannot write file " + path);
  }
  if (!beside.Replace(target)) throw files::FileError("Cannot create file " + path);
}

}  // namespace orvane::imaging
