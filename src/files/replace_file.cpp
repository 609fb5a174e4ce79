/*
 * Writes the new bytes to a temporary file in the target's own folder, so that the rename stays
 * within one folder. Expected bytes are compared twice, before any work and again just before the
 * rename. Once the temporary exists, a failure removes it and comes back as a refusal; an empty
 * optional means success.
 */
#include "files/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix_file.hpp"

namespace orvane::files {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/name" the part before the slash is empty, so the root is named outright.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadOnly(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

ReplaceRefusal Refusal(const std::string& what, int error) {
  if (ReadOnly(error)) {
    return {what + " cannot be written by this user (" + std::strerror(error) + ")"};
  }
  return {what + ": " + std::strerror(error)};
}

bool Holds(const std::string& path, std::string_view expected) {
  // Asks for one byte more than expected, so that a longer file differs instead of matching by its
  // beginning.
  const std::optional<FileContents> now = ReadRegularFile(path, expected.size() + 1);
  return now && now->bytes == expected;
}

}  // namespace

std::optional<ReplaceRefusal> ReplaceFile(const std::string& path, std::string_view bytes,
                                          std::optional<std::string_view> expected) {
  if (expected && !Holds(path, *expected)) return ReplaceRefusal{path + " changed on disk"};
  const std::string folder = FolderOf(path);
  struct stat old {};
  const bool existed = ::stat(path.c_str(), &old) == 0;
  // The rename needs write permission on the folder alone, so the file's own is checked here.
  if (existed && ::access(path.c_str(), W_OK) != 0) return Refusal(path, errno);

  std::string temporary = path + ".new-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Refusal("The folder " + folder, errno);
  PosixFile file(fd);
  const auto fail = [&](const std::string& what) {
    // Saved first, since unlink may change errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    return Refusal(what, error);
  };
  // Owner before mode, because changing the owner can clear the set-ID bits.
  if (existed) {
    // Another owner is kept where this user may give it; the mode always.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return fail(temporary);
    if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(temporary);
  }
  if (!file.WriteAll(bytes.data(), bytes.size()) || ::fsync(fd) != 0) return fail(temporary);
  if (!file.Close()) return fail(temporary);
  if (expected && !Holds(path, *expected)) {
    ::unlink(temporary.c_str());
    return ReplaceRefusal{path + " changed on disk"};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(path);
  // Flushing the folder makes the rename itself durable; a failure here is ignored, as the new
  // file is already in place.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace orvane::files
