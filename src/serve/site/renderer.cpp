#include "serve/site/renderer.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "compose/create_uniform.hpp"
#include "compose/file_name.hpp"
#include "compose/memory_pictures.hpp"
#include "imaging/bmp_file.hpp"
#include "imaging/jpeg_size.hpp"
#include "imaging/limits.hpp"
#include "imaging/png_encoder.hpp"
#include "serve/http/entity_tag.hpp"
#include "serve/site/notices_header.hpp"
#include "serve/site/outcome_reply.hpp"
#include "text/text_for_web.hpp"

namespace orvane::serve {

namespace {

std::string TooLargeText(int scale) {
  return "The uniform is too large to enlarge " + std::to_string(scale) + " times";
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
    : files_(std::move(dataFile), std::move(root), cacheBytes),
      budget_(budget),
      workCeiling_(budget.Limit() - std::min(budget.Limit(), budget.Used())),
      pictureMemory_(budget.Take(cacheBytes)),
      replies_(cacheBytes) {
  // Read at the start, so that the log, /metrics and /readyz tell of a bad data file at once.
  files_.data.Current();
}

bool Renderer::StillRight(const Made& made, const files::FileStamp& data) const {
  if (!(made.data == data)) return false;
  for (const auto& [jpeg, version] : made.pictures) {
    if (!(files::FileStamp::OfPath(compose::PictureFile(files_.root, jpeg)) == version.stamp)) {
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

compose::CacheTally Renderer::Replies() const {
  const std::lock_guard lock(mutex_);
  return {replyHits_.load(), replyMisses_.load(), replies_.Bytes()};
}

Answer Renderer::Uniform(const UniformQuery& query) {
  Asked asked{query, files_.data.Current(), KeyOf(query)};
  if (const datafile::DataFileCache::Status data = files_.data.State(); !data.serving) {
    return NoDataFileReply(data.reason);
  }
  const std::optional<Made> kept = Kept(asked.key);
  const bool right = kept && StillRight(*kept, asked.data.stamp);
  const bool found = right && !kept->reply->withoutBody;
  ++(found ? replyHits_ : replyMisses_);
  if (found) return kept->reply;
  // Made from the data file as it is now: a request after an edit does not wait for the old one.
  std::string same = asked.key + "@" + asked.data.digest.Hex();
  return Answer::Later([this, asked = std::move(asked)] { return Work(asked); }, std::move(same),
                       right ? kept->reply : nullptr);
}

Answer Renderer::Make(const UniformQuery& query) {
  const Answer answer = Uniform(query);
  return answer.status == Answer::Status::Later ? answer.work() : answer;
}

Answer Renderer::Work(const Asked& asked) {
  // The same work may have finished after the request missed the cache and before it could wait
  // for that work: its reply is then taken as it is kept, not composed again. Not counted: the
  // request was counted when it asked.
  const std::optional<Made> kept = Kept(asked.key);
  if (kept && !kept->reply->withoutBody && StillRight(*kept, asked.data.stamp)) return kept->reply;
  Made made;
  Answer answer = Compose(asked, made);
  if (answer.status == Answer::Status::Ready && answer.reply->status == 200) {
    made.reply = answer.reply;
    Keep(asked.key, std::move(made));
  }
  return answer;
}

Answer Renderer::Compose(const Asked& asked, Made& made) {
  const UniformQuery& query = asked.query;
  const datafile::DataFileCache::Version& data = asked.data;
  const compose::UniformInputs inputs{query.id, files_.uniformNames.AsWritten(data, query.uniform),
                                      query.medals, query.showAll};
  const auto composing = std::chrono::steady_clock::now();
  MemoryBudget::Grant memory;
  const compose::UniformLookUp lookUp = compose::LookUpUniform(inputs, *data.file);
  const std::optional<std::string> uniform = lookUp.UniformPicture();
  Planned planned;
  if (uniform) planned = Plan(query, *uniform, memory);
  if (planned.beyondBudget) {
    ++tooLarge_;
    return BeyondMemoryReply();
  }
  std::optional<compose::Outcome>& refused = planned.refused;
  compose::MemoryPictures pictures(files_.pictures, files_.root);
  compose::Outcome outcome =
      refused ? std::move(*refused) : compose::CreateUniform(inputs, lookUp, pictures, *data.file);
  compositionTime_.Add(std::chrono::steady_clock::now() - composing);
  switch (outcome.failureKind) {
    case compose::FailureKind::Overloaded:
      return Answer::Busy();
    case compose::FailureKind::OutOfMemory:
      return Answer::Fault();
    default:
      break;
  }
  if (outcome.ending != compose::Ending::Picture) return OutcomeReply(outcome);

  imaging::Bitmap& picture = *outcome.picture;
  const std::int64_t scaled =
      std::int64_t{picture.Width()} * picture.Height() * query.scale * query.scale;
  if (scaled > imaging::kMaxPicturePixels) return FailureReply(TooLargeText(query.scale));
  const std::shared_ptr<Reply> reply = Encode(query, picture);
  reply->memory = std::move(memory);
  made.data = data.stamp;
  made.pictures = pictures.FilesUsed();
  reply->etag = EntityTag(asked.key, data.AsFileVersion(), made.pictures);
  reply->keptForMaxAge = true;
  // Saved under the name the roster gives the same uniform.
  reply->headers.emplace_back(
      "Content-Disposition",
      "inline; filename*=UTF-8''" +
          text::QueryValue(compose::UniformFileName(query.id) + (query.png ? ".png" : ".bmp")));
  if (!outcome.notices.Empty()) {
    reply->headers.emplace_back("Orvane-Notices", NoticesHeader(outcome.notices));
  }
  // What was set aside for the work may be more than the reply holds, or less.
  const std::size_t held = reply->HeldSize();
  if (reply->memory.Bytes() < held) {
    reply->memory = budget_.Take(held);
  } else {
    reply->memory.ShrinkTo(held);
  }
  return reply;
}

std::shared_ptr<Reply> Renderer::Encode(const UniformQuery& query, imaging::Bitmap& picture) {
  auto reply = std::make_shared<Reply>();
  const auto encoding = std::chrono::steady_clock::now();
  if (query.png) {
    reply->contentType = "image/png";
    reply->head = imaging::EncodePng(picture, query.scale);
  } else {
    // An enlargement is made row by row as it is sent: only the picture itself is held.
    reply->contentType = "image/bmp";
    reply->rows = std::move(picture);
    reply->enlargement = query.scale;
    reply->head = imaging::BmpHeaders(reply->rows, query.scale);
  }
  encodingTime_.Add(std::chrono::steady_clock::now() - encoding);
  return reply;
}

Renderer::Planned Renderer::Plan(const UniformQuery& query, const std::string& uniform,
                                 MemoryBudget::Grant& memory) {
  const std::optional<imaging::PictureSize> size =
      imaging::JpegSize(compose::PictureFile(files_.root, uniform));
  if (!size) return {};  // the run says what is wrong with it
  const auto refusal = [&](compose::FailureKind kind, std::string message) {
    compose::Outcome outcome;
    outcome.ending = compose::Ending::Failure;
    outcome.failureKind = kind;
    outcome.message = std::move(message);
    outcome.failedPicture = uniform;
    return Planned{std::move(outcome)};
  };
  const std::int64_t pixels = std::int64_t{size->width} * size->height;
  const std::int64_t scaled = pixels * query.scale * query.scale;
  // A picture past the decoder's own limit is refused by the decoder, at any scale.
  if (query.scale > 1 && pixels <= imaging::kMaxPicturePixels &&
      scaled > imaging::kMaxPicturePixels) {
    return refusal(compose::FailureKind::TooLarge, TooLargeText(query.scale));
  }
  // The decoded picture and the command's copy; for PNG its encoding and the reply's copy of it,
  // each seldom more than half the size of the enlargement's pixels at the fastest settings.
  const auto one = static_cast<std::size_t>(pixels) * 3;
  const auto big = static_cast<std::size_t>(scaled) * 3;
  // Busy is for work that may fit once other work is done. What it surely holds, the decoded
  // picture and its copy, past all the budget could ever give it, never fits: asking again is no
  // use.
  if (2 * one > workCeiling_) return {std::nullopt, true};
  std::optional<MemoryBudget::Grant> grant =
      budget_.TryTake(2 * one + (query.png ? big + big / 2 : 0));
  if (!grant) return refusal(compose::FailureKind::Overloaded, "busy");
  memory = std::move(*grant);
  return {};
}

std::size_t Renderer::KeptBeside(const std::string& key, const Made& made) {
  // Each node of the cache's list and index, and of the map of pictures, as a heap block.
  constexpr std::size_t kNode = 4 * sizeof(void*);
  std::size_t beside = 2 * (kNode + sizeof(std::string) + HeapSize(key)) + sizeof(Made);
  for (const auto& [jpeg, version] : made.pictures) {
    beside += kNode + sizeof(std::pair<const std::string, files::FileVersion>) + HeapSize(jpeg);
  }
  return beside;
}

void Renderer::Keep(const std::string& key, Made made) {
  if (SizeOfMade{}(key, made) > replies_.Budget()) {
    // Too large to keep, but 304 and HEAD still need no work while its files are unchanged.
    auto bare = std::make_shared<Reply>();
    bare->status = made.reply->status;
    bare->contentType = made.reply->contentType;
    bare->etag = made.reply->etag;
    bare->keptForMaxAge = made.reply->keptForMaxAge;
    bare->headers = made.reply->headers;
    bare->withoutBody = true;
    bare->sizeWithoutBody = made.reply->BodySize();
    bare->memory = budget_.Take(bare->HeldSize());
    made.reply = std::move(bare);
  }
  made.memory = std::make_shared<const MemoryBudget::Grant>(budget_.Take(KeptBeside(key, made)));
  const std::lock_guard lock(mutex_);
  replies_.Keep(key, std::move(made));
}

}  // namespace orvane::serve
