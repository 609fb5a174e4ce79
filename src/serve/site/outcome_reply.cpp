/*
 * Turns a run that ended without a picture, or a server unable to compose, into a JSON reply.
 * Every reply here gets its body from MessageJson, so the page can read them all alike.
 * MessageReply answers 422 for what a run reported; ServerRefusal takes its status from the caller
 * and forbids caching.
 */
#include "serve/site/outcome_reply.hpp"

#include "compose/failure_text.hpp"
#include "text/json_writer.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// The name of the form's field a message is about, or nothing for the data file and its pictures.
const char* FieldName(compose::Field field) {
  // The names returned are what the page receives as "field"; the null for None makes MessageJson
  // leave the member out.
  switch (field) {
    case compose::Field::IdLine:
      return "id";
    case compose::Field::Uniform:
      return "uniform";
    case compose::Field::MedalList:
      return "medals";
    case compose::Field::None:
      break;
  }
  return nullptr;
}

// These names also reach the page, as "failureKind", so renaming one changes what it receives.
// None gives null, and the member is left out.
const char* FailureKindName(compose::FailureKind kind) {
  switch (kind) {
    case compose::FailureKind::Conversion:
      return "conversion";
    case compose::FailureKind::File:
      return "file";
    case compose::FailureKind::Picture:
      return "picture";
    case compose::FailureKind::NotJpeg:
      return "notJpeg";
    case compose::FailureKind::TooLarge:
      return "tooLarge";
    case compose::FailureKind::Overloaded:
      return "overloaded";
    case compose::FailureKind::OutOfMemory:
      return "outOfMemory";
    case compose::FailureKind::Other:
      return "other";
    case compose::FailureKind::None:
      break;
  }
  return nullptr;
}

// Null pointers and an empty picture leave their members out: kind "error" with field "id" and
// nothing more gives only "kind", "message" and "field".
std::string MessageJson(const char* kind, const std::string& text, const char* field,
                        const char* failureKind, const std::string& picture) {
  JsonWriter json;
  json.Object().Key("kind").String(kind).Key("message").String(text);
  if (field) json.Key("field").String(field);
  if (failureKind) json.Key("failureKind").String(failureKind);
  if (!picture.empty()) json.Key("picture").String(picture);
  return json.End().Text() + "\n";
}

// With `failure` given, its kind and the picture being read are added; without it the reply holds
// the text and perhaps a field.
std::shared_ptr<const Reply> MessageReply(const char* kind, const std::string& text,
                                          const char* field = nullptr,
                                          const compose::Outcome* failure = nullptr) {
  const std::string body =
      MessageJson(kind, text, field, failure ? FailureKindName(failure->failureKind) : nullptr,
                  failure ? failure->failedPicture : std::string());
  return std::make_shared<const Reply>(TextReply(422, "application/json", body));
}

// The kind is always "failure", with no field or picture, since nothing in the form is to blame.
std::shared_ptr<const Reply> ServerRefusal(int status, const std::string& text,
                                           const char* failureKind) {
  auto reply = std::make_shared<Reply>(TextReply(
      status, "application/json", MessageJson("failure", text, nullptr, failureKind, "")));
  reply->headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

}  // namespace

// Dialogs and plain messages keep their text as it is; what is left is worded by FailureText. An
// ending of Picture would come out as a failure too, so callers must not pass one.
std::shared_ptr<const Reply> OutcomeReply(const compose::Outcome& outcome) {
  const char* field = FieldName(outcome.field);
  switch (outcome.ending) {
    case compose::Ending::ErrorDialog:
      return MessageReply("error", outcome.message, field);
    case compose::Ending::PlainMessage:
      return MessageReply("message", outcome.message, field);
    case compose::Ending::Picture:
    case compose::Ending::Failure:
      break;
  }
  // The outcome itself goes along only here, so only failures carry "failureKind" and "picture".
  return MessageReply("failure", compose::FailureText(outcome.message), field, &outcome);
}

// There is only a text here and no outcome, so the reply has neither "failureKind" nor "picture".
std::shared_ptr<const Reply> FailureReply(const std::string& message) {
  return MessageReply("failure", compose::FailureText(message));
}

std::shared_ptr<const Reply> NoDataFileReply(const std::string& reason) {
  // The reason is sent to the client as part of the message.
  return ServerRefusal(503, "The server has no data file to compose from: " + reason, "dataFile");
}

std::shared_ptr<const Reply> BeyondMemoryReply() {
  return ServerRefusal(500, "The uniform is too large for the memory of this server", "tooLarge");
}

}  // namespace orvane::serve
