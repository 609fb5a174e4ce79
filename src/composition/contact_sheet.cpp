/*
 * Composes a card for the ranks of each uniform and writes the results as one JSON object, either
 * alone or in place of a marker in an HTML page. Pictures go straight onto the page, while the
 * uniforms and medals that refer to them by index are gathered in separate strings and appended
 * once the picture array is closed. Listing a finding beside a uniform, card or medal marks it as
 * shown, so the leftovers are collected after all of those. A SheetWriter serves for one Write,
 * which moves its page out.
 */
#include "composition/contact_sheet.hpp"

#include <nettle/base64.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

#include "composition/contact_sheet_page.hpp"
#include "composition/failure_text.hpp"
#include "composition/memory_pictures.hpp"
#include "composition/placement_check.hpp"
#include "composition/sheet_card.hpp"
#include "files/content_digest.hpp"
#include "imaging/png_encoder.hpp"
#include "text/json_writer.hpp"
#include "text/text.hpp"

namespace orvane::composition {

namespace {

// Decoded pictures kept while the sheet is made: uniforms that share a division share them.
constexpr std::size_t kCacheBytes = 64u << 20;
constexpr std::size_t kSampleMedals = 3;
// Where the page takes the sheet's data.
constexpr std::string_view kDataMarker = "<!--sheet data-->";

using text::JsonString;

std::string Number(std::int64_t n) {
  return std::to_string(n);
}

std::string BoxJson(const Box& box) {
  return "[" + Number(box.left) + "," + Number(box.top) + "," + Number(box.width) + "," +
         Number(box.height) + "]";
}

std::string PlacementJson(const Placement& p) {
  return "{\"key\":" + JsonString(p.key) + ",\"value\":" + Number(p.value) +
         ",\"line\":" + Number(static_cast<std::int64_t>(p.line)) + "}";
}

// The switch has no default, so a compiler can warn when a new ending is left out. Failure shares
// the last return with any value outside the enum.
const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::Picture:
      return "picture";
    case Ending::ErrorDialog:
      return "error";
    case Ending::PlainMessage:
      return "message";
    case Ending::Failure:
      break;
  }
  return "failure";
}

// What a member is told when the run ends otherwise than with a picture, lines joined by "\n".
std::string MessageText(const Outcome& outcome) {
  if (outcome.ending == Ending::Failure) return FailureText(outcome.message);
  std::string text = outcome.message;
  // Each replacement shortens the text by one character, so the loop ends although it searches
  // from the start every time.
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

// The pictures of the page as the JSON array of their PNG data addresses, written straight onto the
// page as they come, each picture once however often it is shown.
class PictureStore {
 public:
  // Opens the array at once. Until Close, nothing else may be appended to `page`, or it would land
  // inside the array.
  explicit PictureStore(std::string& page) : page_(page) { page_ += '['; }

  std::size_t Add(const imaging::Bitmap& picture) {
    const std::vector<std::uint8_t> png = imaging::EncodePng(picture);
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    // The digest of the PNG bytes identifies a picture. A new one takes the current count as its
    // index; a known one returns the index it already has and writes nothing. Adding pictures A,
    // B, A gives 0, 1, 0.
    const auto [known, isNew] =
        byDigest_.try_emplace(std::string(files::ContentDigest::Of(bytes).View()), count_);
    if (isNew) {
      page_ += count_++ > 0 ? ",\"" : "\"";
      page_ += "data:image/png;base64,";
      // An offset rather than a pointer, because resize may move the text. The page grows by the
      // exact encoded length, 136 characters for 100 bytes, and the encoder fills that room
      // directly without a second copy of the picture.
      const std::size_t start = page_.size();
      page_.resize(start + BASE64_ENCODE_RAW_LENGTH(png.size()));
      base64_encode_raw(page_.data() + start, png.size(), png.data());
      page_ += '"';
    }
    return known->second;
  }

  void Close() { page_ += ']'; }

 private:
  std::string& page_;
  std::map<std::string, std::size_t> byDigest_;
  std::size_t count_ = 0;
};

// The checker's findings, each shown beside what it is about, or with the data file's own when it
// is about nothing on the sheet.
class FindingPlaces {
 public:
  // Keeps pointers into `report`, which must outlive this object unchanged. Problems come before
  // warnings, and a position in this order is the index used on the sheet: with two problems and
  // one warning, the warning is 2.
  explicit FindingPlaces(const CheckReport& report) {
    for (const Finding& f : report.problems) all_.push_back({&f, true});
    for (const Finding& f : report.warnings) all_.push_back({&f, false});
  }

  // A finding that names a uniform belongs to that uniform alone. One that names just a division,
  // with no medal or ranks, is repeated beside every uniform of that division.
  std::string OfUniform(const std::string& uniform, const std::string& division) {
    return Indices([&](const Subject& s) {
      if (!s.uniform.empty()) return s.uniform == uniform;
      return s.medal.empty() && s.ranks.empty() && !s.division.empty() &&
             text::SameText(s.division, division);
    });
  }
  // Ranks must match exactly, while divisions are compared with SameText. A finding about several
  // ranks is listed on the card of each.
  std::string OfCard(const std::string& division, const std::string& rank) {
    return Indices([&](const Subject& s) {
      return s.uniform.empty() && s.medal.empty() && text::SameText(s.division, division) &&
             std::find(s.ranks.begin(), s.ranks.end(), rank) != s.ranks.end();
    });
  }
  // Without the test for an empty code, an empty `code` would match the findings that name no
  // medal.
  std::string OfMedal(const std::string& code) {
    return Indices(
        [&](const Subject& s) { return text::SameText(s.medal, code) && !code.empty(); });
  }
  // The unknown medal has no code to match, so its findings are recognised by their picture,
  // provided they name no medal, uniform or division.
  std::string OfUnknownMedals() {
    return Indices([](const Subject& s) {
      return s.medal.empty() && s.uniform.empty() && s.division.empty() &&
             s.picture == MedalPicture(kUnknownMedal);
    });
  }
  // Those not shown anywhere else; asked last.
  std::string Unplaced() {
    return Indices([](const Subject&) { return true; }, true);
  }

  // Written in the order of all_, which is what makes the indices from Indices valid positions in
  // this array.
  std::string Json() const {
    std::string json = "[";
    for (const Entry& e : all_) {
      json += std::string(json.size() > 1 ? "," : "") + "{\"kind\":\"" +
              (e.problem ? "problem" : "warning") + "\",\"text\":" + JsonString(e.finding->text) +
              ",\"line\":" + Number(static_cast<std::int64_t>(e.finding->about.line)) + "}";
    }
    return json + "]";
  }

 private:
  struct Entry {
    const Finding* finding;
    bool problem;
    bool shown = false;
  };

  // Has a side effect: every finding it lists is marked as shown. A finding may still be listed in
  // several places; the mark matters only to a call with unshownOnly, which skips those listed
  // before.
  std::string Indices(const std::function<bool(const Subject&)>& about, bool unshownOnly = false) {
    std::string json = "[";
    for (std::size_t i = 0; i < all_.size(); ++i) {
      if ((unshownOnly && all_[i].shown) || !about(all_[i].finding->about)) continue;
      all_[i].shown = true;
      json += (json.size() > 1 ? "," : "") + Number(static_cast<std::int64_t>(i));
    }
    return json + "]";
  }

  std::vector<Entry> all_;
};

class SheetWriter {
 public:
  // `file`, `root` and `report` are held by reference and must outlive the writer. An empty medal
  // list in the options is replaced by the sample list.
  SheetWriter(const datafile::IniFile& file, const std::string& root, const CheckReport& report,
              const SheetOptions& options)
      : file_(file),
        data_(file),
        root_(root),
        report_(report),
        medals_{options.medals.empty() ? SampleMedalList(data_) : options.medals, options.showAll},
        lines_(file.Layout()),
        cache_(kCacheBytes),
        findings_(report) {}

  // The sheet's data between `before` and `after`.
  std::string Write(std::string_view before, std::string_view after) {
    page_.append(before);
    page_ += "{\"pictures\":";
    PictureStore pictures(page_);
    pictures_ = &pictures;
    // Both strings are made before Close because making them adds pictures to the open array.
    // Appending them to the page here would put their text among the pictures.
    const std::string uniforms = UniformsJson();
    const std::string medals = MedalsJson();
    pictures.Close();
    // The store is local to this call, so the pointer must not outlast it.
    pictures_ = nullptr;
    page_ += ",\"caption\":" + JsonString(data_.Caption()) +
             ",\"dataFile\":" + JsonString(file_.Path()) + ",\"root\":" + JsonString(root_) +
             ",\"summary\":" + JsonString(report_.Summary()) +
             ",\"medalList\":" + JsonString(medals_.list) +
             ",\"showAll\":" + (medals_.showAll ? "true" : "false") + ",\"view\":[" +
             Number(kWindowViewWidth) + "," + Number(kWindowViewHeight) + "],\"uniforms\":";
    page_ += uniforms;
    page_ += ",\"medals\":";
    page_ += medals;
    // Unplaced comes after the uniforms and medals have claimed their findings; asked earlier, it
    // would also list findings that belong beside them.
    page_ += ",\"general\":" + findings_.Unplaced() + ",\"findings\":" + findings_.Json() + "}";
    page_.append(after);
    return std::move(page_);
  }

 private:
  std::string UniformsJson() {
    std::string json = "[";
    for (const std::string& uniform : data_.UniformNames()) {
      const std::string division = data_.Text(DivisionKey(uniform));
      json += std::string(json.size() > 1 ? "," : "") + "{\"name\":" + JsonString(uniform) +
              ",\"division\":" + JsonString(division) +
              ",\"findings\":" + findings_.OfUniform(uniform, division) + ",\"cards\":[";
      // A uniform with no division entry, or whose division has no keys, still appears with its
      // findings but gets an empty list of cards.
      const bool known = data_.Present(DivisionKey(uniform)) && !data_.KeysOf(division).empty();
      const std::vector<std::string> ranks =
          known ? RankWords(data_.Text(RanksKey(division))) : std::vector<std::string>{};
      for (std::size_t i = 0; i < ranks.size(); ++i) {
        json += (i ? "," : "") + CardJson(uniform, division, ranks[i]);
      }
      json += "]}";
    }
    return json + "]";
  }

  std::string CardJson(const std::string& uniform, const std::string& division,
                       const std::string& rank) {
    // All cards share cache_, so a picture decoded for one can serve the next while it stays
    // within the budget.
    SheetCard card = ComposeCard(uniform, rank, medals_, file_, cache_, root_, lines_);
    const Outcome& outcome = card.outcome;
    std::string json = "{\"rank\":" + JsonString(rank) + ",\"ending\":\"" +
                       EndingName(outcome.ending) + "\",\"message\":" +
                       JsonString(outcome.ending == Ending::Picture ? "" : MessageText(outcome));
    // Tested apart from the ending: a run that failed after its uniform was loaded still has a
    // picture, showing what was drawn until then.
    if (outcome.picture) {
      json +=
          ",\"picture\":" + Number(static_cast<std::int64_t>(pictures_->Add(*outcome.picture))) +
          ",\"width\":" + Number(outcome.picture->Width()) +
          ",\"height\":" + Number(outcome.picture->Height());
    }
    if (card.rip) {
      json += ",\"rip\":{\"box\":" + BoxJson(*card.rip) + ",\"top\":" + PlacementJson(card.ripTop) +
              ",\"left\":" + PlacementJson(card.ripLeft) + "}";
    }
    // Testing firstMedal alone relies on ComposeCard setting `medals` whenever it sets firstMedal.
    if (card.firstMedal) {
      json += ",\"medals\":{\"first\":" + BoxJson(*card.firstMedal) +
              ",\"all\":" + BoxJson(*card.medals) + ",\"left\":" + PlacementJson(card.medalsLeft) +
              ",\"top\":" + PlacementJson(card.medalsTop) + "}";
    }
    json += ",\"outside\":" + Number(outcome.notices.medalsOutside) +
            ",\"cut\":" + Number(outcome.notices.medalsCut) +
            ",\"findings\":" + findings_.OfCard(division, rank) + "}";
    return json;
  }

  std::string MedalJson(const std::string& code, const std::string& path,
                        const std::string& findings) {
    std::string json = "{\"code\":" + JsonString(code) + ",\"file\":" + JsonString(path);
    // The fragment is built in full before it is appended, so a picture that cannot be read leaves
    // the entry well formed, with its code, file and findings but no picture, width or height.
    try {
      const auto medal = cache_.Get(path, PictureFile(root_, path)).bitmap;
      json += ",\"picture\":" + Number(static_cast<std::int64_t>(pictures_->Add(*medal))) +
              ",\"width\":" + Number(medal->Width()) + ",\"height\":" + Number(medal->Height());
    } catch (const std::exception&) {
      // The checker tells what is wrong with it.
    }
    return json + ",\"findings\":" + findings + "}";
  }

  std::string MedalsJson() {
    std::string json = "[";
    for (const std::string& code : data_.KeysOf(kMedals)) {
      json +=
          (json.size() > 1 ? "," : "") +
          MedalJson(code, MedalPicture(data_.Text(MedalFileKey(code))), findings_.OfMedal(code));
    }
    // Comes last under an empty code, even when the data file lists no medals; the text is then
    // still "[" alone, of size 1, and no comma is written.
    const std::string unknown =
        MedalJson("", MedalPicture(kUnknownMedal), findings_.OfUnknownMedals());
    return json + (json.size() > 1 ? "," : "") + unknown + "]";
  }

  // Members are initialised in the order declared here, so data_ must stay ahead of medals_, whose
  // sample list is read from it.
  const datafile::IniFile& file_;
  const UniformData data_;
  const std::string& root_;
  const CheckReport& report_;
  const SampleMedals medals_;
  const KeyLines lines_;
  PictureCache cache_;
  FindingPlaces findings_;
  std::string page_;
  PictureStore* pictures_ = nullptr;  // while the page is made
};

}  // namespace

std::string SampleMedalList(const UniformData& data) {
  std::string list;
  std::size_t taken = 0;
  for (const std::string& code : data.KeysOf(kMedals)) {
    if (taken == kSampleMedals) break;
    // A skipped code does not count towards the limit: "a", "b]", "c", "d", "e" give "[a][c][d]".
    if (code.find_first_of("[]") != std::string::npos) continue;  // cannot be typed in a list
    list += "[" + code + "]";
    ++taken;
  }
  return list;
}

std::string ContactSheet(const datafile::IniFile& data, const std::string& root,
                         const CheckReport& report, const SheetOptions& options) {
  const std::string_view html = kContactSheetHtml;
  // Looked up before any card is composed, so a page without the marker fails at once. The marker
  // itself is dropped: the text before it ends at `at`, and the rest resumes just past it.
  const std::size_t at = html.find(kDataMarker);
  if (at == std::string::npos) throw std::logic_error("the sheet's page has no place for data");
  return SheetWriter(data, root, report, options)
      .Write(html.substr(0, at), html.substr(at + kDataMarker.size()));
}

// With nothing before or after it, the result is the bare JSON object that ContactSheet puts into
// its page.
std::string ContactSheetData(const datafile::IniFile& data, const std::string& root,
                             const CheckReport& report, const SheetOptions& options) {
  return SheetWriter(data, root, report, options).Write("", "");
}

}  // namespace orvane::composition
