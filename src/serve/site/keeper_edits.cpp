/*
 * Turns what the keeper moved on the sheet into a changed data file. Planned does the thinking for
 * both Preview and Apply: it reads the request, holds it against the file on disk, and works out
 * the new bytes and their problems in memory. Preview stops there, while Apply replaces the file
 * and keeps the bytes before and after it for Undo. Apply and Undo take the same mutex, since both
 * write the file and the kept bytes. The work runs in closures that hold this object by pointer,
 * so it must outlive the answers it gives.
 */
#include "serve/site/keeper_edits.hpp"

#include <cstdio>
#include <variant>

#include "check/data_check.hpp"
#include "datafile/data_file_edit.hpp"
#include "datafile/ini_file.hpp"
#include "files/content_digest.hpp"
#include "files/posix_file.hpp"
#include "files/replace_file.hpp"
#include "serve/site/club_files.hpp"
#include "serve/site/keeper_request.hpp"
#include "serve/site/keeper_sheet.hpp"
#include "text/json_writer.hpp"

namespace orvane::serve {

namespace {

using text::JsonWriter;

// no-store matters because each answer tells the state of a file that may change at any moment; a
// cached one could show lines or refusals that no longer hold.
std::shared_ptr<const Reply> Json(int status, const std::string& json) {
  auto reply = std::make_shared<Reply>(TextReply(status, "application/json", json + "\n"));
  reply->headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

std::shared_ptr<const Reply> Refused(int status, std::string_view why) {
  JsonWriter json;
  json.Object().Key("refused").String(why).End();
  return Json(status, json.Text());
}

// "data/club.ini" gives "data" and a bare "club.ini" gives ".". For "/club.ini" the slash is at 0,
// so the comparison adds one to the length and the root "/" is kept instead of an empty string.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + (slash == 0));
}

// Callers compare the optional itself with the bytes they expect, so a file that cannot be read
// counts as one that changed.
std::optional<std::string> BytesOf(const std::string& path) {
  std::optional<files::FileContents> read =
      files::ReadRegularFile(path, datafile::IniFile::kMaxFileSize);
  if (!read) return std::nullopt;
  return std::move(read->bytes);
}

// Works on bytes rather than on a path, so that a new text can be judged before it is written.
std::size_t Problems(const std::string& bytes, const std::string& root) {
  return check::CheckDataFile(datafile::IniFile::FromBytes(bytes), root).problems.size();
}

// What an apply would write: the file as the sheet was drawn from it, and as it would be.
struct Plan {
  // Serves three ends: the edit starts from it, the replacement is given it as the content
  // expected on disk, and an undo puts it back.
  std::string before;
  datafile::DataFileEdit edit;
  std::size_t problemsBefore = 0, problemsAfter = 0;
};

// The sheet's version is of the data file and of the pictures it looked for.
const char kRedraw[] =
    ", or a picture it names, changed on disk since the sheet was drawn: nothing was written. The "
    "sheet draws itself anew from the files as they are now; move the boxes again there.";

// Gives either a plan or the finished refusal, and writes nothing itself. A request that cannot be
// read or edited in is a 400; one at odds with the files as they stand is a 409. Apply must call
// it with the lock held, so that no other apply or undo comes between the plan and the write.
std::variant<Plan, std::shared_ptr<const Reply>> Planned(std::string_view body, ClubFiles& files,
                                                         KeeperSheet& sheet) {
  std::variant<KeeperRequest, std::string> read = ReadKeeperRequest(body);
  if (const auto* why = std::get_if<std::string>(&read)) return Refused(400, *why);
  const KeeperRequest& request = std::get<KeeperRequest>(read);
  const std::string& path = files.data.Path();
  const std::optional<datafile::DataFileVersion> shown = sheet.Shown(request.version);
  std::optional<std::string> bytes = BytesOf(path);
  // Refused when the sheet does not know the version, when the file cannot be read, or when its
  // digest is not that of the version shown. The edit below uses these same bytes, so line numbers
  // and old values are those the keeper saw.
  if (!shown || !bytes || files::ContentDigest::Of(*bytes) != shown->digest) {
    return Refused(409, path + kRedraw);
  }
  std::variant<datafile::DataFileEdit, std::string> edited =
      datafile::EditDataFile(*bytes, request.changes);
  if (const auto* why = std::get_if<std::string>(&edited)) {
    return Refused(400, "Not written: " + *why);
  }
  // The bytes are moved only here, after the digest and the edit have read them.
  Plan plan{std::move(*bytes), std::get<datafile::DataFileEdit>(std::move(edited))};
  // With no line to change there is nothing to weigh: both counts stay 0 without a check, and
  // Apply answers without writing.
  if (plan.edit.lines.empty()) return plan;
  // The keeper's file as the program reads it: a write may not make it read worse.
  plan.problemsBefore = Problems(plan.before, files.root);
  plan.problemsAfter = Problems(plan.edit.bytes, files.root);
  // Only the counts are compared, so a file that already has 3 problems can still be edited as
  // long as the result has 3 or fewer; 4 would be refused.
  if (plan.problemsAfter > plan.problemsBefore) {
    return Refused(409, "Not written: the data file would have " +
                            std::to_string(plan.problemsAfter) + " problems where it has " +
                            std::to_string(plan.problemsBefore) +
                            " now (orvane-compose --check tells which).");
  }
  return plan;
}

// Adds a member to an object the caller has already opened and will close; the End here closes
// only the array.
void WriteLines(JsonWriter& json, const std::vector<datafile::ChangedLine>& lines) {
  json.Key("lines").Array();
  for (const datafile::ChangedLine& line : lines) {
    json.Object()
        .Key("oldLine")
        .Number(static_cast<std::int64_t>(line.oldLine))
        .Key("newLine")
        .Number(static_cast<std::int64_t>(line.newLine))
        .Key("before")
        .String(line.before)
        .Key("after")
        .String(line.after)
        .Key("note")
        .String(line.note)
        .Key("section")
        .String(line.section)
        .End();
  }
  json.End();
}

std::string Described(const std::vector<datafile::ChangedLine>& lines) {
  std::string text;
  for (const datafile::ChangedLine& line : lines) {
    if (!text.empty()) text += ", ";
    text += line.oldLine ? "line " + std::to_string(line.oldLine) + " " + line.after
                         : "added " + line.after;
  }
  return text;
}

// "problems" is a pair in fixed order, before and then after. Preview and Apply share this form
// and differ in "written", which is also false for an apply that changes no line.
std::string Answered(const std::string& path, const Plan& plan, bool written) {
  JsonWriter json;
  json.Object().Key("path").String(path).Key("written").Bool(written);
  WriteLines(json, plan.edit.lines);
  json.Key("problems")
      .Array()
      .Number(static_cast<std::int64_t>(plan.problemsBefore))
      .Number(static_cast<std::int64_t>(plan.problemsAfter))
      .End();
  return json.End().Take();
}

// A refusal's reason as the start of a sentence that says itself what was not done.
std::string WithoutNothingWritten(std::string reason) {
  constexpr std::string_view kSaid = ": nothing was written";
  // "disk full: nothing was written" becomes "disk full", so the sentence built around it does not
  // say the same thing twice. A reason with another ending stays whole.
  if (reason.ends_with(kSaid)) reason.resize(reason.size() - kSaid.size());
  return reason;
}

// Why a write was refused, with what to do instead.
std::string NotWritten(const std::string& path, std::string_view expected,
                       const files::ReplaceRefusal& refusal) {
  // The file is read again after the failure to tell two cases apart: if it no longer holds the
  // expected bytes, someone saved meanwhile and the sheet must be redrawn; if it does, the
  // refusal's own reason is given.
  if (BytesOf(path) != std::optional<std::string>(expected)) return path + kRedraw;
  return "Not written: " + WithoutNothingWritten(refusal.reason) +
         ". Copy the moved lines into the data file by hand (Copy all moved lines), or start "
         "orvane-serve --keeper --keeper-writes as a user who may write " +
         FolderOf(path) + ".";
}

}  // namespace

KeeperEdits::KeeperEdits(ClubFiles& files, KeeperSheet& sheet) : files_(files), sheet_(sheet) {}

// The body is copied into the closure because a view need not outlast this call. No lock is taken,
// as a preview changes neither the file nor the members that an undo relies on.
Answer KeeperEdits::Preview(std::string_view body) {
  return Answer::Later([this, body = std::string(body)]() -> Answer {
    std::variant<Plan, std::shared_ptr<const Reply>> plan = Planned(body, files_, sheet_);
    if (auto* refused = std::get_if<std::shared_ptr<const Reply>>(&plan)) return *refused;
    return Json(200, Answered(files_.data.Path(), std::get<Plan>(plan), false));
  });
}

Answer KeeperEdits::Apply(std::string_view body) {
  return Answer::Later([this, body = std::string(body)]() -> Answer {
    // Taken before planning, not just before writing: otherwise two applies could plan from the
    // same bytes, and the second would start from a text the first had already replaced.
    const std::lock_guard lock(writing_);
    std::variant<Plan, std::shared_ptr<const Reply>> planned = Planned(body, files_, sheet_);
    if (auto* refused = std::get_if<std::shared_ptr<const Reply>>(&planned)) return *refused;
    Plan& plan = std::get<Plan>(planned);
    const std::string& path = files_.data.Path();
    if (plan.edit.lines.empty()) return Json(200, Answered(path, plan, false));
    // A value here is a refusal. The members for the undo are set only further down, so a refused
    // apply leaves the previous one undoable.
    if (const auto refusal = files::ReplaceFile(path, plan.edit.bytes, plan.before)) {
      return Refused(409, NotWritten(path, plan.before, *refusal));
    }
    // A copy beside it where the folder allows, for an undo after the server has stopped.
    if (files::PosixFile copy = files::PosixFile::CreateForWriting(path + "~"); copy.IsOpen()) {
      // Undo puts back before_, not this copy, so an apply whose copy could not be opened can
      // still be undone.
      copy.WriteAll(plan.before.data(), plan.before.size());
    }
    applied_ = Described(plan.edit.lines);
    std::fprintf(stderr, "orvane-serve: wrote %s: %s\n", path.c_str(), applied_.c_str());
    // Moved only now, since the replacement and the copy both needed these bytes; the answer below
    // reads just the lines and the counts.
    before_ = std::move(plan.before);
    after_ = plan.edit.bytes;
    return Json(200, Answered(path, plan, true));
  });
}

Answer KeeperEdits::Undo() {
  return Answer::Later([this]() -> Answer {
    const std::lock_guard lock(writing_);
    const std::string& path = files_.data.Path();
    // Empty before the first apply and again after an undo, so only the last apply can be undone,
    // and only once.
    if (!before_) return Refused(409, "There is no apply to undo since the server started.");
    // after_ is set whenever before_ is, so an unreadable file compares unequal here and is
    // refused as well.
    if (BytesOf(path) != after_) {
      return Refused(409, path + " changed on disk since the last apply: not undone.");
    }
    if (const auto refusal = files::ReplaceFile(path, *before_, *after_)) {
      return Refused(409, "Not undone: " + WithoutNothingWritten(refusal->reason) + ".");
    }
    std::fprintf(stderr, "orvane-serve: undid the last write of %s: %s\n", path.c_str(),
                 applied_.c_str());
    // Cleared only once the file is back; after a refusal above both stay, and the undo can be
    // tried again.
    before_.reset();
    after_.reset();
    JsonWriter json;
    json.Object().Key("path").String(path).Key("undone").Bool(true).End();
    return Json(200, json.Text());
  });
}

}  // namespace orvane::serve
