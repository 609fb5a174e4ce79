// Reads values from a sectioned profile file ("[section]" lines and "key=value" lines).
//
// Rules (also in docs/keepers.md, "The data file"):
// - Section and key names match without regard to the case of A to Z.
// - Blanks (space, tab, CR) around names and values are dropped, in the file and in the names
//   asked for alike; a value written between one matching pair of double or single quotes is
//   read without them. A ";" after a value is part of the value.
// - Lines starting with ";" are comments; lines without "=" and lines before the first section are
//   ignored; a UTF-8 byte-order mark at the start of the file is skipped.
// - A section written more than once is read as one section, its parts in file order; of a key
//   written more than once in a section, the first wins.
// - A file that is missing, unreadable or not a regular file reads as a file with no sections.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"
#include "files/posix_file.hpp"

namespace orvane::datafile {

// How the reader took the file, line by line, for a keeper checking it. Lines count from 1.
struct IniLayout {
  struct Ignored {
    std::size_t line;
    std::string text;         // without the blanks around it
    bool beforeFirstSection;  // otherwise it has no "=", or nothing before it
  };
  struct Repeated {
    std::string section, key;         // as first written
    std::vector<std::size_t> lines;   // every line it is written on; the first is the one read
    std::vector<std::string> values;  // as each of those lines would be read
  };
  struct Section {
    std::string name;  // as first written
    std::size_t line;  // where it first opens
  };
  struct Written {
    std::string section, key;  // as first written
    std::size_t line;          // the line that is read
    std::string value;         // as it is read
  };
  struct Opening {
    std::string name;  // as written on this line
    std::size_t line;
    std::string text;  // the whole line, without the blanks around it
  };
  std::vector<Ignored> ignored;
  std::vector<Repeated> repeated;
  std::vector<Section> sections;  // in file order, each once
  std::vector<Written> keys;      // in file order, each once
  std::vector<Opening> openings;  // every line that opens a section, in file order
  // The file's first bytes, its size and its NUL bytes: a file in another encoding than
  // single-byte text shows in them.
  std::string head;  // up to 4 bytes
  std::size_t bytes = 0, nuls = 0;

  // The line from which `key` of `section` is read; 0 when it is not written.
  std::size_t LineOf(std::string_view section, std::string_view key) const;
};

class IniFile;

// One version of a data file as it was read from disk, shared by whoever holds it.
struct DataFileVersion {
  std::shared_ptr<const IniFile> file;  // held in memory
  files::FileStamp stamp;               // of the file read; "no file" when there was none
  files::ContentDigest digest;          // of the bytes read

  files::FileVersion AsFileVersion() const { return {stamp, digest}; }
};

// `held` while the file at `path` is the one it was read from; otherwise the file as it is now
// (a missing or unreadable file reads as one with no sections; larger files are read up to
// IniFile::kMaxFileSize bytes). The one way a data file is read again when it changes.
DataFileVersion ReadIfChanged(const std::string& path, const DataFileVersion& held);

// How a read of a data file for a server went; only a Read version is one the file really held.
enum class DataFileReading {
  Unchanged,   // the file is the one `held` was read from
  Read,        // read whole, and it did not change meanwhile
  Missing,     // no regular file at the path
  Unreadable,  // there, but it cannot be opened or read
  Changing,    // it changed while it was read: read it again shortly
};

struct DataFileRead {
  DataFileReading reading;
  // Unchanged: `held`; Read: the file; Missing or Unreadable: one with no sections, with the stamp
  // of what is at the path; Changing: none (no file).
  DataFileVersion version;
};

// Like ReadIfChanged, but a file that is not there whole is told apart instead of read as one with
// no sections: a server keeps what it has meanwhile. `read` is the positioned read call, which
// tests replace to change the file in the middle of a read.
DataFileRead ReadWholeDataFile(const std::string& path, const DataFileVersion& held,
                               files::PreadCall read = ::pread);

class IniFile {
 public:
  // Data files are read up to this size; no real data file comes near it.
  static constexpr std::size_t kMaxFileSize = 256u << 20;
  // Values are cut to this many characters, names listed by ReadSection to this many bytes in all
  // (each name followed by a terminator, plus one final terminator).
  static constexpr std::size_t kMaxValueLength = 2047;
  static constexpr std::size_t kSectionBufferSize = 16384;

  // Remembers the path only; the file is read when a value is asked for, and read again whenever
  // it has changed since.
  explicit IniFile(std::string path);
  // A data file held in memory: `bytes` are its contents, and nothing is read from disk.
  static IniFile FromBytes(std::string bytes);
  ~IniFile();
  IniFile(IniFile&&) noexcept;
  IniFile& operator=(IniFile&&) noexcept;

  const std::string& Path() const { return path_; }  // empty for a file held in memory

  // The value of `key` in `section`, or `fallback` when the file, the section or the key is absent.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;

  // The value of `key` in `section`; nothing when the file, the section or the key is absent.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // How the file as it is now was read.
  IniLayout Layout() const;

  // Replaces `names` by the key names of `section` in file order.
  void ReadSection(std::string_view section, std::vector<std::string>& names) const;

 private:
  class Contents;
  // Parses the file again only when it changed since the last read.
  const Contents& Current() const;

  std::string path_;
  bool fromBytes_ = false;
  std::unique_ptr<Contents> contents_;  // of a file held in memory
  mutable DataFileVersion version_;     // of a file on disk
};

}  // namespace orvane::datafile
