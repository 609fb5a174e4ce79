// What the keeper's sheet posts, from any bytes: a request read whole or a reason, and a request
// read is one its own JSON writes again to the same request (the writer shows a byte that is not
// UTF-8 as its Latin-1 character, as it does for every text of the data file).
#include <cstdint>
#include <string>
#include <string_view>

#include "serve/site/keeper_request.hpp"
#include "text/json_writer.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto read = orvane::serve::ReadKeeperRequest(body);
  const auto* request = std::get_if<orvane::serve::KeeperRequest>(&read);
  if (!request) {
    if (std::get<std::string>(read).empty()) __builtin_trap();
    return 0;
  }
  orvane::text::JsonWriter json;
  json.Object().Key("version").String(request->version).Key("changes").Array();
  for (const orvane::datafile::KeyChange& c : request->changes) {
    json.Object().Key("section").String(c.section).Key("key").String(c.key).Key("value").String(
        c.value);
    json.End();
  }
  json.End().End();
  const auto again = orvane::serve::ReadKeeperRequest(json.Text());
  const auto* same = std::get_if<orvane::serve::KeeperRequest>(&again);
  using orvane::text::ShownAsUtf8;
  if (!same || same->version != ShownAsUtf8(request->version) ||
      same->changes.size() != request->changes.size()) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < same->changes.size(); ++i) {
    const auto &a = same->changes[i], &b = request->changes[i];
    if (a.section != ShownAsUtf8(b.section) || a.key != ShownAsUtf8(b.key) ||
        a.value != ShownAsUtf8(b.value)) {
      __builtin_trap();
    }
  }
  return 0;
}
