// Folders watched for files written, moved in, made, removed or changed in their attributes, with
// Linux inotify: whoever waits on it learns of a save without asking the files again and again.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace orvane::serve {

class FolderWatch {
 public:
  // Throws std::system_error when the system gives no watch.
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches these folders and no others; one that cannot be watched (missing) is left out.
  void WatchOnly(const std::set<std::string>& folders);
  // Whether anything changed in a folder watched within `timeout`, or sooner (false) when a watch
  // ended; what came is taken. False at once when stopped.
  bool Wait(std::chrono::milliseconds timeout);
  // Wakes a Wait, and every one after it; from any thread.
  void Stop();

 private:
  int inotify_ = -1;
  int stop_ = -1;                       // an eventfd
  std::map<std::string, int> watches_;  // by folder
};

}  // namespace orvane::serve
