/*
 * Builds the JSON lists of uniforms and medals, and the PNG of a single medal, from the club's
 * files. Each answer takes the current version of the data file once and uses it throughout, so
 * that the contents and the entity tag of a reply belong together. Pictures that were read add
 * their stamp and digest to the tag. The medal list and the medal picture choose their codes by
 * the same rule, in MedalCodes.
 */
#include "serve/site/club_lists.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "compose/memory_pictures.hpp"
#include "compose/outcome.hpp"
#include "datafile/uniform_data.hpp"
#include "imaging/png_encoder.hpp"
#include "serve/http/entity_tag.hpp"
#include "serve/site/outcome_reply.hpp"
#include "text/json_writer.hpp"
#include "text/text.hpp"
#include "text/text_for_web.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// The medals a member can pick: each code of the section once, in file order, with the file it
// names. A code written without a file, or with its file marked missing, is left out: drawing it
// fails to open that file.
std::vector<std::pair<std::string, std::string>> MedalCodes(const datafile::UniformData& data) {
  std::vector<std::pair<std::string, std::string>> medals;
  std::vector<std::string> seen;
  for (const std::string& code : data.KeysOf(datafile::kMedals)) {
    const std::string lower = text::LowerCase(code);
    if (code.empty() || std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
    // Noted before the file is looked up, so a code dropped for want of a file is not tried again
    // under a later spelling: after "GC", "gc" is skipped whether or not "GC" was listed.
    seen.push_back(lower);
    const std::optional<std::string> file = data.Present(datafile::MedalFileKey(code));
    if (file && !file->empty()) medals.emplace_back(code, datafile::MedalPicture(*file));
  }
  return medals;
}

}  // namespace

Answer ClubLists::Uniforms() const {
  const datafile::DataFileCache::Version data = files_.data.Current();
  const datafile::UniformData uniforms(*data.file);
  const std::shared_ptr<const UniformNames::Table> table = files_.uniformNames.Of(data);
  const std::vector<std::string>& names = table->written;
  const std::vector<std::string>& listed = table->listed;
  JsonWriter json;
  json.Object().Key("caption").String(uniforms.Caption()).Key("uniforms").Array();
  for (const std::string& name : listed) json.String(name);
  json.End().Key("ranks").Object();
  std::vector<std::string> ranks;
  // The two vectors run in parallel: names[i] finds the uniform in the data file, listed[i] is its
  // key in the JSON. They must keep the same length and order.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string division = uniforms.Text(datafile::DivisionKey(names[i]));
    const std::optional<std::string> written = uniforms.Present(datafile::RanksKey(division));
    json.Key(listed[i]).Array();
    for (const std::string& code : datafile::RankWords(written.value_or(""))) {
      json.String(code);
      // Gathers each code once over all uniforms, in the order first met, so that rankNames
      // repeats no key: A B and then B C give A, B, C.
      if (std::find(ranks.begin(), ranks.end(), code) == ranks.end()) ranks.push_back(code);
    }
    json.End();
  }
  json.End().Key("rankNames").Object();
  for (const std::string& code : ranks) {
    const std::optional<std::string> name = uniforms.Present(datafile::RankNameKey(code));
    if (name && !name->empty()) json.Key(code).String(*name);
  }
  auto reply =
      std::make_shared<Reply>(TextReply(200, "application/json", json.End().End().Text() + "\n"));
  reply->etag = EntityTag("uniforms", data.AsFileVersion(), {});
  reply->keptForMaxAge = true;
  return reply;
}

Answer ClubLists::Medals() const {
  const datafile::DataFileCache::Version data = files_.data.Current();
  // The versions of the pictures whose sizes are in the list, by path. They go into the tag, so a
  // changed picture changes it even when the data file stays the same.
  std::map<std::string, files::FileVersion> used;
  JsonWriter json;
  json.Object().Key("medals").Array();
  const datafile::UniformData medals(*data.file);
  for (const auto& medal : MedalCodes(medals)) {
    // Named, not bound: a lambda below takes it, which clang's fuzz builds allow only so.
    const std::string& code = medal.first;
    const std::string& jpeg = medal.second;
    json.Object().Key("code").String(code);
    const std::optional<std::string> name = medals.Present(datafile::MedalNameKey(code));
    if (name && !name->empty()) json.Key("name").String(*name);
    // Listed all the same when its picture cannot be read: that says so when it is drawn.
    std::optional<compose::PictureCache::Picture> picture;
    const std::optional<compose::Failure> failed = compose::Attempt(
        [&] { picture = files_.pictures.Get(jpeg, compose::PictureFile(files_.root, jpeg)); });
    // Running out of memory says nothing about the picture, so the whole answer fails rather than
    // showing null sizes as if the file were unreadable. Other failures leave the picture empty
    // and the loop goes on.
    if (failed && failed->kind == compose::FailureKind::OutOfMemory) return Answer::Fault();
    if (picture) {
      json.Key("width").Number(picture->bitmap->Width());
      json.Key("height").Number(picture->bitmap->Height());
      used.emplace(jpeg, files::FileVersion{picture->stamp, picture->digest});
    } else {
      json.Key("width").Null().Key("height").Null();
    }
    json.Key("picture").String("medal.png?code=" + text::QueryValue(code)).End();
  }
  auto reply =
      std::make_shared<Reply>(TextReply(200, "application/json", json.End().End().Text() + "\n"));
  reply->etag = EntityTag("medals", data.AsFileVersion(), used);
  reply->keptForMaxAge = true;
  return reply;
}

Answer ClubLists::MedalPicture(const std::string& code) const {
  const datafile::DataFileCache::Version data = files_.data.Current();
  const std::string lower = text::LowerCase(code);
  // The code asked for is only compared with those of the data file, ignoring case; the path
  // opened comes from the matching entry, not from the request.
  for (const auto& medal : MedalCodes(datafile::UniformData(*data.file))) {
    const std::string& jpeg = medal.second;
    if (text::LowerCase(medal.first) != lower) continue;
    compose::PictureCache::Picture picture;
    const std::optional<compose::Failure> failed = compose::Attempt(
        [&] { picture = files_.pictures.Get(jpeg, compose::PictureFile(files_.root, jpeg)); });
    if (failed && failed->kind == compose::FailureKind::OutOfMemory) return Answer::Fault();
    if (failed) return FailureReply(failed->message);
    auto reply = std::make_shared<Reply>();
    reply->contentType = "image/png";
    reply->head = imaging::EncodePng(*picture.bitmap);
    reply->keptForMaxAge = true;
    // The lower-case code makes the tag the same for every spelling that finds this medal, such as
    // "GC" and "gc".
    reply->etag = EntityTag("medal:" + lower, data.AsFileVersion(),
                            {{jpeg, files::FileVersion{picture.stamp, picture.digest}}});
    return reply;
  }
  // Reached for an unknown or empty code, and also for one that the data file has but MedalCodes
  // leaves out.
  return std::make_shared<const Reply>(
      TextReply(404, "text/plain; charset=utf-8", "No such medal\n"));
}

}  // namespace orvane::serve
