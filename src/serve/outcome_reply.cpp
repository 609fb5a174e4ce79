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

std::shared_ptr<const Reply> MessageReply(const char* kind, const std::string& text,
                                          const char* field = nullptr) {
  JsonWriter json;
  json.Object().Key("kind").String(kind).Key("message").String(text);
  if (field) json.Key("field").String(field);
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
    case composition::Ending::Picture:
    case composition::Ending::Failure:
      break;
  }
  return MessageReply("failure", composition::FailureText(outcome.message), field);
}

std::shared_ptr<const Reply> FailureReply(const std::string& message) {
  return MessageReply("failure", composition::FailureText(message));
}

}  // namespace orvane::serve
