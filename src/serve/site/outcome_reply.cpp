#include "serve/site/outcome_reply.hpp"

#include "compose/failure_text.hpp"
#include "text/json_writer.hpp"

namespace orvane::serve {

using text::JsonWriter;

namespace {

// The name of the form's field a message is about, or nothing for the data file and its pictures.
const char* FieldName(compose::Field field) {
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

std::shared_ptr<const Reply> MessageReply(const char* kind, const std::string& text,
                                          const char* field = nullptr,
                                          const compose::Outcome* failure = nullptr) {
  JsonWriter json;
  json.Object().Key("kind").String(kind).Key("message").String(text);
  if (field) json.Key("field").String(field);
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
  return MessageReply("failure", compose::FailureText(outcome.message), field, &outcome);
}

std::shared_ptr<const Reply> FailureReply(const std::string& message) {
  return MessageReply("failure", compose::FailureText(message));
}

}  // namespace orvane::serve
