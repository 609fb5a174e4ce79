#include "compose/medal_list.hpp"

#include <optional>

#include "text/text.hpp"

namespace orvane::compose {

namespace {

using text::Copy;
using text::Pos;

constexpr std::int64_t kRestOfText = INT64_MAX;

std::int64_t PosOf(std::string_view needle, std::string_view haystack) {
  return static_cast<std::int64_t>(Pos(needle, haystack));
}

// The text of an entry's count once its code has been taken off: nothing when nothing follows
// the "]" (the count is 1), otherwise the text after the one separator character that follows it.
std::optional<std::string> CountText(const std::string& chunk) {
  const std::int64_t close = PosOf("]", chunk);
  if (Copy(chunk, close + 1, kRestOfText).empty()) return std::nullopt;
  return Copy(chunk, close + 2, kRestOfText);
}

// The count of an entry: 1 when none is written. One that does not convert is a check-ID-line
// failure, or the conversion failure in the last entry.
std::int32_t CountOf(const std::string& chunk, bool last) {
  const std::optional<std::string> count = CountText(chunk);
  if (!count) return 1;
  try {
    return text::StrToInt(*count);
  } catch (const text::ConversionError&) {
    if (last) throw MedalCountError(*count);
    throw CheckIdLineError();
  }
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
    entry.count = CountOf(chunk, false);
    consumer(entry);
  }
  const std::string last(rest);
  consumer(MedalEntry{CodeOf(last), CountOf(last, true)});
}

}  // namespace orvane::compose
