#include "serve/site/folder_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace orvane::serve {

namespace {

// What a save does to a file, whichever way the editor saves: in place, or another file renamed
// over it; a file removed or made anew, or its permissions changed, changes what the sheet shows.
constexpr std::uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

FolderWatch::FolderWatch()
    : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (inotify_ < 0 || stop_ < 0) {
    const int error = errno;
    if (inotify_ >= 0) ::close(inotify_);
    if (stop_ >= 0) ::close(stop_);
    throw std::system_error(error, std::generic_category(), "inotify");
  }
}

FolderWatch::~FolderWatch() {
  ::close(inotify_);
  ::close(stop_);
}

void FolderWatch::WatchOnly(const std::set<std::string>& folders) {
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (folders.count(it->first)) {
      ++it;
    } else {
      ::inotify_rm_watch(inotify_, it->second);
      it = watches_.erase(it);
    }
  }
  for (const std::string& folder : folders) {
    if (watches_.count(folder)) continue;
    const int watch = ::inotify_add_watch(inotify_, folder.c_str(), kChanges | IN_ONLYDIR);
    if (watch >= 0) watches_.emplace(folder, watch);
  }
}

bool FolderWatch::Wait(std::chrono::milliseconds timeout) {
  pollfd waits[] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
  if (::poll(waits, 2, static_cast<int>(timeout.count())) <= 0) return false;
  if (waits[1].revents != 0) return false;
  // The events say no more than that something changed, the sheet tells what; but a folder
  // removed is no longer watched, and is watched again once it is there.
  alignas(inotify_event) char events[4096];
  ssize_t size = 0;
  bool changed = false;
  while ((size = ::read(inotify_, events, sizeof events)) > 0) {
    for (ssize_t at = 0; at < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_IGNORED) {
        std::erase_if(watches_, [event](const auto& watch) { return watch.second == event->wd; });
      } else {
        changed = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

void FolderWatch::Stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
}

}  // namespace orvane::serve
