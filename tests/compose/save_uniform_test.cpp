/*
 * Saves small bitmaps to real files in a temporary folder and checks what is left on disk: the
 * name, the picture, the mode, the owner, the links and the absence of stray files. Picture makes
 * the input and Entries lists a folder so that a leftover temporary file shows up. Most tests call
 * SaveUniform directly; the one about a folder that cannot be written goes through SaveAs, which
 * saves in a forked child so that only the child gives up its privileges. The expectations
 * separate two ways of saving: putting a new file in the old one's place, and writing into the
 * existing file.
 */
#include "compose/save_uniform.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <utility>

#include "imaging/bmp_file.hpp"
#include "support/temp_dir.hpp"

namespace orvane::compose {
namespace {

using orvane::testing::ReadBytes;
using orvane::testing::TempDir;
using orvane::testing::WriteText;

// Gives the same bytes on each run: byte i holds i * 7 cut to 8 bits, so byte 37 holds 259 - 256 =
// 3. Pixels take 3 bytes, and whatever the stride adds after them is zeroed; for a width of 5 that
// is everything past byte 15 of a row.
imaging::Bitmap Picture(int w, int h) {
  imaging::Bitmap b;
  b.SetSize(w, h);
  for (std::size_t i = 0; i < b.DataSize(); ++i) b.Data()[i] = static_cast<std::uint8_t>(i * 7);
  for (int y = 0; y < h; ++y) std::fill(b.Row(y) + 3 * w, b.Row(y) + b.Stride(), 0);
  return b;
}

std::vector<std::string> Entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // A directory iterator gives no fixed order, so the names are sorted to compare with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveUniformTest, AppendsBmpOnlyWhenTheFileNameHasNoDot) {
  // Only a dot after the last slash counts. The dot in "j.smith" does not stop the suffix, while
  // the leading dot of ".hidden" does.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/fa/major", "/home/fa/major.bmp"},
      {"/home/j.smith/drennic", "/home/j.smith/drennic.bmp"},
      {"/srv/orvane-uniforms-1.0/my.pics/drennic", "/srv/orvane-uniforms-1.0/my.pics/drennic.bmp"},
      {"drennic", "drennic.bmp"},
      {"/home/j.smith/drennic.v2", "/home/j.smith/drennic.v2"},
      {"/home/j.smith/drennic.bmp", "/home/j.smith/drennic.bmp"},
      {"uniform.jpg", "uniform.jpg"},
      {"/home/fa/.hidden", "/home/fa/.hidden"},
      {"", ".bmp"},
  };
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(SaveNameFor(chosen), saved) << chosen;
}

TEST(SaveUniformTest, WritesBmpUnderTheNameAndOverwritesWithoutAsking) {
  TempDir dir;
  std::filesystem::create_directory(dir.Path() / "my.pics");
  const imaging::Bitmap picture = Picture(5, 3);
  EXPECT_EQ(SaveUniform(picture, dir / "major"), dir / "major.bmp");
  EXPECT_EQ(SaveUniform(picture, dir / "my.pics/major"), dir / "my.pics/major.bmp");
  EXPECT_EQ(SaveUniform(picture, dir / "uniform.jpg"), dir / "uniform.jpg");
  // The extension does not choose the format: a name ending in .jpg still receives BMP data, which
  // starts with "BM".
  EXPECT_EQ(ReadBytes(dir / "uniform.jpg").substr(0, 2), "BM");

  // The width differs from the first picture's 5, so reading back 2 proves that the second save
  // replaced the first.
  const imaging::Bitmap other = Picture(2, 2);
  SaveUniform(other, dir / "uniform.jpg");
  EXPECT_EQ(imaging::LoadBmpFile(dir / "uniform.jpg").Width(), 2);
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"major.bmp", "my.pics", "uniform.jpg"}));
}

TEST(SaveUniformTest, AFailedSaveLeavesTheOldFileAndNoStrayFile) {
  TempDir dir;
  const std::string target = dir / "old.bmp";
  WriteText(target, "precious");

  // A file size limit makes the write fail part way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // SIGXFSZ is ignored above because its default action would kill the test; ignored, it lets the
  // write fail with an error. Only the soft limit is lowered, so the process may raise it again
  // afterwards without privileges. The picture needs 100 * 100 * 3 = 30000 bytes, far above the
  // limit of 1000.
  rlimit small = saved;
  small.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Stays empty if nothing is thrown, which makes the comparison below fail. The limit is put back
  // before any check runs.
  std::string message;
  try {
    SaveUniform(Picture(100, 100), target);
  } catch (const std::runtime_error& e) {
    message = e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(message, "Cannot write file " + target);
  EXPECT_EQ(ReadBytes(target), "precious");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"old.bmp"}));

  // The parent folder does not exist, so the failure comes at creating the file and the message
  // differs from that of a failed write.
  const std::string gone = dir / "gone/x.bmp";
  try {
    SaveUniform(Picture(2, 2), gone);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + gone);
  }
  // A folder already has the name, so there is no file that could be replaced.
  std::filesystem::create_directory(dir.Path() / "folder.bmp");
  EXPECT_THROW(SaveUniform(Picture(2, 2), dir / "folder.bmp"), std::runtime_error);
}

TEST(SaveUniformTest, KeepsTheModeOfAReplacedFileAndFollowsLinks) {
  TempDir dir;
  const std::string target = dir / "kept.bmp";
  WriteText(target, "x");
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, dir / "link.bmp");
  SaveUniform(Picture(2, 2), dir / "link.bmp");
  // Replacing the link itself would turn it into a plain file and leave the target with its old
  // text.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_EQ(imaging::LoadBmpFile(target).Width(), 2);
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SaveUniformTest, ALinkToAFileNotMadeYetMakesThatFile) {
  TempDir dir;
  // The link dangles at this point; the save has to create the file it points to and leave the
  // link as a link.
  std::filesystem::create_symlink(dir / "made-later.bmp", dir / "link.bmp");
  SaveUniform(Picture(3, 2), dir / "link.bmp");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_EQ(imaging::LoadBmpFile(dir / "made-later.bmp").Width(), 3);
}

TEST(SaveUniformTest, ALongNameIsStillReplacedWhole) {
  TempDir dir;
  // 250 + 4 = 254 bytes, one below the usual limit of 255 for a file name, so a temporary name
  // formed by adding a longer suffix would not fit.
  const std::string target = dir / (std::string(250, 'a') + ".bmp");
  WriteText(target, "old");
  struct stat old {};
  ::stat(target.c_str(), &old);
  SaveUniform(Picture(2, 2), target);
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_NE(st.st_ino, old.st_ino);  // a new file took its place: the old one was never at risk
  EXPECT_EQ(Entries(dir.Path()).size(), 1u);
}

TEST(SaveUniformTest, AFileAnotherProgramIsWritingIsNotReplaced) {
  TempDir dir;
  const std::string target = dir / "busy.bmp";
  WriteText(target, "being written");
  const int writer = ::open(target.c_str(), O_RDWR);
  // An flock lock belongs to the open file description, so this one conflicts with a lock taken
  // through another open of the file, even within the same process.
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  try {
    SaveUniform(Picture(2, 2), target);
    // ADD_FAILURE lets the test go on to close the descriptor, where FAIL would return at once.
    ADD_FAILURE() << "replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + target);
  }
  ::close(writer);
  EXPECT_EQ(ReadBytes(target), "being written");
  EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"busy.bmp"}));
}

TEST(SaveUniformTest, HardLinksStayLinked) {
  TempDir dir;
  WriteText(dir / "a.bmp", "x");
  std::filesystem::create_hard_link(dir / "a.bmp", dir / "b.bmp");
  SaveUniform(Picture(3, 2), dir / "a.bmp");
  // Read through the other name: a new file renamed over a.bmp would leave b.bmp with the old
  // content and each with a link count of 1.
  EXPECT_EQ(imaging::LoadBmpFile(dir / "b.bmp").Width(), 3);
  EXPECT_EQ(std::filesystem::hard_link_count(dir / "a.bmp"), 2u);
}

// Saves in a child process that runs as `user` (when it can become that user); the outcome is ""
// or the failure's message.
std::string SaveAs(const passwd* user, const std::string& path) {
  // Parent and child do not share memory after the fork, so the outcome travels through a pipe.
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string outcome;
    // The groups go first and the user last, because after setuid the process no longer has the
    // right to change its groups.
    if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                 ::setuid(user->pw_uid) != 0)) {
      outcome = "cannot become " + std::string(user->pw_name);
    } else {
      try {
        SaveUniform(Picture(4, 4), path);
      } catch (const std::exception& e) {
        outcome = e.what();
      }
    }
    // The child leaves through _exit, so no destructors run in it and the caller's temporary
    // folder is not cleaned up from there.
    const ssize_t written = ::write(channel[1], outcome.data(), outcome.size());
    ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string outcome;
  char buffer[256];
  // The loop ends when read reports end of file, which can come only once the parent's own write
  // end is closed, as done above.
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return outcome;
}

// A member who may write a file but not its folder (a club share, another user's folder) still
// replaces it, and the file stays whose it was. As root the test drops to the user "nobody".
TEST(SaveUniformTest, AFileWritableInAFolderThatIsNotIsWrittenInPlace) {
  const bool root = ::geteuid() == 0;
  // A null user tells SaveAs to stay the current user, which is enough when the test does not run
  // as root, since root would ignore the folder's permissions.
  const passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
  if (root && !nobody) GTEST_SKIP() << "running as root and there is no user 'nobody' to become";
  TempDir dir;
  // The read-only folder sits inside the temporary one, which stays open to passing through
  // (0755). Write permission is given back at the end so that entries in it can be deleted.
  const std::filesystem::path share = dir.Path() / "share";
  std::filesystem::create_directory(share);
  const std::string target = (share / "shared.bmp").string();
  WriteText(target, "old");
  ::chmod(target.c_str(), 0666);
  ::chmod(dir.Path().c_str(), 0755);
  ::chmod(share.c_str(), 0555);  // nobody else (nor the owner, when not root) may add files

  EXPECT_EQ(SaveAs(nobody, target), "");
  EXPECT_EQ(imaging::LoadBmpFile(target).Width(), 4);
  struct stat st {};
  ::stat(target.c_str(), &st);
  // A new file made by "nobody" would belong to "nobody"; the unchanged owner shows that the
  // existing file was written into.
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0666u);
  EXPECT_EQ(Entries(share), (std::vector<std::string>{"shared.bmp"}));
  // A file that does not exist yet cannot be made there.
  EXPECT_EQ(SaveAs(nobody, (share / "new.bmp").string()),
            "Cannot create file " + (share / "new.bmp").string());
  ::chmod(share.c_str(), 0755);
}

TEST(SaveUniformTest, ASaveAsRootKeepsTheOwnerOfTheFileItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file that belongs to somebody else";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "there is no user 'nobody' to own the file";
  TempDir dir;
  const std::string target = dir / "member.bmp";
  WriteText(target, "x");
  // The file has to belong to someone other than the saving user, or a replacement that lost the
  // owner would go unnoticed. The unusual mode 0604 does the same for the permissions.
  ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ::chmod(target.c_str(), 0604);
  SaveUniform(Picture(2, 2), target);
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_gid, nobody->pw_gid);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(imaging::LoadBmpFile(target).Width(), 2);
}

}  // namespace
}  // namespace orvane::compose
