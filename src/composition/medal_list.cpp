#include "composition/medal_list.hpp"

#include "text/text.hpp"

namespace orvane::composition {

namespace {

using text::Copy;
using text::Pos;

constexpr std::int64_t kRestOfText = INT64_MAX;

std::int64_t PosOf(std::string_view needle, std::string_view haystack) {
  return static_cast<std::int64_t>(Pos(needle, haystack));
}

// The count of an entry whose code has been taken off: 1 when nothing follows the "]", otherwise
// the text after the one separator character that follows it.
std::int32_t CountOf(const std::string& chunk) {
  const std::int64_t close = PosOf("]", chunk);
  if (Copy(chunk, close + 1, kRestOfText).empty()) return 1;
  return text::StrToInt(Copy(chunk, close + 2, kRestOfText));
}

std::string CodeOf(const std::string& chunk) {
  return Copy(chunk, 1, PosOf("]", chunk) - 1);
}

}  // namespace

void ForEachMedalEntry(std::string_view medalList,
                       const std::function<void(const MedalEntry&)>& consumer) {
  if (medalList.empty()) return;
  // The first character is skipped whatever it is: it is normally the opening "[".
  std::string_view rest = text::Slice(medalList, 2, kRestOfText);
  while (const std::int64_t open = PosOf("[", rest)) {
    std::string chunk = Copy(rest, 1, open - 1);
    rest = text::Slice(rest, open + 1, kRestOfText);
    MedalEntry entry{text::Trim(CodeOf(chunk)), 1};
    chunk = text::Trim(chunk);
    try {
      entry.count = CountOf(chunk);
    } catch (const text::ConversionError&) {
      throw CheckIdLineError();
    }
    consumer(entry);
  }
  const std::string last(rest);
  consumer(MedalEntry{CodeOf(last), CountOf(last)});
}

}  // namespace orvane::composition
