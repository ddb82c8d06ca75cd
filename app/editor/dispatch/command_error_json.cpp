/*
 * Turns a CommandError into JSON and back. Reading goes through a record with the same two string
 * fields, while the writer and the value builder name the keys themselves, so a renamed or added
 * field has to change in all three places.
 */
#include "editor/dispatch/command_error_json.hpp"

namespace tw::editor::dispatch {

namespace {

// The field list the reader goes through; writing keeps the same order.
struct ErrorRecord {
  std::string code;
  std::string message;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ErrorRecord>("CommandError", field("code", &ErrorRecord::code),
                               field("message", &ErrorRecord::message));
  }
};

}  // namespace

std::string command_error_json(const core::CommandError& error) { return core::json::to_text(error); }

}  // namespace tw::editor::dispatch

namespace tw::core::json {

bool Codec<CommandError>::read(Reader& r, CommandError& out) {
  editor::dispatch::ErrorRecord rec;
  // The error is assigned only after the whole record has read, so a failed read leaves out as it
  // was.
  if (!json::read(r, rec)) return false;
  out = CommandError{std::move(rec.code), std::move(rec.message)};
  return true;
}

void Codec<CommandError>::write(Writer& w, const CommandError& v) {
  w.begin_object();
  w.key("code");
  w.string(v.code);
  w.key("message");
  w.string(v.message);
  w.end_object();
}

Value Codec<CommandError>::to_value(const CommandError& v) {
  Object members;
  members.insert_or_assign("code", Value(v.code));
  members.insert_or_assign("message", Value(v.message));
  return Value(std::move(members));
}

}  // namespace tw::core::json
