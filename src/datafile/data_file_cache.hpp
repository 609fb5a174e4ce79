// A data file read by many threads: read again whenever it has changed, and shared by those that
// read it meanwhile, each keeping the version it started with. A version is taken only when it
// was read whole and is fit to serve; until the next one is, the last good version is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "datafile/ini_file.hpp"

namespace orvane::datafile {

class DataFileCache {
 public:
  using Version = DataFileVersion;
  using Clock = std::chrono::system_clock;
  // Why a version that was read whole and has sections is not fit to serve; empty when it is.
  // Asked once for each new version, never for a request.
  using Acceptance = std::function<std::string(const IniFile& file)>;
  // Told, once for each version not taken, a line saying why.
  using Teller = std::function<void(const std::string& line)>;

  // What the cache serves, beside the file on disk.
  struct Status {
    bool serving = false;          // a good version was taken
    bool taken = false;            // the file on disk is the one served
    std::string reason;            // why the file on disk is not served; empty when it is
    Clock::time_point lastGood{};  // when the version served was read; the epoch for none
    Version onDisk;                // the file on disk as last read whole, served or not
  };

  // `read` is the positioned read call, for tests that change the file while it is read.
  explicit DataFileCache(std::string path, Acceptance accept = {}, Teller tell = {},
                         files::PreadCall read = ::pread);

  // The version served: the last good one (one with no sections while there is none).
  Version Current();
  // Reads the file again now, whatever its stamp says; a line saying what came of it, for the log.
  std::string Reload();
  Status State() const;

  const std::string& Path() const { return path_; }
  // When it was last read anew, and how many times; the epoch and 0 before the first.
  Clock::time_point LastRead() const;
  std::uint64_t Reads() const;

 private:
  struct Refreshed {
    bool newVersion = false;  // the file on disk was read anew
    std::string reason;       // why what was read is not served; empty when it is, or for none
  };
  // Reads the file unless `held` is of it as it is now, and takes it when it is good. Called with
  // the lock held.
  Refreshed Refresh(const Version& held);
  std::string Refused(const std::string& reason) const;

  const std::string path_;
  const Acceptance accept_;
  const Teller tell_;
  const files::PreadCall read_;
  mutable std::mutex mutex_;
  Version current_;
  Status status_;
  Clock::time_point lastRead_{};
  std::uint64_t reads_ = 0;
};

}  // namespace orvane::datafile
