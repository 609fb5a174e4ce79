/*
 * Makes a contact sheet from the data file and its pictures, as an HTML page and as JSON, and
 * keeps the last pair until an input changes. Answered hands out the kept pair while its version
 * matches, and otherwise defers to Current, which rebuilds it. making_ admits one build at a time;
 * mutex_ guards just the pointer, so the kept pair can be read during a build.
 */
#include "serve/keeper_sheet.hpp"

#include "composition/contact_sheet.hpp"
#include "composition/data_check.hpp"
#include "composition/memory_pictures.hpp"
#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"
#include "serve/page_policy.hpp"

namespace orvane::serve {

namespace {

// Hashes the data's digest with each file's path and stamp, so no picture is read to notice a
// change.
std::string VersionOf(const DataFileCache::Version& data, const std::vector<std::string>& files) {
  std::string inputs(data.digest.View());
  // Fields go in one by one: a whole struct could bring in padding bytes that differ between equal
  // stamps.
  const auto add = [&inputs](const auto& value) {
    inputs.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  for (const std::string& file : files) {
    const files::FileStamp stamp = files::FileStamp::OfPath(file);
    inputs += file + '\0';
    add(stamp.exists);
    add(stamp.device);
    add(stamp.inode);
    add(stamp.size);
    add(stamp.modified.tv_sec);
    add(stamp.modified.tv_nsec);
    add(stamp.changed.tv_sec);
    add(stamp.changed.tv_nsec);
  }
  return files::ContentDigest::Of(inputs).Hex();
}

std::shared_ptr<Reply> Tagged(std::string_view type, std::string body, const std::string& etag) {
  auto reply = std::make_shared<Reply>();
  reply->contentType = type;
  reply->head.assign(body.begin(), body.end());
  reply->etag = "\"" + etag + "\"";
  return reply;
}

}  // namespace

KeeperSheet::KeeperSheet(ClubFiles& files, std::string dataAddress)
    : files_(files), dataAddress_(std::move(dataAddress)) {}

std::shared_ptr<const KeeperSheet::Made> KeeperSheet::Kept() {
  const std::lock_guard lock(mutex_);
  return made_;
}

std::shared_ptr<const KeeperSheet::Made> KeeperSheet::Current() {
  // Callers that waited here find the pair just made and return it, if nothing changed since.
  const std::lock_guard making(making_);
  const DataFileCache::Version data = files_.data.Current();
  std::shared_ptr<const Made> kept = Kept();
  if (kept && VersionOf(data, kept->watched) == kept->version) return kept;

  const composition::CheckReport report = composition::CheckDataFile(*data.file, files_.root);
  auto made = std::make_shared<Made>();
  for (const std::string& picture : report.pictures) {
    made->watched.push_back(composition::PictureFile(files_.root, picture));
  }
  // Read before the sheet is made: a file saved meanwhile makes the next version.
  made->version = VersionOf(data, made->watched);
  composition::SheetOptions options;
  options.dataPath = files_.data.Path();
  options.follow = {dataAddress_, made->version};
  std::string json = composition::ContactSheetData(*data.file, files_.root, report, options);
  std::string html = composition::ContactSheetPage(json, options);
  // The prefix keeps the two ETags apart: version ab12 gives "page-ab12" here and "ab12" for the
  // JSON.
  auto page = Tagged("text/html; charset=utf-8", std::move(html), "page-" + made->version);
  page->headers.emplace_back(
      "Content-Security-Policy",
      SheetPolicy({reinterpret_cast<const char*>(page->head.data()), page->head.size()}));
  made->page = std::move(page);
  made->data = Tagged("application/json", std::move(json), made->version);
  const std::lock_guard lock(mutex_);
  // Replies already handed out share ownership of their sheet and outlive this swap.
  made_ = made;
  return made;
}

Answer KeeperSheet::Answered(bool page) {
  const std::shared_ptr<const Made> kept = Kept();
  if (kept && VersionOf(files_.data.Current(), kept->watched) == kept->version) {
    return page ? kept->page : kept->data;
  }
  // The work holds a bare this, so the KeeperSheet must outlive it.
  return Answer::Later([this, page] {
    const std::shared_ptr<const Made> made = Current();
    return Answer(page ? made->page : made->data);
  });
}

Answer KeeperSheet::Page() {
  return Answered(true);
}

Answer KeeperSheet::Data() {
  return Answered(false);
}

}  // namespace orvane::serve
