// One uniform in one rank as the keeper's contact sheet shows it: composed as members get it, with
// the boxes that the data file's placements give its rip and its medals, and the values that
// placed them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/create_uniform.hpp"
#include "compose/picture_cache.hpp"
#include "datafile/ini_file.hpp"
#include "datafile/uniform_data.hpp"
#include "files/file_stamp.hpp"

namespace orvane::sheet {

// A value of the data file that placed a box, as the keeper would write it again.
struct Placement {
  std::string key;                     // "fa.riptop", "medals.left"
  std::int64_t value = 0;              // as read, or the default
  std::size_t line = 0;                // the line it is read from; 0 when the default placed it
  std::vector<std::size_t> ignored{};  // later lines that write it again, which are not read

  bool operator==(const Placement&) const = default;
};

struct Box {
  std::int64_t left = 0, top = 0, width = 0, height = 0;

  bool operator==(const Box&) const = default;
};

struct SheetCard {
  std::string rank{};
  compose::Outcome outcome{};  // as members get it, its picture with it when there is one
  // Known when the outcome is a picture.
  std::optional<Box> rip{};
  std::shared_ptr<const imaging::Bitmap> ripPicture{};
  Placement ripTop{}, ripLeft{};
  // Known when, besides, medals were drawn: the first one, and all of those drawn together.
  std::optional<Box> firstMedal{}, medals{};
  Placement medalsLeft{}, medalsTop{};
  // Every picture file read to make it, by path, as it was when read.
  std::vector<std::pair<std::string, files::FileStamp>> filesRead{};
};

// The lines each key of a data file is written on, the one read first.
class KeyLines {
 public:
  explicit KeyLines(const datafile::IniLayout& layout);
  // 0 when the key is not written.
  std::size_t Of(const datafile::DataKey& key) const;
  // The lines after the first that write it again; empty unless it is written twice.
  std::vector<std::size_t> Ignored(const datafile::DataKey& key) const;

 private:
  std::unordered_map<std::string, std::vector<std::size_t>>
      lines_;  // by section and key, in lower case
};

// The medals drawn on every uniform of a sheet.
struct SampleMedals {
  std::string list;  // as typed in the window
  bool showAll = false;
};

// `uniform` in `rank` composed in memory from the pictures under `root` (the current folder when
// empty), decoded through `cache`.
SheetCard ComposeCard(const std::string& uniform, const std::string& rank,
                      const SampleMedals& medals, const datafile::IniFile& data,
                      compose::PictureCache& cache, const std::string& root, const KeyLines& lines);

}  // namespace orvane::sheet
