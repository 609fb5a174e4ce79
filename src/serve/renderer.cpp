#include "serve/renderer.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "composition/create_uniform.hpp"
#include "composition/data_check.hpp"
#include "composition/failure_text.hpp"
#include "composition/medal_list.hpp"
#include "composition/memory_pictures.hpp"
#include "composition/uniform_data.hpp"
#include "imaging/bmp_file.hpp"
#include "imaging/limits.hpp"
#include "serve/jpeg_size.hpp"
#include "imaging/png_encoder.hpp"
#include "serve/text_for_web.hpp"
#include "text/text.hpp"

namespace orvane::serve {

namespace {

// `text` as it may stand in a query or a header: unreserved characters as they are, the rest
// percent-encoded.
std::string QueryValue(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += {'%', kHex[u >> 4], kHex[u & 15]};
    }
  }
  return out;
}

// The field of the form a message is about, or nothing when it is about the data file or a picture.
const char* FieldOf(const composition::Outcome& outcome, const std::string& medals) {
  using composition::Ending;
  if (outcome.ending == Ending::ErrorDialog) {
    if (outcome.message == "No ID Line Specified" || outcome.message == "Invalid Rank Specified") {
      return "id";
    }
    if (outcome.message == "No Uniform Style Specified" ||
        outcome.message == "Error in Division Type") {
      return "uniform";
    }
    return nullptr;
  }
  if (outcome.ending == Ending::PlainMessage) return "medals";  // a count that does not convert
  if (outcome.ending != Ending::Failure) return nullptr;
  // A number that does not convert is the medal list's last count when the list cannot be read.
  try {
    std::rethrow_exception(outcome.failure);
  } catch (const text::ConversionError&) {
    try {
      composition::ForEachMedalEntry(medals, [](const composition::MedalEntry&) {});
    } catch (const text::ConversionError&) {
      return "medals";
    }
  } catch (...) {
  }
  return nullptr;
}

std::shared_ptr<const Reply> MessageReply(const char* kind, const std::string& text,
                                          const char* field = nullptr) {
  std::string json = std::string("{\"kind\": \"") + kind + "\", \"message\": " + JsonString(text);
  if (field) json += std::string(", \"field\": \"") + field + "\"";
  return std::make_shared<const Reply>(TextReply(422, "application/json", json + "}\n"));
}

// Room in Orvane-Notices for each list: proxies keep a few KiB for all of an answer's headers
// (nginx 4 KiB) and libmicrohttpd builds them in the connection's memory, so entries beyond it are
// counted rather than named.
constexpr std::size_t kNoticeListBytes = 1024;

// The JSON array of `items`, as many from the front as fit the room once percent-encoded, and how
// many did not.
std::pair<std::string, std::size_t> BoundedList(const std::vector<std::string>& items) {
  std::string list;
  std::size_t room = kNoticeListBytes;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = (list.empty() ? "" : ", ") + items[i];
    const std::size_t size = QueryValue(item).size();
    if (size > room) return {"[" + list + "]", items.size() - i};
    list += item;
    room -= size;
  }
  return {"[" + list + "]", 0};
}

// What the command noticed, for the page to tell beside the picture: JSON, percent-encoded so that
// any code fits in a header.
std::string NoticesHeader(const composition::Notices& notices) {
  std::vector<std::string> fallback, ignored;
  for (const std::string& code : notices.fallbackCodes) fallback.push_back(JsonString(code));
  for (const composition::MedalEntry& entry : notices.countsIgnored) {
    ignored.push_back("{\"code\": " + JsonString(entry.code) +
                      ", \"count\": " + std::to_string(entry.count) + "}");
  }
  const auto [fallbackList, fallbackLeftOut] = BoundedList(fallback);
  const auto [ignoredList, ignoredLeftOut] = BoundedList(ignored);
  std::string json = "{\"fallbackCodes\": " + fallbackList + ", \"countsIgnored\": " + ignoredList +
                     ", \"medalsOutside\": " + std::to_string(notices.medalsOutside) +
                     ", \"medalsCut\": " + std::to_string(notices.medalsCut);
  if (fallbackLeftOut) json += ", \"fallbackCodesLeftOut\": " + std::to_string(fallbackLeftOut);
  if (ignoredLeftOut) json += ", \"countsIgnoredLeftOut\": " + std::to_string(ignoredLeftOut);
  return QueryValue(json + "}");
}

// The data file's own spelling of a uniform named as the web lists it (see WebNames), or as
// written in the data file.
std::string UniformAsWritten(const datafile::IniFile& file, const std::string& asShown) {
  const bool ascii = std::all_of(asShown.begin(), asShown.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return asShown;
  const std::vector<std::string> names = composition::UniformData(file).UniformNames();
  const std::vector<std::string> listed = WebNames(names);
  const auto found = std::find(listed.begin(), listed.end(), asShown);
  return found == listed.end() ? asShown : names[static_cast<std::size_t>(found - listed.begin())];
}

// The validator of an answer: its inputs and, of every file it was made from, the name in the data
// file and what it held. Neither where the files are nor their times go in, so that servers on
// copies of the files agree however the copies were made; the times only tell when a file must be
// read again.
std::string EntityTag(std::string_view key, const files::FileVersion& data,
                      const std::map<std::string, files::FileVersion>& pictures) {
  std::string inputs;
  const auto add = [&inputs](std::string_view part) {
    inputs += std::to_string(part.size()) + ":";
    inputs += part;
  };
  const auto addFile = [&](std::string_view name, const files::FileVersion& version) {
    add(name);
    add(version.digest.View());
  };
  add(key);
  addFile("", data);
  for (const auto& [name, version] : pictures) addFile(name, version);
  return "\"" + files::ContentDigest::Of(inputs).Hex() + "\"";
}

// The uniform's picture is the size of the composition: known from its JPEG header, it is refused
// when it cannot be enlarged, and the memory of the work is set aside, before anything is decoded.
class PlannedPictures : public composition::PictureSource {
 public:
  struct TooLarge {};

  PlannedPictures(composition::MemoryPictures& pictures, const std::string& root,
                  const UniformQuery& query, MemoryBudget& budget)
      : pictures_(pictures), root_(root), query_(query), budget_(budget) {}

  imaging::Bitmap Uniform(const std::string& jpeg) override {
    const std::optional<PictureSize> size = JpegSize(composition::PictureFile(root_, jpeg));
    if (size) {
      const std::int64_t pixels = std::int64_t{size->width} * size->height;
      const std::int64_t scaled = pixels * query_.scale * query_.scale;
      if (query_.scale > 1 && pixels <= imaging::kMaxPicturePixels &&
          scaled > imaging::kMaxPicturePixels) {
        throw TooLarge{};
      }
      // The decoded picture and the command's copy; for PNG the enlargement and its encoding,
      // which at the fastest settings is seldom more than half the size of the pixels.
      const auto one = static_cast<std::size_t>(pixels) * 3;
      const auto big = static_cast<std::size_t>(scaled) * 3;
      std::optional<MemoryBudget::Grant> grant =
          budget_.TryTake(2 * one + (query_.png ? big + big / 2 : 0));
      if (!grant) throw Overloaded{};
      grant_ = std::move(*grant);
    }
    return pictures_.Uniform(jpeg);
  }
  const imaging::Bitmap& Rip(const std::string& jpeg) override { return pictures_.Rip(jpeg); }
  const imaging::Bitmap& Medal(const std::string& jpeg) override { return pictures_.Medal(jpeg); }

  // What was set aside, for the reply to keep as much of as it holds.
  MemoryBudget::Grant TakeGrant() { return std::move(grant_); }

 private:
  composition::MemoryPictures& pictures_;
  const std::string& root_;
  const UniformQuery& query_;
  MemoryBudget& budget_;
  MemoryBudget::Grant grant_;
};

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The headers of the BMP file of `picture` enlarged `factor` times.
std::vector<std::uint8_t> EnlargedBmpHeaders(const imaging::Bitmap& picture, int factor,
                                             std::size_t rowsSize) {
  std::vector<std::uint8_t> head = imaging::BmpHeaders(picture);
  PutLittleEndian(head, 2, static_cast<std::uint32_t>(head.size() + rowsSize));  // bfSize
  PutLittleEndian(head, 18, static_cast<std::uint32_t>(picture.Width() * factor));
  PutLittleEndian(head, 22, static_cast<std::uint32_t>(picture.Height() * factor));
  PutLittleEndian(head, 34, static_cast<std::uint32_t>(rowsSize));  // biSizeImage
  return head;
}

std::string KeyOf(const UniformQuery& q) {
  std::string key = q.png ? "png" : "bmp";
  key += static_cast<char>('0' + q.scale);
  key += q.showAll ? '1' : '0';
  for (const std::string* part : {&q.id, &q.uniform, &q.medals}) {
    key += std::to_string(part->size()) + ":" + *part;
  }
  return key;
}

}  // namespace

Renderer::Renderer(std::string dataFile, std::string root, std::size_t cacheBytes,
                   MemoryBudget& budget)
    : data_(std::move(dataFile)),
      root_(std::move(root)),
      pictures_(cacheBytes),
      budget_(budget),
      pictureMemory_(budget.Take(cacheBytes)),
      replies_(cacheBytes) {}

bool Renderer::StillRight(const Made& made, const files::FileStamp& data) const {
  if (!(made.data == data)) return false;
  for (const auto& [jpeg, version] : made.pictures) {
    if (!(files::FileStamp::OfPath(composition::PictureFile(root_, jpeg)) == version.stamp)) {
      return false;
    }
  }
  return true;
}

std::optional<Renderer::Made> Renderer::Kept(const std::string& key) {
  const std::lock_guard lock(mutex_);
  const Made* found = replies_.Find(key);
  if (!found) return std::nullopt;
  return *found;
}

ReplyPlan Renderer::Uniform(const UniformQuery& query) {
  const DataFileCache::Version data = data_.Current();
  const std::optional<Made> kept = Kept(KeyOf(query));
  const bool right = kept && StillRight(*kept, data.stamp);
  if (right && !kept->reply->withoutBody) return kept->reply;
  // Made from the data file as it is now: a request after an edit does not wait for the old one.
  std::string same = KeyOf(query) + "@" + data.digest.Hex();
  return ReplyPlan(
      right ? kept->reply : nullptr, [this, query] { return Make(query); }, std::move(same));
}

std::shared_ptr<const Reply> Renderer::Make(const UniformQuery& query) {
  const DataFileCache::Version data = data_.Current();
  std::string key = KeyOf(query);
  const std::optional<Made> kept = Kept(key);
  if (kept && !kept->reply->withoutBody && StillRight(*kept, data.stamp)) return kept->reply;

  Made made;
  std::shared_ptr<const Reply> reply = Compose(query, data, made);
  if (reply->status == 200) {
    made.reply = reply;
    Keep(std::move(key), std::move(made));
  }
  return reply;
}

std::shared_ptr<const Reply> Renderer::Compose(const UniformQuery& query,
                                               const DataFileCache::Version& data, Made& made) {
  const composition::UniformInputs inputs{query.id, UniformAsWritten(*data.file, query.uniform),
                                          query.medals, query.showAll};
  composition::MemoryPictures pictures(pictures_, root_);
  PlannedPictures planned(pictures, root_, query, budget_);
  const auto tooLarge = [&] {
    return MessageReply("failure",
                        composition::FailureText("The uniform is too large to enlarge " +
                                                 std::to_string(query.scale) + " times"));
  };
  composition::Outcome outcome = composition::CreateUniform(inputs, planned, *data.file);
  switch (outcome.ending) {
    case composition::Ending::Picture:
      break;
    case composition::Ending::ErrorDialog:
      return MessageReply("error", outcome.message, FieldOf(outcome, query.medals));
    case composition::Ending::PlainMessage:
      return MessageReply("message", outcome.message, FieldOf(outcome, query.medals));
    case composition::Ending::Failure:
      try {
        std::rethrow_exception(outcome.failure);
      } catch (const PlannedPictures::TooLarge&) {
        return tooLarge();
      } catch (const Overloaded&) {
        throw;
      } catch (const std::bad_alloc&) {
        throw;  // the server's own fault
      } catch (...) {
        return MessageReply("failure", composition::FailureText(outcome.message),
                            FieldOf(outcome, query.medals));
      }
  }

  imaging::Bitmap& picture = *outcome.picture;
  const std::int64_t scaled =
      std::int64_t{picture.Width()} * picture.Height() * query.scale * query.scale;
  if (scaled > imaging::kMaxPicturePixels) return tooLarge();
  auto reply = std::make_shared<Reply>();
  if (query.png) {
    reply->contentType = "image/png";
    reply->head = imaging::EncodePng(query.scale > 1 ? imaging::Enlarged(picture, query.scale) : picture);
  } else {
    // An enlargement is made row by row as it is sent: only the picture itself is held.
    reply->contentType = "image/bmp";
    reply->rows = std::move(picture);
    reply->enlargement = query.scale;
    reply->head = query.scale > 1 ? EnlargedBmpHeaders(reply->rows, query.scale, reply->RowsSize())
                                  : imaging::BmpHeaders(reply->rows);
  }
  reply->memory = planned.TakeGrant();
  if (reply->memory.Bytes() == 0) reply->memory = budget_.Take(reply->HeldSize());
  reply->memory.ShrinkTo(reply->HeldSize());
  made.data = data.stamp;
  made.pictures = pictures.FilesUsed();
  reply->etag = EntityTag(KeyOf(query), data.AsFileVersion(), made.pictures);
  if (!outcome.notices.Empty()) {
    reply->headers.emplace_back("Orvane-Notices", NoticesHeader(outcome.notices));
  }
  reply->notices = std::move(outcome.notices);
  return reply;
}

void Renderer::Keep(std::string key, Made made) {
  if (made.reply->HeldSize() + key.size() > replies_.Budget()) {
    // Too large to keep, but 304 and HEAD still need no work while its files are unchanged.
    auto bare = std::make_shared<Reply>();
    bare->status = made.reply->status;
    bare->contentType = made.reply->contentType;
    bare->etag = made.reply->etag;
    bare->headers = made.reply->headers;
    bare->notices = made.reply->notices;
    bare->withoutBody = true;
    bare->sizeWithoutBody = made.reply->BodySize();
    made.reply = std::move(bare);
  }
  const std::lock_guard lock(mutex_);
  replies_.Keep(key, std::move(made));
}

std::shared_ptr<const Reply> Renderer::UniformList() {
  const DataFileCache::Version data = data_.Current();
  const composition::UniformData uniforms(*data.file);
  const std::vector<std::string> names = uniforms.UniformNames();
  const std::vector<std::string> listed = WebNames(names);
  std::string list, ranks;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list += (i ? ", " : "") + JsonString(listed[i]);
    const std::string division = uniforms.Text(composition::DivisionKey(names[i]));
    const std::optional<std::string> written = uniforms.Present(composition::RanksKey(division));
    std::string codes;
    for (const std::string& code : composition::RankWords(written.value_or(""))) {
      codes += (codes.empty() ? "" : ", ") + JsonString(code);
    }
    ranks += (i ? ", " : "") + JsonString(listed[i]) + ": [" + codes + "]";
  }
  const std::string json = "{\"caption\": " + JsonString(uniforms.Caption()) + ", \"uniforms\": [" +
                           list + "], \"ranks\": {" + ranks + "}}\n";
  auto reply = std::make_shared<Reply>(TextReply(200, "application/json", json));
  reply->etag = EntityTag("uniforms", data.AsFileVersion(), {});
  return reply;
}

namespace {

// The medals a member can pick: each code of the section once, in file order, with the file it
// names. A code written without a file, or with its file marked missing, is left out: drawing it
// fails to open that file.
std::vector<std::pair<std::string, std::string>> MedalCodes(const composition::UniformData& data) {
  std::vector<std::pair<std::string, std::string>> medals;
  std::vector<std::string> seen;
  for (const std::string& code : data.KeysOf(composition::kMedals)) {
    const std::string lower = text::LowerCase(code);
    if (code.empty() || std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
    seen.push_back(lower);
    const std::optional<std::string> file = data.Present(composition::MedalFileKey(code));
    if (file && !file->empty()) medals.emplace_back(code, composition::MedalPicture(*file));
  }
  return medals;
}

}  // namespace

std::shared_ptr<const Reply> Renderer::MedalList() {
  const DataFileCache::Version data = data_.Current();
  std::map<std::string, files::FileVersion> used;
  std::string json = "{\"medals\": [";
  bool first = true;
  for (const auto& [code, jpeg] : MedalCodes(composition::UniformData(*data.file))) {
    std::string size = "\"width\": null, \"height\": null";
    try {
      const composition::PictureCache::Picture picture =
          pictures_.Get(jpeg, composition::PictureFile(root_, jpeg));
      size = "\"width\": " + std::to_string(picture.bitmap->Width()) +
             ", \"height\": " + std::to_string(picture.bitmap->Height());
      used.emplace(jpeg, files::FileVersion{picture.stamp, picture.digest});
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      // Listed all the same: a picture that cannot be read says so when it is drawn.
    }
    json += std::string(first ? "" : ", ") + "{\"code\": " + JsonString(code) + ", " + size +
            ", \"picture\": \"medal.png?code=" + QueryValue(code) + "\"}";
    first = false;
  }
  json += "]}\n";
  auto reply = std::make_shared<Reply>(TextReply(200, "application/json", json));
  reply->etag = EntityTag("medals", data.AsFileVersion(), used);
  return reply;
}

std::shared_ptr<const Reply> Renderer::MedalPicture(const std::string& code) {
  const DataFileCache::Version data = data_.Current();
  const std::string lower = text::LowerCase(code);
  for (const auto& [listed, jpeg] : MedalCodes(composition::UniformData(*data.file))) {
    if (text::LowerCase(listed) != lower) continue;
    composition::PictureCache::Picture picture;
    try {
      picture = pictures_.Get(jpeg, composition::PictureFile(root_, jpeg));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return MessageReply("failure", composition::FailureText(std::current_exception()));
    }
    auto reply = std::make_shared<Reply>();
    reply->contentType = "image/png";
    reply->head = imaging::EncodePng(*picture.bitmap);
    reply->etag = EntityTag("medal:" + lower, data.AsFileVersion(),
                            {{jpeg, files::FileVersion{picture.stamp, picture.digest}}});
    return reply;
  }
  return std::make_shared<const Reply>(
      TextReply(404, "text/plain; charset=utf-8", "No such medal\n"));
}

}  // namespace orvane::serve
