// A server's data file: a version is taken only when it was read whole and is fit to serve, and
// until one is, the last good one is served.
#include "datafile/data_file_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane::datafile {
namespace {

using orvane::testing::TempDir;
using orvane::testing::WriteText;

// The version each test starts from or returns to; its value 1 tells it apart from the later ones.
const std::string kGood = "[a]\nk=1\n";

// The value the version served reads for [a] k; empty for none.
std::string ServedValue(DataFileCache& cache) {
  // Asking for the current version is what makes the cache look at the file, so each call stands
  // for one request. The file pointer is followed even when no good version exists, and the read
  // then falls back to the empty default.
  return cache.Current().file->ReadString("a", "k", "");
}

// A data file and the cache that serves it, with the lines it tells.
struct Served {
  // The second argument judges a version: it returns the reason for refusing it, or an empty
  // string to accept. A test refuses a version by writing a [refused] section with a why key. The
  // read call can be replaced to imitate a file that changes under the reader.
  explicit Served(files::PreadCall read = ::pread)
      : cache(
            path, [](const IniFile& file) { return file.Find("refused", "why").value_or(""); },
            [this](const std::string& line) { told.push_back(line); }, read) {}
  // The order of these members matters: the cache is built from path and its callback writes to
  // told, so both must be constructed before it and outlive it.
  TempDir dir;
  const std::string path = dir / "data.ini";
  std::vector<std::string> told;
  DataFileCache cache;
};

TEST(DataFileCacheTest, AVersionUnfitToServeIsNotTakenAndTheLastGoodOneIsServed) {
  struct Case {
    const char* what;
    // Puts the file into the bad state, by writing or by removing it, after a good version has
    // been served.
    std::function<void(const std::string& path)> save;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", [](const std::string& path) { WriteText(path, ""); }, "it is empty"},
      {"comments only", [](const std::string& path) { WriteText(path, "; [a]\nk=2\n"); },
       "it is empty"},
      {"missing", [](const std::string& path) { std::remove(path.c_str()); }, "it is missing"},
      {"refused", [](const std::string& path) { WriteText(path, "[refused]\nwhy=no uniform\n"); },
       "no uniform"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Served served;
    WriteText(served.path, kGood);
    ASSERT_EQ(ServedValue(served.cache), "1");
    const auto readAt = served.cache.State().lastGood;
    c.save(served.path);
    // Three requests meet the same bad version, so a line told per request would show up as three
    // below.
    for (int request = 0; request < 3; ++request) EXPECT_EQ(ServedValue(served.cache), "1");

    const DataFileCache::Status state = served.cache.State();
    EXPECT_TRUE(state.serving);
    EXPECT_FALSE(state.taken);
    EXPECT_EQ(state.reason, c.reason);
    // A refused version must not move the time of the last good one.
    EXPECT_EQ(state.lastGood, readAt);
    ASSERT_EQ(served.told.size(), 1u) << "told once for the version";
    const std::string said = "data file " + served.path + " not taken: " + c.reason +
                             "; still serving the one read at 2";
    // Only the start is compared because the rest is the time of the read; "2" is the first digit
    // of the year.
    EXPECT_EQ(served.told[0].substr(0, said.size()), said);

    // A good version after a bad one is taken by the next request, without a reload, and clears
    // the reason.
    WriteText(served.path, "[a]\nk=333\n");
    EXPECT_EQ(ServedValue(served.cache), "333");
    EXPECT_TRUE(served.cache.State().taken);
    EXPECT_EQ(served.cache.State().reason, "");
  }
}

TEST(DataFileCacheTest, WithoutAGoodVersionNothingIsServed) {
  Served served;
  WriteText(served.path, "");
  EXPECT_EQ(ServedValue(served.cache), "");
  const DataFileCache::Status state = served.cache.State();
  EXPECT_FALSE(state.serving);
  EXPECT_FALSE(state.taken);
  EXPECT_EQ(state.reason, "it is empty");
  // A default time point stands for no good version so far.
  EXPECT_EQ(state.lastGood, DataFileCache::Clock::time_point{});
  ASSERT_EQ(served.told.size(), 1u);
  EXPECT_EQ(served.told[0], "data file " + served.path +
                                " not taken: it is empty; no uniform is served until a good one "
                                "is read");
}

TEST(DataFileCacheTest, AReloadReadsTheFileWhateverItsStamp) {
  Served served;
  WriteText(served.path, kGood);
  ASSERT_EQ(ServedValue(served.cache), "1");
  ASSERT_EQ(served.cache.Reads(), 1u);
  EXPECT_EQ(served.cache.Reload(), "data file " + served.path + " read again and taken");
  // The reload reads although nothing changed, from 1 to 2; the request after it finds the same
  // stamp and leaves the count at 2.
  EXPECT_EQ(served.cache.Reads(), 2u);
  EXPECT_EQ(ServedValue(served.cache), "1");
  EXPECT_EQ(served.cache.Reads(), 2u) << "the stamp is the same";

  WriteText(served.path, "[refused]\nwhy=none composes\n");
  const std::string line = served.cache.Reload();
  // The line is cut before " at " because the time that follows differs on each run.
  EXPECT_EQ(line.substr(0, line.find(" at ")), "data file " + served.path +
                                                   " not taken: none composes; still serving "
                                                   "the one read");
  EXPECT_EQ(ServedValue(served.cache), "1");
  EXPECT_TRUE(served.told.empty()) << "a reload's line is for its caller to log";
}

// A read call that a writer overtakes: while `active`, each read finds the file cut to its first
// half, or is cut short itself without the file changing, as a save in progress looks.
struct Overtaking {
  enum class Way { Rewrite, ShortRead };
  // The cache is given a plain function, which cannot carry state of its own, so the settings are
  // static. They outlast a test's Served object, so each round has to set them again.
  static inline const char* path = nullptr;
  static inline Way way = Way::Rewrite;
  static inline bool active = false;
  static inline int calls = 0;
  static inline std::string next;

  static ssize_t Read(int fd, void* data, std::size_t size, off_t offset) {
    if (!active) return ::pread(fd, data, size, offset);
    ++calls;
    // Gives the first read at most half of the bytes asked for and reports end of file to any
    // later one, while the file itself stays unchanged.
    if (way == Way::ShortRead) {
      if (offset > 0) return 0;
      return ::pread(fd, data, size / 2, offset);
    }
    const int out = ::open(path, O_WRONLY | O_TRUNC);
    // The length alternates so that a retry meets yet another file: the 15 bytes of next give 8 on
    // odd calls and 7 on even ones. Both cuts still parse, as k=22 and k=2, so half a file would
    // be served as if good unless the change is noticed.
    const std::string half = next.substr(0, next.size() / 2 + (calls % 2));
    if (out >= 0) {
      (void)!::write(out, half.data(), half.size());
      ::close(out);
    }
    return ::pread(fd, data, size, offset);
  }
};

TEST(DataFileCacheTest, AFileThatChangesWhileItIsReadIsNotTaken) {
  for (const Overtaking::Way way : {Overtaking::Way::Rewrite, Overtaking::Way::ShortRead}) {
    SCOPED_TRACE(way == Overtaking::Way::Rewrite ? "rewritten" : "read short");
    Served served(&Overtaking::Read);
    // Points into the Served object of this round, so it must not be used after that object is
    // gone.
    Overtaking::path = served.path.c_str();
    Overtaking::way = way;
    Overtaking::next = "[a]\nk=22222222\n";
    WriteText(served.path, kGood);
    // A good version is taken with normal reads first, so there is something to go on serving.
    ASSERT_EQ(ServedValue(served.cache), "1");

    WriteText(served.path, Overtaking::next);
    Overtaking::active = true;
    Overtaking::calls = 0;
    EXPECT_EQ(ServedValue(served.cache), "1");
    Overtaking::active = false;
    EXPECT_GT(Overtaking::calls, 1) << "read again before giving up";
    // The state still describes the version read before: an unsteady read is neither taken nor
    // refused, and so no line is told.
    EXPECT_TRUE(served.cache.State().taken) << "nothing was taken, nor refused";
    EXPECT_TRUE(served.told.empty());

    // The next request reads it again, whole now.
    WriteText(served.path, Overtaking::next);
    EXPECT_EQ(ServedValue(served.cache), "22222222");
  }
}

}  // namespace
}  // namespace orvane::datafile
