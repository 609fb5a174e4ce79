// The cards of the last sheet made, kept as the sheet writes them, their pictures encoded: a
// server that makes the sheet again after each edit composes and encodes only the cards whose
// data or pictures changed. One sheet is made with it at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compose/outcome.hpp"
#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"
#include "sheet/sheet_card.hpp"

namespace orvane::sheet {

struct EncodedPicture {
  std::vector<std::uint8_t> png;
  files::ContentDigest digest;  // of the PNG file
  std::int64_t width = 0, height = 0;
};

// A card as the sheet writes it, but for what other lines of the data file give it: the lines its
// values are read from, and the checker's findings.
struct MadeCard {
  compose::Ending ending = compose::Ending::Failure;
  std::string message;  // as shown
  std::optional<EncodedPicture> picture{};
  std::optional<Box> rip{};
  std::optional<EncodedPicture> ripPicture{};
  Placement ripTop{}, ripLeft{};
  std::optional<Box> firstMedal{}, medals{};
  Placement medalsLeft{}, medalsTop{};
  std::int64_t outside = 0, cut = 0;
};

class CardMemo {
 public:
  // A file a card was made from, by its path, as it was when read.
  using FileRead = std::pair<std::string, files::FileStamp>;

  // The card kept for `key` (all of the data it was made from) while every file it read is as it
  // was; nullptr otherwise. Marks it shown on the sheet being made.
  const MadeCard* Find(const std::string& key);
  // Keeps `card`, made from `key` and `files`, shown on the sheet being made.
  const MadeCard& Keep(const std::string& key, MadeCard card, std::vector<FileRead> files);
  // Lets go of the cards the sheet just made did not show: no more are kept than one sheet's.
  void SheetMade();
  // The bytes it holds, about.
  std::size_t Bytes() const { return bytes_; }
  // The cards found kept, since it was made.
  std::uint64_t Reused() const { return reused_; }

 private:
  struct Entry {
    MadeCard card;
    std::vector<FileRead> files;
    std::size_t bytes = 0;
    bool shown = true;
  };

  std::unordered_map<std::string, Entry> cards_;
  std::size_t bytes_ = 0;
  std::uint64_t reused_ = 0;
};

}  // namespace orvane::sheet
