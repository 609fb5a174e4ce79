// The keeper's sheet made anew as soon as a file it was made from is saved, on a thread of its
// own, rather than when the page next asks: the page's next request finds it made.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "serve/site/folder_watch.hpp"
#include "serve/site/keeper_sheet.hpp"

namespace orvane::serve {

class KeeperFollow {
 public:
  // Follows the files of `sheet`, which must outlive it. Without inotify it follows nothing, and
  // the sheet is made when the page asks, as it would be anyway.
  explicit KeeperFollow(KeeperSheet& sheet);
  // Stops following, once the sheet being made, if any, is made.
  ~KeeperFollow();
  KeeperFollow(const KeeperFollow&) = delete;
  KeeperFollow& operator=(const KeeperFollow&) = delete;

  bool Following() const { return watch_ != nullptr; }

 private:
  void Run();

  KeeperSheet& sheet_;
  std::unique_ptr<FolderWatch> watch_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvane::serve
