/*
 * Parses a data file into tables of views over its own bytes and answers lookups from them. A
 * lookup on a file on disk goes through Current, which stamps the path, reads and parses anew when
 * the stamp differs from the held one, and hands out the Contents to search. ForEachLine feeds
 * both the value tables and the layout, so the two agree on what is a section, an entry or an
 * ignored line. ReadWholeDataFile is the stricter way in: it compares stamps from before and after
 * the read and reports a change it sees.
 */
#include "datafile/ini_file.hpp"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "files/file_stamp.hpp"
#include "files/posix_file.hpp"
#include "text/text.hpp"

namespace orvane::datafile {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using files::FileStamp;

// A value as it is read: without one matching pair of quotes around it, cut to its longest.
std::string ValueAsRead(std::string_view value) {
  // The length test keeps a lone quote from serving as both ends: a value of one quote character
  // stays as it is, while two quotes read as an empty value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, IniFile::kMaxValueLength));
}

// Names match whatever the case of A to Z: hashed and compared folded, as views into the file.
struct FoldedHash {
  // Folds each character before mixing it in, since names that FoldedEqual calls equal must hash
  // alike or the tables would miss them.
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s) {
      h = (h ^ static_cast<unsigned char>(text::LowerAscii(c))) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& name) const {
    return (*this)(name.first) * 31 + (*this)(name.second);
  }
};

struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const { return text::SameText(a, b); }
  bool operator()(const std::pair<std::string_view, std::string_view>& a,
                  const std::pair<std::string_view, std::string_view>& b) const {
    return text::SameText(a.first, b.first) && text::SameText(a.second, b.second);
  }
};

}  // namespace

// One parsed version of the file. Values and names are views into its bytes, so it never moves.
class IniFile::Contents {
 public:
  explicit Contents(std::string bytes) : bytes_(std::move(bytes)) { Parse(); }
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  // The view still has any quotes and its full length, and is good only while this object lives.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const {
    const auto entry = values_.find({section, key});
    if (entry == values_.end()) return std::nullopt;
    return entry->second;
  }

  // Key names of the section in file order, first occurrences only; null for no such section.
  const std::vector<std::string_view>* Keys(std::string_view section) const {
    const auto keys = keys_.find(section);
    return keys == keys_.end() ? nullptr : &keys->second;
  }

 private:
  using Name = std::pair<std::string_view, std::string_view>;  // section and key

  void Parse() {
    // An entry takes a line with a "=": room for that many at most, so the table grows once.
    const std::string_view all = Text();
    const auto count = [&](char c) {
      return static_cast<std::size_t>(std::count(all.begin(), all.end(), c));
    };
    // The last line may lack a newline, hence the one more: a "[a]" line, "x=1" and an
    // unterminated "y=2" have two newlines and two "=", so min(3, 2) reserves 2.
    values_.reserve(std::min(count('\n') + 1, count('=')));

    // Pointers to values of an unordered_map survive its growth, and ForEachLine reports no entry
    // before a section, so this is set by the time a key is added.
    std::vector<std::string_view>* sectionKeys = nullptr;
    ForEachLine(
        all,
        [&](std::string_view section, std::string_view, std::size_t) {
          // Creates the list even for a section without keys, so Keys can tell an empty section
          // from an absent one; a reopened section gets its earlier list back.
          sectionKeys = &keys_[section];
        },
        [&](std::string_view section, std::string_view key, std::string_view value, std::size_t) {
          // Of a key written twice in a section, the first one counts.
          if (values_.try_emplace({section, key}, value).second) sectionKeys->push_back(key);
        },
        [](std::string_view, std::size_t, bool) {});
  }

 public:
  // Walks the lines again and copies the texts into strings, so the result outlives these
  // contents. The maps hold positions in the layout's vectors rather than pointers, because the
  // vectors may reallocate as they grow.
  IniLayout Layout() const {
    IniLayout layout;
    std::unordered_map<std::string_view, std::size_t, FoldedHash, FoldedEqual> sectionAt;
    std::unordered_map<Name, std::size_t, FoldedHash, FoldedEqual> repeatAt;
    std::unordered_map<Name, std::size_t, FoldedHash, FoldedEqual> firstWritten;
    ForEachLine(
        Text(),
        [&](std::string_view section, std::string_view text, std::size_t line) {
          if (sectionAt.try_emplace(section, layout.sections.size()).second) {
            layout.sections.push_back({std::string(section), line});
          }
          layout.openings.push_back({std::string(section), line, std::string(text)});
        },
        [&](std::string_view section, std::string_view key, std::string_view value,
            std::size_t line) {
          const auto [first, isNew] = firstWritten.try_emplace({section, key}, layout.keys.size());
          if (isNew) {
            layout.keys.push_back(
                {std::string(section), std::string(key), line, ValueAsRead(value)});
            return;
          }
          const auto [at, newRepeat] = repeatAt.try_emplace({section, key}, layout.repeated.size());
          if (newRepeat) {
            const IniLayout::Written& read = layout.keys[first->second];
            layout.repeated.push_back({read.section, read.key, {read.line}, {read.value}});
          }
          layout.repeated[at->second].lines.push_back(line);
          layout.repeated[at->second].values.push_back(ValueAsRead(value));
        },
        [&](std::string_view text, std::size_t line, bool beforeFirstSection) {
          layout.ignored.push_back({line, std::string(text), beforeFirstSection});
        });
    layout.head = bytes_.substr(0, 4);
    layout.bytes = bytes_.size();
    layout.nuls = static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '\0'));
    return layout;
  }

 private:
  std::string_view Text() const {
    std::string_view all(bytes_);
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
    return all;
  }

  // The one reading of the lines, for the values and for the layout alike.
  template <class OnSection, class OnEntry, class OnIgnored>
  static void ForEachLine(std::string_view all, OnSection&& onSection, OnEntry&& onEntry,
                          OnIgnored&& onIgnored) {
    std::optional<std::string_view> section;  // none before the first section line
    for (std::size_t number = 1; !all.empty(); ++number) {
      const std::size_t newline = all.find('\n');
      std::string_view line = all.substr(0, newline);
      // Without a newline left, npos + 1 would wrap to 0, nothing would be removed and the loop
      // would never end.
      all.remove_prefix(newline == std::string_view::npos ? all.size() : newline + 1);

      line = TrimBlanks(line);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        const std::string_view name = line.substr(1);
        // A missing "]" lets the name run to the end of the line, and text after the first "]" is
        // dropped from it: both "[ A" and "[A] x" open "A".
        section = TrimBlanks(name.substr(0, name.find(']')));
        onSection(*section, line, number);
        continue;
      }
      const std::size_t equals = line.find('=');
      const std::string_view key = equals == std::string_view::npos
                                       ? std::string_view()
                                       : TrimBlanks(line.substr(0, equals));
      // A line without "=" has an empty key and leaves here, so equals is a real position when the
      // value is cut below.
      if (!section || key.empty()) {
        onIgnored(line, number, !section);
        continue;
      }
      onEntry(*section, key, TrimBlanks(line.substr(equals + 1)), number);
    }
  }

  std::string bytes_;
  std::unordered_map<Name, std::string_view, FoldedHash, FoldedEqual> values_;
  std::unordered_map<std::string_view, std::vector<std::string_view>, FoldedHash, FoldedEqual>
      keys_;
};

std::size_t IniLayout::LineOf(std::string_view section, std::string_view key) const {
  const auto written = std::find_if(keys.begin(), keys.end(), [&](const Written& w) {
    return text::SameText(w.section, section) && text::SameText(w.key, key);
  });
  return written == keys.end() ? 0 : written->line;
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile IniFile::FromBytes(std::string bytes) {
  IniFile file{std::string()};
  file.contents_ = std::make_unique<Contents>(std::move(bytes));
  file.fromBytes_ = true;
  return file;
}

// Defined here, where Contents is complete, as unique_ptr needs in order to delete it.
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

DataFileVersion ReadIfChanged(const std::string& path, const DataFileVersion& held) {
  const FileStamp now = FileStamp::OfPath(path);
  // A held version without a file never passes, so the result always has one, which Current relies
  // on.
  if (held.file && held.stamp == now) return held;
  std::optional<files::FileContents> read;
  if (now.exists) read = files::ReadRegularFile(path, IniFile::kMaxFileSize);
  if (!read) read = files::FileContents{};
  // The digest has to be taken before the bytes are moved into the new IniFile. The stamp returned
  // with it comes from the read itself, not from the earlier look at the path.
  const files::ContentDigest digest = files::ContentDigest::Of(read->bytes);
  return {std::make_shared<const IniFile>(IniFile::FromBytes(std::move(read->bytes))), read->stamp,
          digest};
}

DataFileRead ReadWholeDataFile(const std::string& path, const DataFileVersion& held,
                               files::PreadCall read) {
  const FileStamp before = FileStamp::OfPath(path);
  if (held.file && held.stamp == before) return {DataFileReading::Unchanged, held};
  // These carry the stamp seen at the path, so a caller that hands one back as held gets Unchanged
  // until the stamp differs.
  const auto empty = [&](DataFileReading reading) {
    return DataFileRead{reading,
                        {std::make_shared<const IniFile>(IniFile::FromBytes({})), before,
                         files::ContentDigest::Of({})}};
  };
  if (!before.exists) return empty(DataFileReading::Missing);
  // O_NONBLOCK keeps a FIFO put in its place meanwhile from blocking the open.
  const files::PosixFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.IsOpen()) return empty(DataFileReading::Unreadable);
  std::optional<files::FileContents> contents =
      files::ReadWholeFile(file, IniFile::kMaxFileSize, read);
  if (!contents) return empty(DataFileReading::Unreadable);
  // The stamps say whether the file changed; the size read, whether a read came short of what the
  // stamp says the file holds (a writer that truncated it and wrote it anew in the same tick).
  const auto stated =
      std::min(static_cast<std::size_t>(contents->stamp.size), IniFile::kMaxFileSize);
  // Catches a file swapped before the open, one changed by the end of the read, and a short read.
  // A file of 300 MiB counts as whole at 256 MiB, the cap.
  if (!(contents->stamp == before) || !(FileStamp::OfPath(path) == before) ||
      contents->bytes.size() != stated) {
    return {DataFileReading::Changing, {}};
  }
  const files::ContentDigest digest = files::ContentDigest::Of(contents->bytes);
  return {DataFileReading::Read,
          {std::make_shared<const IniFile>(IniFile::FromBytes(std::move(contents->bytes))), before,
           digest}};
}

// For a file on disk the reference holds until the next call, which may replace version_; hence
// the callers copy out what they return.
const IniFile::Contents& IniFile::Current() const {
  if (fromBytes_) return *contents_;
  version_ = ReadIfChanged(path_, version_);
  return *version_.file->contents_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  std::optional<std::string> found = Find(section, key);
  return found ? std::move(*found) : std::string(fallback);
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const std::optional<std::string_view> found =
      Current().Find(TrimBlanks(section), TrimBlanks(key));
  if (!found) return std::nullopt;
  return ValueAsRead(*found);
}

IniLayout IniFile::Layout() const {
  return Current().Layout();
}

void IniFile::ReadSection(std::string_view section, std::vector<std::string>& names) const {
  names.clear();
  // Room for the names and their terminators, less the final terminator.
  std::size_t room = kSectionBufferSize - 1;
  const std::vector<std::string_view>* keys = Current().Keys(TrimBlanks(section));
  if (!keys) return;
  for (const std::string_view key : *keys) {
    if (key.size() + 1 <= room) {
      names.emplace_back(key);
      room -= key.size() + 1;
      continue;
    }
    // With room 10, a 12-byte name is cut to 9 bytes, leaving one for its terminator; a room of 1
    // holds no byte of a name. Listing stops here even if later names are shorter.
    if (room >= 2) names.emplace_back(key.substr(0, room - 1));
    break;
  }
}

}  // namespace orvane::datafile
