/*
 * Checks that ReplaceFile swaps the content of an existing file while keeping its mode, owner and
 * any link that leads to it, and that a refusal changes nothing. An empty result means the file
 * was replaced; otherwise it holds the reason, which the tests compare with its exact wording or a
 * part of it. Several tests also list the folder afterwards, so that a leftover file is noticed.
 * The tests of permissions need a user other than root, so under root they run the call in a child
 * process.
 */
#include "files/replace_file.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane::files {
namespace {

namespace fs = std::filesystem;
using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;

// An owner other than the one running the tests.
constexpr uid_t kNobody = 65534;

// The names in a folder: a temporary file left behind shows here.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives no set order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Drops the bits for the file's type and keeps the permissions with the set-id and sticky bits.
  // If stat failed, the zeroed struct gives 0.
  return st.st_mode & 07777;
}

// ReplaceFile as a user whom permissions bind. Root is not bound by them, so as root it runs in a
// child process that has become "nobody"; nothing when that cannot be done.
std::optional<std::optional<ReplaceRefusal>> ReplaceAsBoundUser(const std::string& path,
                                                                std::string_view bytes) {
  // The outer optional says whether the call could be made at all, the inner one what it answered:
  // an empty inner value inside a full outer one means the file was replaced.
  if (::geteuid() != 0) return ReplaceFile(path, bytes);
  const passwd* nobody = ::getpwnam("nobody");
  // The child has its own copy of memory, so the text of a refusal has to come back through a
  // pipe.
  int reasons[2];
  if (!nobody || ::pipe(reasons) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(reasons[0]);
    // The order matters: after setuid the process is no longer root and could not change its
    // groups any more.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
        ::setuid(nobody->pw_uid) != 0) {
      ::_exit(2);
    }
    const std::optional<ReplaceRefusal> refusal = ReplaceFile(path, bytes);
    if (refusal) {
      // The exit status tells the cases apart: 0 replaced, 1 refused with the whole reason sent, 2
      // could not become the user, 3 reason not sent whole. _exit skips the exit handlers and
      // buffered output copied from the test program.
      const ssize_t written = ::write(reasons[1], refusal->reason.data(), refusal->reason.size());
      ::_exit(written == static_cast<ssize_t>(refusal->reason.size()) ? 1 : 3);
    }
    ::_exit(0);
  }
  ::close(reasons[1]);
  std::string reason;
  char buffer[512];
  // Ends when the child has exited, since the parent has closed its own writing end. Reading comes
  // before waitpid so that a child waiting on a full pipe cannot block both. If fork failed there
  // is no writer, and the loop ends at once.
  for (ssize_t n; (n = ::read(reasons[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, n);
  ::close(reasons[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  // Spelled out with its type, because a plain std::nullopt here would mean that the call could
  // not be made.
  if (WEXITSTATUS(status) == 0) return std::optional<ReplaceRefusal>();
  if (WEXITSTATUS(status) == 1) return std::optional<ReplaceRefusal>(ReplaceRefusal{reason});
  return std::nullopt;
}

TEST(ReplaceFileTest, ReplacesTheFileKeepingItsModeAndLeavesNoOtherFile) {
  TempDir dir;
  const std::string path = dir / "data.ini";
  WriteText(path, "[navy]\nx=1\n");
  // A mode that a newly created file would not usually get, so it has to be carried over from the
  // old one.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  EXPECT_EQ(ReplaceFile(path, "[navy]\nx=2\n"), std::nullopt);
  EXPECT_EQ(ReadBytes(path), "[navy]\nx=2\n");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"data.ini"});
}

TEST(ReplaceFileTest, ReplacesAFileThatStillHoldsWhatWasExpected) {
  TempDir dir;
  const std::string path = dir / "data.ini";
  WriteText(path, "old");
  // The new content is empty, which has to empty the file and not count as nothing to write.
  EXPECT_EQ(ReplaceFile(path, "", "old"), std::nullopt);
  EXPECT_EQ(ReadBytes(path), "");
}

TEST(ReplaceFileTest, KeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  const std::string path = dir / "data.ini";
  WriteText(path, "old");
  ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(ReplaceFile(path, "new"), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

TEST(ReplaceFileTest, ReplacesTheFileALinkLeadsTo) {
  TempDir dir;
  fs::create_directory(dir.Path() / "club");
  const std::string target = dir / "club/data.ini";
  const std::string link = dir / "data.ini";
  WriteText(target, "old");
  // The target is relative to the folder of the link, not to the current one, so ReplaceFile has
  // to resolve it from there.
  fs::create_symlink("club/data.ini", link);

  EXPECT_EQ(ReplaceFile(link, "new"), std::nullopt);
  // Renaming a new file over the link itself would have left a plain file here and the old content
  // in "club".
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "new");
  EXPECT_EQ(NamesIn(dir.Path() / "club"), std::vector<std::string>{"data.ini"});
}

class ReplaceChangedFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReplaceChangedFileTest, RefusesAndLeavesTheFileAsItIs) {
  TempDir dir;
  const std::string path = dir / "data.ini";
  WriteText(path, "[navy]\nx=1\n");
  // The parameter is what the caller believes the file holds. An empty one means an empty file was
  // expected, not that the check is left out, and the shorter and longer ones show that a matching
  // start is not enough.
  const std::optional<ReplaceRefusal> refusal = ReplaceFile(path, "[navy]\nx=2\n", GetParam());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, path + " changed since it was read: nothing was written");
  EXPECT_EQ(ReadBytes(path), "[navy]\nx=1\n");
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"data.ini"});
}

// Other bytes, a part of the file, the file and more, nothing.
INSTANTIATE_TEST_SUITE_P(Expected, ReplaceChangedFileTest,
                         ::testing::Values("[navy]\nx=3\n", "[navy]\nx=1", "[navy]\nx=1\n\n", ""));

TEST(ReplaceFileTest, RefusesAMissingFileAndCreatesNone) {
  TempDir dir;
  const std::string path = dir / "data.ini";
  const std::optional<ReplaceRefusal> refusal = ReplaceFile(path, "new");
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, path + " does not exist");
  // Nothing may be created on the way to the refusal either, not even a temporary file.
  EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

TEST(ReplaceFileTest, RefusesAFolder) {
  TempDir dir;
  const std::optional<ReplaceRefusal> refusal = ReplaceFile(dir.Path().string(), "new");
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->reason.find("is not a regular file"), std::string::npos) << refusal->reason;
}

struct ReadOnlyCase {
  const char* name;
  // Under root the call runs as a user who does not own the file, so the permissions for others
  // decide: 0666 and 0777 let that user write, 0444 and 0555 do not.
  mode_t fileMode, folderMode;
  bool folderNamed;  // otherwise the file is
};

class ReplaceReadOnlyTest : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReplaceReadOnlyTest, RefusesSayingWhatCannotBeWritten) {
  const ReadOnlyCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / "data.ini";
  WriteText(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), c.folderMode), 0);

  const auto replaced = ReplaceAsBoundUser(path, "new");
  if (!replaced) GTEST_SKIP() << "no user whom permissions bind";
  ASSERT_TRUE(*replaced);
  // The read-only file lies in a writable folder, where the system would allow a rename over it.
  // The refusal therefore has to come from a look at the file's own permissions.
  EXPECT_EQ((*replaced)->reason, c.folderNamed ? "The folder " + dir.Path().string() +
                                                     " cannot be written: nothing was written"
                                               : path + " is read-only: nothing was written");
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"data.ini"});
}

// Each writable but for the one that is not, so that only that one stands in the way.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"ReadOnlyFolder", 0666, 0555, true},
                                           ReadOnlyCase{"ReadOnlyFile", 0444, 0777, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::files
