/*
 * Composes one card of the sheet, then works out where on its picture the rip and the medals lie.
 * ComposeCard runs CreateUniform first and goes on only when that ended with a picture; CardPlacer
 * then reads the placing keys and the pictures through the same cache to fill in the boxes.
 * KeyLines tells which lines of the data file the values stand on. Both steps add the files they
 * used to the card's filesRead.
 */
#include "sheet/sheet_card.hpp"

#include <algorithm>

#include "compose/medal_layout.hpp"
#include "compose/medal_list.hpp"
#include "compose/memory_pictures.hpp"
#include "text/text.hpp"

namespace orvane::sheet {

namespace {

// The line feed keeps the names apart: without it, section "ab" with key "c" and section "a" with
// key "bc" would share one entry.
std::string LineKey(std::string_view section, std::string_view key) {
  return text::LowerCase(section) + '\n' + text::LowerCase(key);
}

// Holds references only, so it must not outlive what ComposeCard hands it; its const methods still
// append to the card's filesRead.
class CardPlacer {
 public:
  CardPlacer(const datafile::UniformData& data, compose::PictureCache& cache,
             const std::string& root, const KeyLines& lines,
             std::vector<std::pair<std::string, files::FileStamp>>& filesRead)
      : data_(data), cache_(cache), root_(root), lines_(lines), filesRead_(filesRead) {}

  // Values that Create Uniform converted before it drew: they convert here too.
  Placement Placed(const datafile::DataKey& key) const {
    return {key.key, data_.Number(key), lines_.Of(key), lines_.Ignored(key)};
  }

  std::shared_ptr<const imaging::Bitmap> Picture(const std::string& jpeg) const {
    const std::string path = compose::PictureFile(root_, jpeg);
    compose::PictureCache::Picture picture = cache_.Get(jpeg, path);
    // The file may be listed already, by the drawing or an earlier medal; a duplicate only has its
    // stamp compared again.
    filesRead_.emplace_back(path, picture.stamp);
    return std::move(picture.bitmap);
  }

  void PlaceRip(SheetCard& card, const std::string& division, const std::string& dir) const {
    card.ripTop = Placed(datafile::RipTopKey(division, card.rank));
    card.ripLeft = Placed(datafile::RipLeftKey(division, card.rank));
    const auto rip =
        Picture(datafile::RipPicture(dir, data_.Text(datafile::RipFileKey(division, card.rank))));
    // The box and its picture are set together, since the sheet's writer takes ripPicture unasked
    // wherever there is a rip.
    card.rip = Box{card.ripLeft.value, card.ripTop.value, rip->Width(), rip->Height()};
    card.ripPicture = rip;
  }

  // The medals where Create Uniform draws them, on a picture of the uniform's size.
  void PlaceMedals(SheetCard& card, const std::string& division, const SampleMedals& medals) const {
    card.medalsLeft = Placed(datafile::MedalsLeftKey(division));
    card.medalsTop = Placed(datafile::MedalsTopKey(division));
    if (medals.list.empty()) return;
    const std::int64_t left = card.medalsLeft.value;
    compose::MedalLayout layout(left, card.medalsTop.value, [left] { return left; });
    const imaging::Bitmap& uniform = *card.outcome.picture;
    std::int64_t right = 0, bottom = 0;  // of all the medals drawn
    compose::ForEachMedalEntry(medals.list, [&](const compose::MedalEntry& entry) {
      const auto medal =
          Picture(datafile::MedalPicture(data_.Text(datafile::MedalFileKey(entry.code))));
      const std::int64_t w = medal->Width(), h = medal->Height();
      layout.Place(uniform.Width(), uniform.Height(), w, h, medals.showAll ? entry.count : 1,
                   [&](std::int64_t x, std::int64_t y) {
                     if (!card.firstMedal) {
                       card.firstMedal = card.medals = Box{x, y, w, h};
                       right = x + w;
                       bottom = y + h;
                     }
                     card.medals->left = std::min(card.medals->left, x);
                     card.medals->top = std::min(card.medals->top, y);
                     right = std::max(right, x + w);
                     bottom = std::max(bottom, y + h);
                   });
    });
    // Width and height wait for the last medal, as left and top may still move: medals of 30 by 40
    // at (10, 20) and (50, 20) give right 80 and bottom 60, so a box 70 wide and 40 high. With no
    // medal placed, both boxes stay empty.
    if (card.medals) {
      card.medals->width = right - card.medals->left;
      card.medals->height = bottom - card.medals->top;
    }
  }

 private:
  const datafile::UniformData& data_;
  compose::PictureCache& cache_;
  const std::string& root_;
  const KeyLines& lines_;
  std::vector<std::pair<std::string, files::FileStamp>>& filesRead_;
};

}  // namespace

KeyLines::KeyLines(const datafile::IniLayout& layout) {
  for (const datafile::IniLayout::Written& written : layout.keys) {
    lines_.try_emplace(LineKey(written.section, written.key), std::vector{written.line});
  }
  for (const datafile::IniLayout::Repeated& repeated : layout.repeated) {
    lines_[LineKey(repeated.section, repeated.key)] = repeated.lines;
  }
}

std::size_t KeyLines::Of(const datafile::DataKey& key) const {
  const auto found = lines_.find(LineKey(text::Trim(key.section), text::Trim(key.key)));
  return found == lines_.end() ? 0 : found->second.front();
}

std::vector<std::size_t> KeyLines::Ignored(const datafile::DataKey& key) const {
  const auto found = lines_.find(LineKey(text::Trim(key.section), text::Trim(key.key)));
  if (found == lines_.end()) return {};
  return {found->second.begin() + 1, found->second.end()};
}

SheetCard ComposeCard(const std::string& uniform, const std::string& rank,
                      const SampleMedals& medals, const datafile::IniFile& file,
                      compose::PictureCache& cache, const std::string& root,
                      const KeyLines& lines) {
  SheetCard card{.rank = rank};
  compose::MemoryPictures pictures(cache, root);
  // The ID line is the rank alone: the rank code is its first word.
  card.outcome =
      compose::CreateUniform({rank, uniform, medals.list, medals.showAll}, pictures, file);
  // Done before the ending is looked at, so that a run without a picture lists its files too.
  for (const auto& [jpeg, version] : pictures.FilesUsed()) {
    card.filesRead.emplace_back(compose::PictureFile(root, jpeg), version.stamp);
  }
  // PlaceMedals takes the size of outcome.picture without asking whether there is one.
  if (card.outcome.ending != compose::Ending::Picture) return card;
  const datafile::UniformData data(file);
  const std::string division = data.Text(datafile::DivisionKey(uniform));
  const CardPlacer placer(data, cache, root, lines, card.filesRead);
  try {
    placer.PlaceRip(card, division, data.Text(datafile::DirKey(division)));
    placer.PlaceMedals(card, division, medals);
  } catch (const std::exception&) {
    // A picture changed since it was drawn: the sheet shows the picture without its boxes.
    card.rip.reset();
    // All four go even when only a medal failed after the rip was placed: a card with a picture
    // but no rip is the sign for the sheet's writer not to keep it in the memo.
    card.ripPicture.reset();
    card.firstMedal.reset();
    card.medals.reset();
  }
  return card;
}

}  // namespace orvane::sheet
