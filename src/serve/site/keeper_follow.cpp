#include "serve/site/keeper_follow.hpp"

#include <chrono>
#include <system_error>

namespace orvane::serve {

namespace {

using std::chrono::milliseconds;

// A sheet made meanwhile may name other folders: they are looked at again this often.
constexpr milliseconds kRewatch{2000};
// A save is often several writes, or a file written and then renamed: the sheet is made once they
// have been quiet this long, or once they have gone on for kMostQuiet rounds.
constexpr milliseconds kQuiet{15};
constexpr int kMostQuiet = 10;

}  // namespace

KeeperFollow::KeeperFollow(KeeperSheet& sheet) : sheet_(sheet) {
  try {
    watch_ = std::make_unique<FolderWatch>();
  } catch (const std::system_error&) {
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

KeeperFollow::~KeeperFollow() {
  if (!watch_) return;
  stopping_ = true;
  watch_->Stop();
  thread_.join();
}

void KeeperFollow::Run() {
  while (!stopping_) {
    watch_->WatchOnly(sheet_.Folders());
    if (!watch_->Wait(kRewatch)) continue;
    for (int round = 0; round < kMostQuiet && watch_->Wait(kQuiet); ++round) {
    }
    if (stopping_) return;
    sheet_.Refresh();
  }
}

}  // namespace orvane::serve
