/*
 * Makes the keeper's page and its JSON as one pair, keeps the pair in made_, and serves it while
 * the data file and the watched pictures still hash to its version. A request first tries the kept
 * pair without taking making_; failing that, a later answer runs Current, which checks again and
 * makes a new pair with making_ held. Where both locks are needed, making_ comes first, and mutex_
 * is not held while a sheet is drawn. Refresh goes through Current too, with the medal list last
 * asked for.
 */
#include "serve/site/keeper_sheet.hpp"

#include <exception>
#include <filesystem>

#include "check/data_check.hpp"
#include "compose/memory_pictures.hpp"
#include "files/content_digest.hpp"
#include "files/file_stamp.hpp"
#include "serve/site/page_policy.hpp"
#include "sheet/contact_sheet.hpp"

namespace orvane::serve {

namespace {

// A picture counts by its file's stamp, not its content, so telling whether a sheet is stale reads
// no picture. Whether the file exists is hashed too: a picture that appears or vanishes changes
// the version.
std::string VersionOf(const datafile::DataFileCache::Version& data,
                      const std::vector<std::string>& files, const std::string& medals) {
  std::string inputs(data.digest.View());
  // The closing zero byte keeps neighbouring texts apart: without it "AB" before "C" would hash
  // the same as "A" before "BC".
  inputs += medals + '\0';
  const auto add = [&inputs](const auto& value) {
    inputs.append(reinterpret_cast<const char*>(&value), sizeof value);
  };
  for (const std::string& file : files) {
    const files::FileStamp stamp = files::FileStamp::OfPath(file);
    inputs += file + '\0';
    // Added field by field: the bytes of a whole struct could include padding, which may differ
    // between equal stamps.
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

std::shared_ptr<Reply> Tagged(std::string_view type, std::string_view body, const std::string& etag,
                              MemoryBudget& budget) {
  auto reply = std::make_shared<Reply>();
  reply->contentType = type;
  reply->head.assign(body.begin(), body.end());
  // HTTP wants the tag in quotes: version ab12 goes out as "ab12" with them.
  reply->etag = "\"" + etag + "\"";
  // Asked about again each time, whatever --max-age says, and kept by no shared cache.
  reply->headers.emplace_back("Cache-Control", "private, no-cache");
  // Held already: counted whether or not the budget has room, so that members' work waits.
  reply->memory = budget.Take(reply->HeldSize());
  return reply;
}

}  // namespace

KeeperSheet::KeeperSheet(ClubFiles& files, MemoryBudget& budget, std::string dataAddress,
                         std::string writeToken)
    : files_(files),
      budget_(budget),
      dataAddress_(std::move(dataAddress)),
      writeToken_(std::move(writeToken)) {}

// Copies the pointer under the lock, so that the caller's sheet stays alive when made_ is reset or
// replaced meanwhile.
std::shared_ptr<const KeeperSheet::Made> KeeperSheet::Kept() {
  const std::lock_guard lock(mutex_);
  return made_;
}

bool KeeperSheet::StillCurrent(const Made& made, const datafile::DataFileCache::Version& data,
                               const std::string& medals) const {
  // The cheap tests come first, as VersionOf asks for the stamp of every watched file.
  return !made.changedWhileMade && made.medals == medals &&
         VersionOf(data, made.watched, medals) == made.version;
}

std::shared_ptr<const KeeperSheet::Made> KeeperSheet::Current(const std::string& medals) {
  // Held until the new sheet is stored, so a request that waited here finds it in the check below
  // instead of making its own.
  const std::lock_guard making(making_);
  const datafile::DataFileCache::Version data = files_.data.Current();
  std::shared_ptr<const Made> kept = Kept();
  if (kept && StillCurrent(*kept, data, medals)) return kept;

  {
    // The sheet kept goes while the new one is made, which may be as large: the requests
    // meanwhile wait for the new one.
    const std::lock_guard lock(mutex_);
    made_.reset();
  }
  // This pointer holds the old sheet as well; resetting made_ alone would not free it.
  kept.reset();
  const check::CheckReport report = check::CheckDataFile(*data.file, files_.root);
  auto made = std::make_shared<Made>();
  for (const std::string& picture : report.pictures) {
    made->watched.push_back(compose::PictureFile(files_.root, picture));
  }
  made->medals = medals;
  // Taken before the sheet is drawn and compared with a second one afterwards, which is how a save
  // in between is noticed.
  made->version = VersionOf(data, made->watched, medals);
  sheet::SheetOptions options;
  options.medals = medals;
  options.dataPath = files_.data.Path();
  options.follow = {dataAddress_, made->version};
  options.memo = &cards_;
  // Each copy of the data goes once the next is made: no more than two at a time.
  auto json =
      Tagged("application/json", sheet::ContactSheetData(*data.file, files_.root, report, options),
             made->version, budget_);
  // The page is built from the bytes the JSON reply already holds, so both show the same data.
  std::string html = sheet::ContactSheetPage(
      {reinterpret_cast<const char*>(json->head.data()), json->head.size()}, options);
  if (!writeToken_.empty()) {
    const std::size_t head = html.find("</head>");
    if (head != std::string::npos) {
      html.insert(head, "<meta name=\"keeper-token\" content=\"" + writeToken_ + "\">\n");
    }
  }
  // The old grant is given up first, or the cards made before and those made now would be counted
  // together.
  cardsMemory_ = {};
  cardsMemory_ = budget_.Take(cards_.Bytes());
  // Page and JSON share a version but not their bytes, so the prefix gives them different tags:
  // "page-ab12" and "ab12".
  auto page = Tagged("text/html; charset=utf-8", html, "page-" + made->version, budget_);
  // Worked out from the finished text, since the policy names the inline scripts and styles by
  // their hashes.
  page->headers.emplace_back("Content-Security-Policy", SheetPolicy(html));
  made->page = std::move(page);
  made->data = std::move(json);
  // A picture saved while the sheet was made may show in it or not: the next request makes it
  // again.
  made->changedWhileMade = VersionOf(data, made->watched, medals) != made->version;
  const std::lock_guard lock(mutex_);
  made_ = made;
  lastAsked_ = medals;
  // Stays when made_ is reset, so Folders can still name the pictures' folders while a new sheet
  // is being made.
  lastWatched_ = made->watched;
  return made;
}

void KeeperSheet::Refresh() {
  std::optional<std::string> medals;
  {
    // Released before Current is called, which locks mutex_ itself; a std::mutex must not be
    // locked twice by one thread.
    const std::lock_guard lock(mutex_);
    medals = lastAsked_;
  }
  if (!medals) return;
  try {
    Current(*medals);
  } catch (const std::exception&) {
    // The page's next request makes it, and answers the fault.
  }
}

std::set<std::string> KeeperSheet::Folders() {
  const auto folderOf = [](const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A bare file name has no parent path and counts as the working folder: "a.jpg" gives ".",
    // "pics/a.jpg" gives "pics".
    return folder.empty() ? std::string(".") : folder.string();
  };
  std::set<std::string> folders{folderOf(files_.data.Path())};
  const std::lock_guard lock(mutex_);
  for (const std::string& picture : lastWatched_) folders.insert(folderOf(picture));
  return folders;
}

Answer KeeperSheet::Answered(bool page, const std::string& medals) {
  const std::shared_ptr<const Made> kept = Kept();
  if (kept && StillCurrent(*kept, files_.data.Current(), medals)) {
    return page ? kept->page : kept->data;
  }
  // The work may run after this call has returned, so it holds its own copy of the medal list;
  // this object must outlive it.
  return Answer::Later([this, page, medals] {
    const std::shared_ptr<const Made> made = Current(medals);
    return Answer(page ? made->page : made->data);
  });
}

std::optional<datafile::DataFileVersion> KeeperSheet::Shown(std::string_view version) {
  const std::shared_ptr<const Made> kept = Kept();
  datafile::DataFileVersion data = files_.data.Current();
  // The sheet's own medal list is passed back to it, so only a change of the files can fail the
  // test.
  if (!kept || kept->version != version || !StillCurrent(*kept, data, kept->medals)) {
    return std::nullopt;
  }
  return data;
}

Answer KeeperSheet::Page(const std::string& medals) {
  return Answered(true, medals);
}

Answer KeeperSheet::Data(const std::string& medals) {
  return Answered(false, medals);
}

}  // namespace orvane::serve
