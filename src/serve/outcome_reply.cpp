/*
 * Turns a command's ending without a picture into a JSON reply with status 422. OutcomeReply
 * chooses the kind by the ending, and FailureReply serves when there is only a message. Both build
 * the reply through MessageReply, so the shape of the JSON is decided in one place: kind and
 * message are there each time, the other keys only when they have something to tell.
 */
#include "serve/outcome_reply.hpp"

#include "composition/failure_text.hpp"
#include "text/json_writer.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// The name of the form's field a message is about, or nothing for the data file and its pictures.
const char* FieldName(composition::Field field) {
  switch (field) {
    case composition::Field::IdLine:
      return "id";
    case composition::Field::Uniform:
      return "uniform";
    case composition::Field::MedalList:
      return "medals";
    case composition::Field::None:
      break;
  }
  return nullptr;
}

// These names go out in the JSON, so renaming one changes what clients receive. None has no name:
// the null makes MessageReply leave the key out.
const char* FailureKindName(composition::FailureKind kind) {
  switch (kind) {
    case composition::FailureKind::Conversion:
      return "conversion";
    case composition::FailureKind::File:
      return "file";
    case composition::FailureKind::Picture:
      return "picture";
    case composition::FailureKind::NotJpeg:
      return "notJpeg";
    case composition::FailureKind::TooLarge:
      return "tooLarge";
    case composition::FailureKind::Overloaded:
      return "overloaded";
    case composition::FailureKind::OutOfMemory:
      return "outOfMemory";
    case composition::FailureKind::Other:
      return "other";
    case composition::FailureKind::None:
      break;
  }
  return nullptr;
}

// The pointers may be null, and then their keys are left out. Kind and text are needed.
std::shared_ptr<const Reply> MessageReply(const char* kind, const std::string& text,
                                          const char* field = nullptr,
                                          const composition::Outcome* failure = nullptr) {
  JsonWriter json;
  json.Object().Key("kind").String(kind).Key("message").String(text);
  if (field) json.Key("field").String(field);
  // Null both without an outcome and for a failure of kind None, so one test covers the two.
  if (const char* name = failure ? FailureKindName(failure->failureKind) : nullptr) {
    json.Key("failureKind").String(name);
  }
  if (failure && !failure->failedPicture.empty()) {
    json.Key("picture").String(failure->failedPicture);
  }
  return std::make_shared<const Reply>(
      TextReply(422, "application/json", json.End().Text() + "\n"));
}

}  // namespace

std::shared_ptr<const Reply> OutcomeReply(const composition::Outcome& outcome) {
  const char* field = FieldName(outcome.field);
  switch (outcome.ending) {
    case composition::Ending::ErrorDialog:
      return MessageReply("error", outcome.message, field);
    case composition::Ending::PlainMessage:
      return MessageReply("message", outcome.message, field);
    // A picture would be answered as a failure too, so this function is for outcomes that have
    // none to send.
    case composition::Ending::Picture:
    case composition::Ending::Failure:
      break;
  }
  // Only this ending passes its message through FailureText and hands over the outcome, from which
  // the failure's kind and picture are read.
  return MessageReply("failure", composition::FailureText(outcome.message), field, &outcome);
}

std::shared_ptr<const Reply> FailureReply(const std::string& message) {
  return MessageReply("failure", composition::FailureText(message));
}

}  // namespace orvane::serve
