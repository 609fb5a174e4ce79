#include "serve/site/keeper_follow.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "serve/site/club_files.hpp"
#include "serve/site/folder_watch.hpp"
#include "support/temp_dir.hpp"

namespace orvane::serve {
namespace {

using namespace std::chrono_literals;
using orvane::testing::TempDir;
using orvane::testing::WriteText;
namespace fs = std::filesystem;

// What a save does, each way an editor or a tool saves, is seen; what happens in a folder not
// watched, or nothing at all, is not.
TEST(FolderWatchTest, ASaveInAWatchedFolderIsSeen) {
  TempDir dir;
  const std::string watched = dir.Path().string() + "/watched",
                    other = dir.Path().string() + "/other";
  fs::create_directory(watched);
  fs::create_directory(other);
  WriteText(watched + "/old.jpg", "old");
  struct Case {
    const char* what;
    std::function<void()> save;
    bool seen;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"written in place", [&] { WriteText(watched + "/data.ini", "[a]\n"); }, true},
      {"renamed over",
       [&] {
         WriteText(other + "/data.ini~", "[b]\n");
         fs::rename(other + "/data.ini~", watched + "/data.ini");
       },
       true},
      {"removed", [&] { fs::remove(watched + "/old.jpg"); }, true},
      {"its mode changed",
       [&] {
         fs::permissions(watched + "/data.ini", fs::perms::owner_read | fs::perms::owner_write);
       },
       true},
      {"in a folder not watched", [&] { WriteText(other + "/x.jpg", "x"); }, false},
  };
  FolderWatch watch;
  watch.WatchOnly(std::set<std::string>{watched, dir.Path().string() + "/missing"});
  for (const Case& c : cases) {
    c.save();
    EXPECT_EQ(watch.Wait(c.seen ? 10s : 100ms), c.seen) << c.what;
    while (watch.Wait(0ms)) {
    }
  }
  watch.WatchOnly(std::set<std::string>{other});
  WriteText(watched + "/data.ini", "[c]\n");
  EXPECT_FALSE(watch.Wait(100ms)) << "a folder no longer watched";
  watch.Stop();
  WriteText(other + "/y.jpg", "y");
  EXPECT_FALSE(watch.Wait(10s)) << "stopped";
}

// After a save of the data file, the sheet is made anew without a request: the next one finds it
// made, and the page's question is answered at once.
TEST(KeeperFollowTest, TheSheetIsMadeAnewWhenTheDataFileIsSaved) {
  TempDir dir;
  fs::copy(ORVANE_SAMPLE_DIR, dir.Path(), fs::copy_options::recursive);
  const std::string data = dir.Path().string() + "/data.ini";
  ClubFiles files(data, dir.Path().string(), 16u << 20);
  MemoryBudget budget(1u << 30);
  KeeperSheet sheet(files, budget, "keeper.json");
  const KeeperFollow follow(sheet);
  ASSERT_TRUE(follow.Following());

  const Answer asked = sheet.Data("");
  ASSERT_EQ(asked.status, Answer::Status::Later);
  const std::string before = asked.work().reply->etag;
  ASSERT_EQ(sheet.Data("").status, Answer::Status::Ready);

  std::ostringstream read;
  read << std::ifstream(data).rdbuf();
  std::string text = read.str();
  text.replace(text.find("fa.riptop=100"), 13, "fa.riptop=97");
  WriteText(data + "~", text);
  fs::rename(data + "~", data);
  std::this_thread::sleep_for(20ms);
  std::shared_ptr<const Reply> made;
  for (int tries = 0; tries < 500 && !made; ++tries) {
    std::this_thread::sleep_for(20ms);
    // The sheet is made once, by the follower: asked while it is made, the answer waits for it.
    const Answer now = sheet.Data("");
    if (now.status == Answer::Status::Ready && now.reply->etag != before) made = now.reply;
  }
  ASSERT_TRUE(made) << "the sheet was not made anew without a request";
}

}  // namespace
}  // namespace orvane::serve
