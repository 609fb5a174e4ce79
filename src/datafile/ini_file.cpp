#include "datafile/ini_file.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "files/file_stamp.hpp"
#include "files/posix_file.hpp"
#include "text/text.hpp"

namespace orvane::datafile {

namespace {

// Larger files are read up to this size; no real data file comes near it.
constexpr std::size_t kMaxFileSize = 256u << 20;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

using files::FileStamp;

}  // namespace

// One parsed version of the file. Names match whatever the case of A to Z, so the file is kept
// twice: as written, for values and listed names, and lower-cased, whose views key the maps.
// Everything points into those two, so the contents never move.
class IniFile::Contents {
 public:
  FileStamp stamp;

  Contents() = default;
  Contents(std::string bytes, FileStamp fileStamp)
      : stamp(fileStamp), bytes_(std::move(bytes)), folded_(text::LowerCase(bytes_)) {
    Parse();
  }
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;

  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const {
    const std::string foldedSection = text::LowerCase(section), foldedKey = text::LowerCase(key);
    const auto entry = values_.find({foldedSection, foldedKey});
    if (entry == values_.end()) return std::nullopt;
    return entry->second;
  }

  // Key names of the section in file order, first occurrences only.
  const std::vector<std::string_view>& Keys(std::string_view section) const {
    static const std::vector<std::string_view> kNone;
    const std::string folded = text::LowerCase(section);
    const auto keys = keys_.find(folded);
    return keys == keys_.end() ? kNone : keys->second;
  }

 private:
  using Name = std::pair<std::string_view, std::string_view>;  // section and key, lower-cased
  struct NameHash {
    std::size_t operator()(const Name& n) const {
      const std::hash<std::string_view> hash;
      return hash(n.first) * 31 + hash(n.second);
    }
  };

  // The same bytes of the file lower-cased.
  std::string_view Folded(std::string_view part) const {
    return {folded_.data() + (part.data() - bytes_.data()), part.size()};
  }

  void Parse() {
    std::string_view all(bytes_);
    if (all.starts_with("\xEF\xBB\xBF")) all.remove_prefix(3);
    // At most one entry a line: growing the table once is cheaper than rehashing as it fills.
    values_.reserve(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1);

    std::optional<std::string_view> section;  // none before the first section line
    std::vector<std::string_view>* sectionKeys = nullptr;
    while (!all.empty()) {
      const std::size_t newline = all.find('\n');
      std::string_view line = all.substr(0, newline);
      all.remove_prefix(newline == std::string_view::npos ? all.size() : newline + 1);

      line = TrimBlanks(line);
      if (line.empty() || line.front() == ';') continue;
      if (line.front() == '[') {
        const std::string_view name = line.substr(1);
        section = Folded(TrimBlanks(name.substr(0, name.find(']'))));
        sectionKeys = &keys_[*section];
        continue;
      }
      const std::size_t equals = line.find('=');
      if (!section || equals == std::string_view::npos) continue;
      const std::string_view key = TrimBlanks(line.substr(0, equals));
      if (key.empty()) continue;
      // Of a key written twice in a section, the first one counts.
      if (values_.try_emplace({*section, Folded(key)}, TrimBlanks(line.substr(equals + 1)))
              .second) {
        sectionKeys->push_back(key);
      }
    }
  }

  std::string bytes_;
  std::string folded_;
  std::unordered_map<Name, std::string_view, NameHash> values_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> keys_;
};

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

IniFile IniFile::FromBytes(std::string bytes) {
  IniFile file{std::string()};
  file.contents_ = std::make_unique<Contents>(std::move(bytes), FileStamp{});
  file.fromBytes_ = true;
  return file;
}

IniFile::~IniFile() = default;
IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;

const IniFile::Contents& IniFile::Current() const {
  if (fromBytes_) return *contents_;
  const FileStamp now = FileStamp::OfPath(path_);
  if (contents_ && contents_->stamp == now) return *contents_;
  std::optional<files::FileContents> read;
  if (now.exists) read = files::ReadRegularFile(path_, kMaxFileSize);
  if (read) {
    contents_ = std::make_unique<Contents>(std::move(read->bytes), read->stamp);
  } else {
    contents_ = std::make_unique<Contents>();
  }
  return *contents_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  const std::optional<std::string_view> found =
      Current().Find(TrimBlanks(section), TrimBlanks(key));
  if (!found) return std::string(fallback);
  std::string_view value = *found;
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
