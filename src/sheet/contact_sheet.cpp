#include "sheet/contact_sheet.hpp"

#include <nettle/base64.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

#include "check/placement_check.hpp"
#include "compose/failure_text.hpp"
#include "compose/memory_pictures.hpp"
#include "files/content_digest.hpp"
#include "imaging/png_encoder.hpp"
#include "sheet/card_memo.hpp"
#include "sheet/contact_sheet_page.hpp"
#include "sheet/sheet_card.hpp"
#include "text/json_writer.hpp"
#include "text/text.hpp"

namespace orvane::sheet {

namespace {

// Decoded pictures kept while the sheet is made: uniforms that share a division share them.
constexpr std::size_t kCacheBytes = 64u << 20;
constexpr std::size_t kSampleMedals = 3;
// Where the page takes the sheet's data.
constexpr std::string_view kDataMarker = "<!--sheet data-->";
// What the page may fetch: nothing, unless a server follows the data file for it.
constexpr std::string_view kFetchesNothing = "connect-src 'none'";
constexpr std::string_view kFetchesFromItsServer = "connect-src 'self'";

using text::JsonWriter;

JsonWriter& WriteBox(JsonWriter& json, const Box& box) {
  return json.Array().Number(box.left).Number(box.top).Number(box.width).Number(box.height).End();
}

// Texts of the data file as the page shows them: a control character, as a UTF-16 file is full
// of, would reach the page as itself (the JSON escape is undone by the page's script).
std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

JsonWriter& WritePlacement(JsonWriter& json, const Placement& p) {
  json.Object()
      .Key("key")
      .String(Shown(p.key))
      .Key("value")
      .Number(p.value)
      .Key("line")
      .Number(static_cast<std::int64_t>(p.line));
  if (!p.ignored.empty()) {
    json.Key("ignored").Array();
    for (const std::size_t line : p.ignored) json.Number(static_cast<std::int64_t>(line));
    json.End();
  }
  return json.End();
}

JsonWriter& WriteSize(JsonWriter& json, const imaging::Bitmap& picture) {
  return json.Key("width").Number(picture.Width()).Key("height").Number(picture.Height());
}

const char* EndingName(compose::Ending ending) {
  switch (ending) {
    case compose::Ending::Picture:
      return "picture";
    case compose::Ending::ErrorDialog:
      return "error";
    case compose::Ending::PlainMessage:
      return "message";
    case compose::Ending::Failure:
      break;
  }
  return "failure";
}

// What a member is told when the run ends otherwise than with a picture, lines joined by "\n".
std::string MessageText(const compose::Outcome& outcome) {
  if (outcome.ending == compose::Ending::Failure) return compose::FailureText(outcome.message);
  std::string text;
  const std::string& message = outcome.message;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] != '\r' || i + 1 == message.size() || message[i + 1] != '\n') text += message[i];
  }
  return text;
}

// The pictures of the page as the JSON array of their PNG data addresses, written straight onto the
// page as they come, each picture once however often it is shown.
class PictureStore {
 public:
  explicit PictureStore(JsonWriter& page) : page_(page) { page_.Array(); }

  static EncodedPicture Encoded(const imaging::Bitmap& picture) {
    EncodedPicture encoded{imaging::EncodePng(picture), {}, picture.Width(), picture.Height()};
    encoded.digest = files::ContentDigest::Of(
        {reinterpret_cast<const char*>(encoded.png.data()), encoded.png.size()});
    return encoded;
  }

  std::int64_t Add(const imaging::Bitmap& picture) { return Add(Encoded(picture)); }

  std::int64_t Add(const EncodedPicture& picture) {
    static constexpr std::string_view kPrefix = "data:image/png;base64,";
    const std::vector<std::uint8_t>& png = picture.png;
    const auto [known, isNew] = byDigest_.try_emplace(std::string(picture.digest.View()), count_);
    if (isNew) {
      ++count_;
      page_.StringInPlace(kPrefix.size() + BASE64_ENCODE_RAW_LENGTH(png.size()), [&](char* at) {
        kPrefix.copy(at, kPrefix.size());
        base64_encode_raw(at + kPrefix.size(), png.size(), png.data());
      });
    }
    return known->second;
  }

  void Close() { page_.End(); }

 private:
  JsonWriter& page_;
  std::map<std::string, std::int64_t> byDigest_;
  std::int64_t count_ = 0;
};

// The checker's findings, each shown beside what it is about, or with the data file's own when it
// is about nothing on the sheet.
class FindingPlaces {
 public:
  explicit FindingPlaces(const check::CheckReport& report) {
    for (const check::Finding& f : report.problems) all_.push_back({&f, "problem"});
    for (const check::Finding& f : report.warnings) all_.push_back({&f, "warning"});
    for (const check::Finding& f : report.notes) all_.push_back({&f, "note"});
  }

  void OfUniform(JsonWriter& json, const std::string& uniform, const std::string& division) {
    Indices(json, [&](const check::Subject& s) {
      if (!s.uniform.empty()) return s.uniform == uniform;
      return s.medal.empty() && s.ranks.empty() && !s.division.empty() &&
             text::SameText(s.division, division);
    });
  }
  void OfCard(JsonWriter& json, const std::string& division, const std::string& rank) {
    Indices(json, [&](const check::Subject& s) {
      return s.uniform.empty() && s.medal.empty() && text::SameText(s.division, division) &&
             std::find(s.ranks.begin(), s.ranks.end(), rank) != s.ranks.end();
    });
  }
  void OfMedal(JsonWriter& json, const std::string& code) {
    Indices(json, [&](const check::Subject& s) {
      return text::SameText(s.medal, code) && !code.empty();
    });
  }
  void OfUnknownMedals(JsonWriter& json) {
    Indices(json, [](const check::Subject& s) {
      return s.medal.empty() && s.uniform.empty() && s.division.empty() &&
             s.picture == datafile::MedalPicture(datafile::kUnknownMedal);
    });
  }
  // Those not shown anywhere else; asked last.
  void Unplaced(JsonWriter& json) {
    Indices(
        json, [](const check::Subject&) { return true; }, true);
  }

  void All(JsonWriter& json) const {
    json.Array();
    for (const Entry& e : all_) {
      json.Object()
          .Key("kind")
          .String(e.kind)
          .Key("text")
          .String(Shown(e.finding->text))
          .Key("line")
          .Number(static_cast<std::int64_t>(e.finding->about.line))
          .End();
    }
    json.End();
  }

 private:
  struct Entry {
    const check::Finding* finding;
    const char* kind;  // "problem", "warning", or "note" for a problem the keeper accepts
    bool shown = false;
  };

  void Indices(JsonWriter& json, const std::function<bool(const check::Subject&)>& about,
               bool unshownOnly = false) {
    json.Array();
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if ((unshownOnly && all_[i].shown) || !about(all_[i].finding->about)) continue;
      all_[i].shown = true;
      json.Number(static_cast<std::int64_t>(i));
    }
    json.End();
  }

  std::vector<Entry> all_;
};

class SheetWriter {
 public:
  SheetWriter(const datafile::IniFile& file, const std::string& root,
              const check::CheckReport& report, const SheetOptions& options)
      : file_(file),
        data_(file),
        root_(root),
        report_(report),
        medals_{options.medals.empty() ? SampleMedalList(data_) : options.medals, options.showAll},
        dataPath_(options.dataPath.empty() ? file.Path() : options.dataPath),
        follow_(options.follow),
        layout_(file.Layout()),
        lines_(layout_),
        cache_(kCacheBytes),
        findings_(report),
        memo_(options.memo) {}

  // The sheet's data between `before` and `after`.
  std::string Write(std::string_view before, std::string_view after) {
    JsonWriter page(JsonWriter::Spacing::Compact, std::string(before));
    page.Object().Key("pictures");
    PictureStore pictures(page);
    pictures_ = &pictures;
    const std::string uniforms = UniformsJson();
    const std::string medals = MedalsJson();
    pictures.Close();
    pictures_ = nullptr;
    if (memo_) memo_->SheetMade();
    page.Key("caption").String(Shown(data_.Caption()));
    const std::string absent = Absence();
    if (!absent.empty()) page.Key("heading").String(Shown("Contact sheet: " + absent));
    page.Key("dataFile").String(Shown(dataPath_)).Key("root").String(Shown(root_));
    page.Key("summary").String(Shown(report_.Summary()));
    page.Key("medalList").String(Shown(medals_.list));
    page.Key("showAll").Bool(medals_.showAll);
    page.Key("view").Array().Number(check::kWindowViewWidth).Number(check::kWindowViewHeight).End();
    if (!follow_.address.empty()) {
      page.Key("follow").Object().Key("address").String(follow_.address);
      page.Key("version").String(follow_.version).End();
    }
    page.Key("uniforms").Raw(uniforms).Key("medals").Raw(medals).Key("general");
    findings_.Unplaced(page);
    findings_.All(page.Key("findings"));
    std::string written = page.End().Take();
    written.append(after);
    return written;
  }

 private:
  static JsonWriter Compact() { return JsonWriter(JsonWriter::Spacing::Compact); }

  // What is wrong with a data file of no sections, which would show the caption of missing keys;
  // "" for one that has any.
  std::string Absence() const {
    if (!layout_.sections.empty()) return "";
    const std::string name = dataPath_.empty() ? "the data file" : "the data file " + dataPath_;
    std::error_code error;
    if (dataPath_.empty() || !std::filesystem::is_regular_file(dataPath_, error)) {
      return name + " is missing";
    }
    if (std::filesystem::file_size(dataPath_, error) == 0) return name + " is empty";
    return name + " has no section the program can read";
  }

  std::string UniformsJson() {
    JsonWriter json = Compact();
    json.Array();
    for (const std::string& uniform : data_.UniformNames()) {
      const std::string division = data_.Text(datafile::DivisionKey(uniform));
      json.Object().Key("name").String(Shown(uniform)).Key("division").String(Shown(division));
      findings_.OfUniform(json.Key("findings"), uniform, division);
      json.Key("cards").Array();
      const bool known =
          data_.Present(datafile::DivisionKey(uniform)) && !data_.KeysOf(division).empty();
      const std::vector<std::string> ranks =
          known ? datafile::RankWords(data_.Text(datafile::RanksKey(division)))
                : std::vector<std::string>{};
      for (const std::string& rank : ranks) WriteCard(json, uniform, division, rank);
      json.End().End();
    }
    return json.End().Take();
  }

  // The data a card is made from, all of it: the uniform's division as written, that division's
  // keys and the medals' (their lines are not, which the card is written with).
  std::string CardKey(const std::string& uniform, const std::string& division,
                      const std::string& rank) {
    const std::optional<std::string> written = data_.Present(datafile::DivisionKey(uniform));
    std::string key = uniform + '\0' + rank + '\0' + medals_.list + (medals_.showAll ? "\1" : "\0");
    key += written ? "=" + *written : "-";
    key += '\0';
    key += SectionDigest(division);
    key += SectionDigest(datafile::kMedals);
    return key;
  }

  // Of every key of the sections of that name, as they are read.
  const std::string& SectionDigest(const std::string& section) {
    const std::string name = text::Trim(section);
    const auto [at, isNew] = sectionDigests_.try_emplace(text::LowerCase(name));
    if (isNew) {
      std::string keys;
      for (const datafile::IniLayout::Written& w : layout_.keys) {
        if (text::SameText(text::Trim(w.section), name)) keys += w.key + '\0' + w.value + '\0';
      }
      at->second = files::ContentDigest::Of(keys).View();
    }
    return at->second;
  }

  static MadeCard Made(const SheetCard& card) {
    const compose::Outcome& outcome = card.outcome;
    MadeCard made{outcome.ending,
                  outcome.ending == compose::Ending::Picture ? "" : Shown(MessageText(outcome))};
    if (outcome.picture) made.picture = PictureStore::Encoded(*outcome.picture);
    made.rip = card.rip;
    if (card.ripPicture) made.ripPicture = PictureStore::Encoded(*card.ripPicture);
    made.ripTop = card.ripTop;
    made.ripLeft = card.ripLeft;
    made.firstMedal = card.firstMedal;
    made.medals = card.medals;
    made.medalsLeft = card.medalsLeft;
    made.medalsTop = card.medalsTop;
    made.outside = outcome.notices.medalsOutside;
    made.cut = outcome.notices.medalsCut;
    return made;
  }

  // The card kept by the memo when its data and pictures are as they were; otherwise made, into
  // `made`, and kept.
  const MadeCard& CardOf(const std::string& uniform, const std::string& division,
                         const std::string& rank, MadeCard& made) {
    std::string key;
    if (memo_) {
      key = CardKey(uniform, division, rank);
      if (const MadeCard* kept = memo_->Find(key)) return *kept;
    }
    SheetCard card = ComposeCard(uniform, rank, medals_, file_, cache_, root_, lines_);
    made = Made(card);
    // A run that stopped may have stopped at a file it could not read, which it does not name; a
    // card without its boxes, at a picture that changed while it was drawn: made again next time.
    if (memo_ && card.outcome.ending == compose::Ending::Picture && card.rip) {
      memo_->Keep(key, made, std::move(card.filesRead));
    }
    return made;
  }

  Placement Relined(Placement placement, const datafile::DataKey& key) const {
    placement.line = lines_.Of(key);
    placement.ignored = lines_.Ignored(key);
    return placement;
  }

  void WriteCard(JsonWriter& json, const std::string& uniform, const std::string& division,
                 const std::string& rank) {
    MadeCard scratch;
    const MadeCard& card = CardOf(uniform, division, rank, scratch);
    json.Object().Key("rank").String(rank).Key("ending").String(EndingName(card.ending));
    json.Key("message").String(card.message);
    if (card.picture) {
      json.Key("picture").Number(pictures_->Add(*card.picture));
      json.Key("width").Number(card.picture->width).Key("height").Number(card.picture->height);
    }
    if (card.rip) {
      WriteBox(json.Key("rip").Object().Key("box"), *card.rip);
      // Drawn on its box while the keeper moves it, in place of what lay at its old place.
      json.Key("picture").Number(pictures_->Add(*card.ripPicture));
      WritePlacement(json.Key("top"), Relined(card.ripTop, datafile::RipTopKey(division, rank)));
      WritePlacement(json.Key("left"), Relined(card.ripLeft, datafile::RipLeftKey(division, rank)))
          .End();
    }
    if (card.firstMedal) {
      WriteBox(json.Key("medals").Object().Key("first"), *card.firstMedal);
      WriteBox(json.Key("all"), *card.medals);
      WritePlacement(json.Key("left"), Relined(card.medalsLeft, datafile::MedalsLeftKey(division)));
      WritePlacement(json.Key("top"), Relined(card.medalsTop, datafile::MedalsTopKey(division)))
          .End();
    }
    json.Key("outside").Number(card.outside);
    json.Key("cut").Number(card.cut);
    findings_.OfCard(json.Key("findings"), division, rank);
    json.End();
  }

  void WriteMedal(JsonWriter& json, const std::string& code, const std::string& path,
                  const std::function<void(JsonWriter&)>& findings) {
    json.Object().Key("code").String(Shown(code)).Key("file").String(Shown(path));
    try {
      const auto medal = cache_.Get(path, compose::PictureFile(root_, path)).bitmap;
      json.Key("picture").Number(pictures_->Add(*medal));
      WriteSize(json, *medal);
    } catch (const std::exception&) {
      // The checker tells what is wrong with it.
    }
    findings(json.Key("findings"));
    json.End();
  }

  std::string MedalsJson() {
    JsonWriter json = Compact();
    json.Array();
    for (const std::string& code : data_.KeysOf(datafile::kMedals)) {
      WriteMedal(json, code, datafile::MedalPicture(data_.Text(datafile::MedalFileKey(code))),
                 [&](JsonWriter& into) { findings_.OfMedal(into, code); });
    }
    WriteMedal(json, "", datafile::MedalPicture(datafile::kUnknownMedal),
               [&](JsonWriter& into) { findings_.OfUnknownMedals(into); });
    return json.End().Take();
  }

  const datafile::IniFile& file_;
  const datafile::UniformData data_;
  const std::string& root_;
  const check::CheckReport& report_;
  const SampleMedals medals_;
  const std::string dataPath_;
  const SheetFollow follow_;
  const datafile::IniLayout layout_;
  const KeyLines lines_;
  compose::PictureCache cache_;
  FindingPlaces findings_;
  PictureStore* pictures_ = nullptr;  // while the page is made
  CardMemo* const memo_;
  std::map<std::string, std::string> sectionDigests_;  // by name in lower case
};

// The page before its data and after it; a page that follows its server may fetch from it.
std::pair<std::string, std::string_view> PageAround(const SheetOptions& options) {
  const std::string_view html = kContactSheetHtml;
  const std::size_t at = html.find(kDataMarker);
  const std::size_t fetches = html.find(kFetchesNothing);
  if (at == std::string::npos || fetches > at) {
    throw std::logic_error("the sheet's page has no place for data");
  }
  std::string before(html.substr(0, at));
  if (!options.follow.address.empty()) {
    before.replace(fetches, kFetchesNothing.size(), kFetchesFromItsServer);
  }
  return {std::move(before), html.substr(at + kDataMarker.size())};
}

}  // namespace

std::string SampleMedalList(const datafile::UniformData& data) {
  std::string list;
  std::size_t taken = 0;
  for (const std::string& code : data.KeysOf(datafile::kMedals)) {
    if (taken == kSampleMedals) break;
    if (code.find_first_of("[]") != std::string::npos) continue;  // cannot be typed in a list
    list += "[" + code + "]";
    ++taken;
  }
  return list;
}

std::string ContactSheet(const datafile::IniFile& data, const std::string& root,
                         const check::CheckReport& report, const SheetOptions& options) {
  const auto [before, after] = PageAround(options);
  return SheetWriter(data, root, report, options).Write(before, after);
}

std::string ContactSheetData(const datafile::IniFile& data, const std::string& root,
                             const check::CheckReport& report, const SheetOptions& options) {
  return SheetWriter(data, root, report, options).Write("", "");
}

std::string ContactSheetPage(std::string_view data, const SheetOptions& options) {
  auto [page, after] = PageAround(options);
  page.reserve(page.size() + data.size() + after.size());
  page.append(data).append(after);
  return page;
}

}  // namespace orvane::sheet
