/*
 * Serves the last good version of a data file and looks at the disk again on each request. Refresh
 * does the work for both Current and Reload: it reads, judges, and replaces the served version
 * only when nothing speaks against the new one. What is on disk and what is served are tracked
 * apart, and one mutex guards both, so readers wait while a refresh runs.
 */
#include "datafile/data_file_cache.hpp"

#include <ctime>
#include <thread>

namespace orvane::datafile {

namespace {

// A file caught being written is read again this many times, this far apart, before the request
// goes on with the version it has; the next request tries again.
constexpr int kReadTries = 4;
constexpr auto kReadPause = std::chrono::milliseconds(5);

std::string TimeText(DataFileCache::Clock::time_point time) {
  const std::time_t seconds = DataFileCache::Clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

// Why a version read so cannot be served whatever it holds; empty when it may be.
std::string ReasonOf(const DataFileRead& read) {
  switch (read.reading) {
    case DataFileReading::Missing:
      return "it is missing";
    case DataFileReading::Unreadable:
      return "it cannot be read";
    case DataFileReading::Changing:
      return "it changed while it was read";
    case DataFileReading::Read:
      return read.version.file->Layout().sections.empty() ? "it is empty" : "";
    case DataFileReading::Unchanged:
      // Refresh returns before it asks about an unchanged file.
      break;
  }
  return "";
}

// Gives callers a real, empty file to read before any good version has been taken.
DataFileCache::Version NoSections() {
  return {
      std::make_shared<const IniFile>(IniFile::FromBytes({})), {}, files::ContentDigest::Of({})};
}

}  // namespace

DataFileCache::DataFileCache(std::string path, Acceptance accept, Teller tell,
                             files::PreadCall read)
    : path_(std::move(path)),
      accept_(std::move(accept)),
      tell_(std::move(tell)),
      read_(read),
      current_(NoSections()) {}

DataFileCache::Refreshed DataFileCache::Refresh(const Version& held) {
  DataFileRead read;
  for (int attempt = 1;; ++attempt) {
    read = ReadWholeDataFile(path_, held, read_);
    if (read.reading != DataFileReading::Changing || attempt == kReadTries) break;
    // Four tries have three pauses between them, so about 15 ms at most is slept, with the lock
    // held.
    std::this_thread::sleep_for(kReadPause);
  }
  if (read.reading == DataFileReading::Unchanged) return {};
  std::string reason = ReasonOf(read);
  // Not remembered as the file on disk: the next request reads it again.
  if (read.reading == DataFileReading::Changing) return {false, std::move(reason)};

  lastRead_ = Clock::now();
  ++reads_;
  // Recorded even when refused, so the same bad file is judged and told once. If good A is
  // replaced by bad B, this holds B while A is served; the next request finds B unchanged and
  // quietly returns A.
  status_.onDisk = read.version;
  if (reason.empty() && accept_) reason = accept_(*read.version.file);
  status_.taken = reason.empty();
  status_.reason = reason;
  if (!status_.taken) return {true, std::move(reason)};
  // Reached only by an accepted version; every earlier return leaves the served one in place.
  current_ = std::move(read.version);
  status_.serving = true;
  status_.lastGood = lastRead_;
  return {true, {}};
}

std::string DataFileCache::Refused(const std::string& reason) const {
  std::string line = "data file " + path_ + " not taken: " + reason;
  if (status_.serving)
    return line + "; still serving the one read at " + TimeText(status_.lastGood);
  return line + "; no uniform is served until a good one is read";
}

DataFileCache::Version DataFileCache::Current() {
  const std::lock_guard lock(mutex_);
  const Refreshed refreshed = Refresh(status_.onDisk);
  // Runs under the lock, as the acceptance does, so neither may call back into this cache. A file
  // caught changing is not told, since it does not count as a new version.
  if (refreshed.newVersion && !refreshed.reason.empty() && tell_) tell_(Refused(refreshed.reason));
  return current_;
}

std::string DataFileCache::Reload() {
  const std::lock_guard lock(mutex_);
  // Holding no version forces a full read. The outcome, even a file still changing, goes back to
  // the caller and not to the teller.
  const Refreshed refreshed = Refresh(Version{});
  if (!refreshed.reason.empty()) return Refused(refreshed.reason);
  return "data file " + path_ + " read again and taken";
}

DataFileCache::Status DataFileCache::State() const {
  const std::lock_guard lock(mutex_);
  return status_;
}

DataFileCache::Clock::time_point DataFileCache::LastRead() const {
  const std::lock_guard lock(mutex_);
  return lastRead_;
}

std::uint64_t DataFileCache::Reads() const {
  const std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace orvane::datafile
