/*
 * Keeps composed cards from one sheet to the next by marking: Find and Keep mark a card as shown,
 * and SheetMade, called after the last card of a sheet, drops the unmarked ones and clears the
 * marks of the rest.
 */
#include "sheet/card_memo.hpp"

namespace orvane::sheet {

namespace {

std::size_t SizeOf(const std::optional<EncodedPicture>& picture) {
  return picture ? picture->png.size() + sizeof *picture : 0;
}

}  // namespace

const MadeCard* CardMemo::Find(const std::string& key) {
  const auto found = cards_.find(key);
  if (found == cards_.end()) return nullptr;
  for (const auto& [path, stamp] : found->second.files) {
    // The outdated entry stays, its bytes still counted, until Keep replaces it under the same key
    // or SheetMade drops it.
    if (!(files::FileStamp::OfPath(path) == stamp)) return nullptr;
  }
  found->second.shown = true;
  ++reused_;
  return &found->second.card;
}

const MadeCard& CardMemo::Keep(const std::string& key, MadeCard card, std::vector<FileRead> files) {
  Entry entry{std::move(card), std::move(files)};
  entry.bytes = key.size() + sizeof entry + entry.card.message.size() + SizeOf(entry.card.picture) +
                SizeOf(entry.card.ripPicture);
  for (const FileRead& file : entry.files) entry.bytes += file.first.size() + sizeof file;
  const auto [at, isNew] = cards_.try_emplace(key);
  if (!isNew) bytes_ -= at->second.bytes;
  bytes_ += entry.bytes;
  at->second = std::move(entry);
  // Later calls of Keep leave this reference valid even when the map rehashes; replacing or
  // erasing the entry does not.
  return at->second.card;
}

void CardMemo::SheetMade() {
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (it->second.shown) {
      it->second.shown = false;
      ++it;
    } else {
      bytes_ -= it->second.bytes;
      it = cards_.erase(it);
    }
  }
}

}  // namespace orvane::sheet
