// Saving BMP files: written whole to a path, or replacing a file as a whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "imaging/bmp_file.hpp"

namespace orvane::imaging {

void SaveBmpFile(const Bitmap& bitmap, const std::string& path) {
  files::PosixFile file = files::PosixFile::CreateForWriting(path);
  if (!file.IsOpen()) throw std::runtime_error("Cannot create file " + path);
  WriteBmp(bitmap, file, path);
  if (!file.Close()) throw std::runtime_error("Cannot write file " + path);
}

namespace {

// A new file beside `target` under a name nobody uses; closed when the folder takes no new file.
files::PosixFile CreateFileBeside(const std::string& target, std::string& created) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    created =
        folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    files::PosixFile file(::open(created.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.IsOpen() || errno != EEXIST) return file;
  }
  return {};
}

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
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw std::runtime_error("Cannot create file " + path);
  // Written in place instead: devices, which no file can replace; files with further hard links,
  // which a new file would part from; and wherever a new file cannot be made beside the target
  // or cannot keep the old one's owner. Only then can a failure part way damage the old file.
  if (exists && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return SaveBmpFile(bitmap, path);
  std::string temporary;
  files::PosixFile file = CreateFileBeside(target, temporary);
  if (!file.IsOpen()) return SaveBmpFile(bitmap, path);
  if (exists && !TakeOverIdentity(file, st)) {
    file.Close();
    ::unlink(temporary.c_str());
    return SaveBmpFile(bitmap, path);
  }

  const char* failure = nullptr;
  try {
    WriteBmp(bitmap, file, path);
  } catch (const std::runtime_error&) {
    failure = "Cannot write file ";
  }
  if (!failure && (::fdatasync(file.Descriptor()) != 0 || !file.Close())) {
    failure = "Cannot write file ";
  }
  if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0) failure = "Cannot create file ";
  if (failure) {
    file.Close();
    ::unlink(temporary.c_str());
    throw std::runtime_error(failure + path);
  }
}

}  // namespace orvane::imaging
