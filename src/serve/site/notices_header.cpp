#include "serve/site/notices_header.hpp"

#include <cstddef>
#include <functional>

#include "text/json_writer.hpp"
#include "text/text_for_web.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// Room in the header for each list: proxies keep a few KiB for all of an answer's headers (nginx
// 4 KiB) and libmicrohttpd builds them in the connection's memory, so entries beyond it are
// counted rather than named.
constexpr std::size_t kNoticeListBytes = 1024;

// Writes the array of `count` items, as many from the front as fit the room once percent-encoded;
// the number of those that did not.
std::size_t BoundedList(JsonWriter& json, std::size_t count,
                        const std::function<void(JsonWriter&, std::size_t)>& item) {
  json.Array();
  std::size_t room = kNoticeListBytes;
  for (std::size_t i = 0; i < count; ++i) {
    JsonWriter one;
    item(one, i);
    const std::size_t size =
        text::QueryValueSize(one.Text()) + (i > 0 ? text::QueryValueSize(", ") : 0);
    if (size > room) {
      json.End();
      return count - i;
    }
    json.Raw(one.Text());
    room -= size;
  }
  json.End();
  return 0;
}

}  // namespace

std::string NoticesHeader(const compose::Notices& notices) {
  JsonWriter json;
  json.Object().Key("fallbackCodes");
  const std::size_t codesLeftOut =
      BoundedList(json, notices.fallbackCodes.size(),
                  [&](JsonWriter& one, std::size_t i) { one.String(notices.fallbackCodes[i]); });
  json.Key("countsIgnored");
  const std::size_t countsLeftOut =
      BoundedList(json, notices.countsIgnored.size(), [&](JsonWriter& one, std::size_t i) {
        const compose::MedalEntry& entry = notices.countsIgnored[i];
        one.Object().Key("code").String(entry.code).Key("count").Number(entry.count).End();
      });
  json.Key("medalsOutside").Number(notices.medalsOutside);
  json.Key("medalsCut").Number(notices.medalsCut);
  if (codesLeftOut)
    json.Key("fallbackCodesLeftOut").Number(static_cast<std::int64_t>(codesLeftOut));
  if (countsLeftOut) {
    json.Key("countsIgnoredLeftOut").Number(static_cast<std::int64_t>(countsLeftOut));
  }
  return text::QueryValue(json.End().Text());
}

}  // namespace orvane::serve
