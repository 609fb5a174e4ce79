// The JSON of the server, written two ways, on the notices header that every picture with notices
// carries: by the server's own small writer, and by nlohmann::json (Debian's nlohmann-json3-dev)
// making the same text. The better is the one the server uses for all its JSON.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "compose/outcome.hpp"
#include "serve/site/notices_header.hpp"
#include "text/text_for_web.hpp"

namespace {

using orvane::compose::MedalEntry;
using orvane::compose::Notices;
using orvane::text::QueryValue;
using orvane::text::QueryValueSize;
using orvane::text::ShownAsUtf8;

// A member's typical mistakes, or a long list with many of them.
Notices Sample(int entries) {
  Notices notices;
  for (int i = 0; i < entries; ++i) {
    notices.fallbackCodes.push_back("valour" + std::to_string(i));
    notices.countsIgnored.push_back(MedalEntry{"svc" + std::to_string(i), 2 + i % 3});
  }
  notices.medalsOutside = 2;
  notices.medalsCut = 1;
  return notices;
}

constexpr std::size_t kRoom = 1024;  // as the server's: the bytes of each list, percent-encoded

// The same header made with nlohmann::json, each item measured as the server does.
std::string NlohmannNoticesHeader(const Notices& notices) {
  nlohmann::json json;
  const auto bounded = [](nlohmann::json& list, std::size_t count, const auto& item) {
    list = nlohmann::json::array();
    std::size_t room = kRoom;
    for (std::size_t i = 0; i < count; ++i) {
      nlohmann::json one = item(i);
      const std::size_t size = QueryValueSize(one.dump()) + (i > 0 ? QueryValueSize(",") : 0);
      if (size > room) return count - i;
      list.push_back(std::move(one));
      room -= size;
    }
    return std::size_t{0};
  };
  const std::size_t codesLeftOut =
      bounded(json["fallbackCodes"], notices.fallbackCodes.size(),
              [&](std::size_t i) { return nlohmann::json(ShownAsUtf8(notices.fallbackCodes[i])); });
  const std::size_t countsLeftOut =
      bounded(json["countsIgnored"], notices.countsIgnored.size(), [&](std::size_t i) {
        const MedalEntry& entry = notices.countsIgnored[i];
        return nlohmann::json{{"code", ShownAsUtf8(entry.code)}, {"count", entry.count}};
      });
  json["medalsOutside"] = notices.medalsOutside;
  json["medalsCut"] = notices.medalsCut;
  if (codesLeftOut) json["fallbackCodesLeftOut"] = codesLeftOut;
  if (countsLeftOut) json["countsIgnoredLeftOut"] = countsLeftOut;
  return QueryValue(json.dump());
}

void BM_NoticesOurWriter(benchmark::State& state) {
  const Notices notices = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(orvane::serve::NoticesHeader(notices));
}
BENCHMARK(BM_NoticesOurWriter)->Arg(2)->Arg(300);

void BM_NoticesNlohmann(benchmark::State& state) {
  const Notices notices = Sample(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(NlohmannNoticesHeader(notices));
}
BENCHMARK(BM_NoticesNlohmann)->Arg(2)->Arg(300);

}  // namespace

BENCHMARK_MAIN();
