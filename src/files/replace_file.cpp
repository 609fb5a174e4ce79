#include "files/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "files/posix_file.hpp"

namespace orvane::files {

namespace {

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

bool IsPermissionError(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file the new contents are written to, beside the one they replace; removed again unless it
// took that file's place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& beside) {
    const std::size_t slash = beside.rfind('/');
    path_ = beside.substr(0, slash + 1) + "." + beside.substr(slash + 1) + ".XXXXXX";
    file_ = PosixFile(::mkostemp(path_.data(), O_CLOEXEC));
    if (!file_.IsOpen()) {
      error_ = errno;
      path_.clear();
    }
  }
  ~TemporaryFile() {
    file_.Close();
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  int CreateError() const { return error_; }  // when it is not open
  PosixFile& File() { return file_; }
  const std::string& Path() const { return path_; }
  // It is the file now, under the other name: nothing to remove.
  void Renamed() { path_.clear(); }

 private:
  std::string path_;
  PosixFile file_;
  int error_ = 0;
};

// Gives `file` the owner and mode of `old`. Only root may give a file away; anyone else keeps
// the owner and, where allowed, the group.
bool TakeOwnerAndMode(const PosixFile& file, const struct stat& old) {
  if (::fchown(file.Descriptor(), old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM || ::geteuid() == 0) return false;
    // The group stays where the user is in it; elsewhere the file takes the user's own.
    if (::fchown(file.Descriptor(), static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM) {
      return false;
    }
  }
  return ::fchmod(file.Descriptor(), old.st_mode & 07777) == 0;
}

// Whether the file at `path` still holds exactly `expected`.
bool StillHolds(const std::string& path, std::string_view expected) {
  // One byte more than expected tells a file that grew.
  const std::optional<FileContents> now = ReadRegularFile(path, expected.size() + 1);
  return now && now->bytes == expected;
}

// The rename is on disk once the folder is; a folder that cannot be flushed (some filesystems
// refuse it) leaves the rename to the system.
void FlushFolder(const std::string& folder) {
  const PosixFile opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.IsOpen()) (void)::fsync(opened.Descriptor());
}

}  // namespace

std::optional<ReplaceRefusal> ReplaceFile(const std::string& path, std::string_view bytes,
                                          std::optional<std::string_view> expected) {
  const auto refused = [](std::string reason) {
    return std::optional<ReplaceRefusal>(ReplaceRefusal{std::move(reason)});
  };
  const auto failed = [&](int error) {
    return refused(path + " could not be written (" + ErrorText(error) + "): nothing was written");
  };

  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                         &std::free);
  if (!real) {
    if (errno == ENOENT || errno == ENOTDIR) return refused(path + " does not exist");
    return refused(path + " cannot be read (" + ErrorText(errno) + "): nothing was written");
  }
  const std::string target = real.get();
  const std::string folder = FolderOf(target);
  const std::string folderRefusal =
      "The folder " + folder + " cannot be written: nothing was written";

  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return failed(errno);
  if (!S_ISREG(old.st_mode)) return refused(path + " is not a regular file: nothing was written");
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    if (errno == EROFS) return refused(folderRefusal);
    if (errno == EACCES) return refused(path + " is read-only: nothing was written");
    return failed(errno);
  }

  TemporaryFile temporary(target);
  if (!temporary.IsOpen()) {
    if (IsPermissionError(temporary.CreateError())) return refused(folderRefusal);
    return failed(temporary.CreateError());
  }
  PosixFile& file = temporary.File();
  if (!file.WriteAll(bytes.data(), bytes.size()) || !TakeOwnerAndMode(file, old) ||
      ::fsync(file.Descriptor()) != 0) {
    return failed(errno);
  }
  if (!file.Close()) return failed(errno);

  if (expected && !StillHolds(target, *expected)) {
    return refused(path + " changed since it was read: nothing was written");
  }
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
    if (IsPermissionError(errno)) return refused(folderRefusal);
    return failed(errno);
  }
  temporary.Renamed();
  FlushFolder(folder);
  return std::nullopt;
}

}  // namespace orvane::files
