#pragma once
// What every tool body shares: reading its arguments into its record, its
// reply as a JSON value, the project summary its reply carries under
// `project`, and the percent encoding of route values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::mcp {

namespace json = tw::core::json;

// The tool whose body runs on this thread: run_tool holds one around each
// body, so that the body's reading of its arguments is refused in the words
// of that tool's schema without every body naming its tool.
class ToolCallScope {
 public:
  ToolCallScope(std::string_view tool, const json::Value& schema);
  ~ToolCallScope();
  ToolCallScope(const ToolCallScope&) = delete;
  ToolCallScope& operator=(const ToolCallScope&) = delete;

  std::string_view tool() const { return tool_; }
  const json::Value& schema() const { return schema_; }
  // The innermost scope of this thread, or null.
  static const ToolCallScope* current();

 private:
  std::string_view tool_;
  const json::Value& schema_;
  const ToolCallScope* outer_;
};

// BAD_ARGUMENTS for a reading of the arguments (or, with `within`, of the
// value at that path in them) that failed: inside a ToolCallScope, a sentence
// naming the argument and what the tool's schema says it takes
// (schema_reader_refusal: "get_enemy's index takes a whole number from 2 to
// 111, not 70000."); else, or for a fault no argument stands for, the
// reader's own sentence.
core::CommandError arguments_refusal(const json::Value& arguments, const json::Error& error,
                                     std::string_view within = {});

// The arguments (an object, or an array of the fields in declared order) as
// the record T, or the arguments_refusal of the reader's failure; outside a
// tool's call that is the reader's sentence, unprefixed: "missing field
// `bgm`", "invalid type: string \"3\", expected u8", "invalid value: integer
// `256`, expected u8", "invalid length 1, expected struct A with 2 elements".
// Keys no field names are skipped; an optional field given null is absent.
template <class T>
core::CommandResult<T> read_arguments(const json::Value& arguments) {
  auto record = json::from_value<T>(arguments);
  if (!record) return std::unexpected(arguments_refusal(arguments, record.error()));
  return std::move(*record);
}

// The reply as a JSON value. Writing a value tree cannot fail, so this never
// answers the JSON error.
template <class T>
core::CommandResult<json::Value> tool_result_json(const T& reply) {
  return json::to_value(reply);
}

// Null, or {name, path, changedFiles, snapshots: [{name, created}]}.
json::Value project_summary_json(const std::optional<core::project::ProjectSummary>& summary);

// The byte itself when it is A-Z, a-z, 0-9 or one of !'()*-._~, else %XX
// (upper-case hex).
std::string percent_encode_byte(std::uint8_t byte);
// percent_encode_byte of every byte, joined.
std::string percent_encode(std::string_view text);

}  // namespace tw::editor::mcp
