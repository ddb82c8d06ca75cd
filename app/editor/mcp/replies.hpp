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

// The arguments (an object, or an array of the fields in declared order) as
// the record T, or BAD_ARGUMENTS with the reader's sentence, unprefixed:
// "missing field `bgm`", "invalid type: string \"3\", expected u8",
// "invalid value: integer `256`, expected u8", "invalid length 1, expected
// struct A with 2 elements", "invalid type: boolean `true`, expected struct A".
// Keys no field names are skipped; an optional field given null is absent.
template <class T>
core::CommandResult<T> read_arguments(const json::Value& arguments) {
  auto record = json::from_value<T>(arguments);
  if (!record) return std::unexpected(core::CommandError{"BAD_ARGUMENTS", record.error().to_string()});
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
