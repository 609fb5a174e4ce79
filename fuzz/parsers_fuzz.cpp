// The medal list and rank code parsers on any text.
#include <string>

#include "compose/id_line.hpp"
#include "compose/medal_list.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string rank = orvane::compose::RankCode(text);
  if (rank.size() > text.size()) __builtin_trap();
  std::size_t entries = 0;
  try {
    orvane::compose::ForEachMedalEntry(text, [&](const orvane::compose::MedalEntry& e) {
      if (e.code.size() > text.size()) __builtin_trap();
      ++entries;
    });
    // Every list that is not empty has at least one entry unless a failure comes first.
    if (!text.empty() && entries == 0) __builtin_trap();
  } catch (const orvane::compose::CheckIdLineError&) {
  } catch (const orvane::text::ConversionError&) {
  }
  return 0;
}
