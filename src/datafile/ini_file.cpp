#include "datafile/ini_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "files/file_stamp.hpp"
#include "text/text.hpp"

namespace orvane::datafile {

namespace {

// Larger files are read up to this size: the reader's offsets are 32 bits and no real data file
// comes near it.
constexpr std::size_t kMaxFileSize = 256u << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint64_t FoldedHash(std::uint64_t seed, std::string_view s) {
  std::uint64_t h = 1469598103934665603ull ^ (seed * 0x9E3779B97F4A7C15ull);
  for (const char c : s) {
    h ^= static_cast<unsigned char>(Fold(c));
    h *= 1099511628211ull;
  }
  return h;
}

using files::FileStamp;

// The bytes of a regular file, or nothing when it cannot be read.
bool ReadRegularFile(const std::string& path, std::string& bytes, FileStamp& stamp) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    stamp = FileStamp::Of(st);
    const auto wanted = static_cast<std::size_t>(st.st_size) < kMaxFileSize
                            ? static_cast<std::size_t>(st.st_size)
                            : kMaxFileSize;
    bytes.resize(wanted);
    std::size_t done = 0;
    while (done < wanted) {
      const ssize_t n = ::read(fd, bytes.data() + done, wanted - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank while being read: keep what came
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    ok = done == wanted || done > 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

// One parsed version of the file: entries point into the file's bytes.
class IniFile::Contents {
 public:
  FileStamp stamp;

  void Parse(std::string bytes) {
    bytes_ = std::move(bytes);
    std::string_view all(bytes_);
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);

    std::int64_t group = -1;
    while (!all.empty()) {
      const std::size_t newline = all.find('\n');
      std::string_view line = all.substr(0, newline);
      all.remove_prefix(newline == std::string_view::npos ? all.size() : newline + 1);

      line = TrimBlanks(line);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        std::string_view name = line.substr(1);
        name = TrimBlanks(name.substr(0, name.find(']')));
        group = GroupOf(name);
        continue;
      }
      const std::size_t equals = line.find('=');
      if (group < 0 || equals == std::string_view::npos) continue;
      const std::string_view key = TrimBlanks(line.substr(0, equals));
      if (key.empty()) continue;
      AddEntry(static_cast<std::uint32_t>(group), key, TrimBlanks(line.substr(equals + 1)));
    }
  }

  // Index of the first entry for the key in the section, or -1.
  std::int64_t Find(std::string_view section, std::string_view key) const {
    const auto group = groupIndex_.find(text::LowerCase(section));
    if (group == groupIndex_.end() || slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = FoldedHash(group->second, key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t slot = slots_[s];
      if (slot == kEmptySlot) return -1;
      const Entry& e = entries_[slot];
      if (e.group == group->second && text::SameText(KeyOf(e), key)) return slot;
    }
  }

  std::string_view Value(std::int64_t entry) const {
    const Entry& e = entries_[static_cast<std::size_t>(entry)];
    return {bytes_.data() + e.valueOffset, e.valueLength};
  }

  // Key names of the section in file order, first occurrences only.
  std::vector<std::string_view> Keys(std::string_view section) const {
    std::vector<std::string_view> keys;
    const auto group = groupIndex_.find(text::LowerCase(section));
    if (group == groupIndex_.end()) return keys;
    for (const std::uint32_t entry : groups_[group->second]) keys.push_back(KeyOf(entries_[entry]));
    return keys;
  }

 private:
  static constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

  struct Entry {
    std::uint32_t group;
    std::uint32_t keyOffset, keyLength;
    std::uint32_t valueOffset, valueLength;
  };

  std::string_view KeyOf(const Entry& e) const {
    return {bytes_.data() + e.keyOffset, e.keyLength};
  }

  std::uint32_t Offset(std::string_view part) const {
    return static_cast<std::uint32_t>(part.data() - bytes_.data());
  }

  std::int64_t GroupOf(std::string_view name) {
    const auto [it, added] = groupIndex_.try_emplace(text::LowerCase(name), groups_.size());
    if (added) groups_.emplace_back();
    return static_cast<std::int64_t>(it->second);
  }

  void AddEntry(std::uint32_t group, std::string_view key, std::string_view value) {
    if (2 * (entries_.size() + 1) > slots_.size()) Rehash();
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = FoldedHash(group, key) & mask;
    for (; slots_[s] != kEmptySlot; s = (s + 1) & mask) {
      const Entry& e = entries_[slots_[s]];
      if (e.group == group && text::SameText(KeyOf(e), key)) return;  // the first one wins
    }
    const auto index = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({group, Offset(key), static_cast<std::uint32_t>(key.size()), Offset(value),
                        static_cast<std::uint32_t>(value.size())});
    slots_[s] = index;
    groups_[group].push_back(index);
  }

  void Rehash() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, kEmptySlot);
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
      std::size_t s = FoldedHash(entries_[i].group, KeyOf(entries_[i])) & mask;
      while (slots_[s] != kEmptySlot) s = (s + 1) & mask;
      slots_[s] = i;
    }
  }

  std::string bytes_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // open addressing over entries_, keyed by group and key
  std::unordered_map<std::string, std::size_t> groupIndex_;
  std::vector<std::vector<std::uint32_t>> groups_;
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile::~IniFile() = default;

const IniFile::Contents& IniFile::Current() const {
  const FileStamp now = FileStamp::OfPath(path_);
  if (contents_ && contents_->stamp == now) return *contents_;

  auto fresh = std::make_unique<Contents>();
  std::string bytes;
  FileStamp read;
  if (now.exists && ReadRegularFile(path_, bytes, read)) {
    fresh->stamp = read;
    fresh->Parse(std::move(bytes));
  }
  contents_ = std::move(fresh);
  return *contents_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const Contents& contents = Current();
  const std::int64_t entry = contents.Find(TrimBlanks(section), TrimBlanks(key));
  if (entry < 0) return std::string(fallback);
  std::string_view value = contents.Value(entry);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueLength));
}

void IniFile::ReadSection(std::string_view section, std::vector<std::string>& names) const {
  names.clear();
  // Room for the names and their terminators, less the final terminator.
  std::size_t room = kSectionBufferSize - 1;
  for (const std::string_view key : Current().Keys(TrimBlanks(section))) {
    if (key.size() + 1 <= room) {
      names.emplace_back(key);
      room -= key.size() + 1;
      continue;
    }
    if (room >= 2) names.emplace_back(key.substr(0, room - 1));
    break;
  }
}

}  // namespace orvane::datafile
