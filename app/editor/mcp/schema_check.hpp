#pragma once
// A tool call's arguments against the tool's input schema: the names the
// schema doesn't know and the required ones missing, refused before the body
// runs, and a plain sentence for a value that doesn't fit, which stands in
// for a reader's words when the body refuses its arguments.

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/error.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {

// BAD_ARGUMENTS for the first argument (or member of a nested object, named
// like "lines[0].txt") that an object schema with "additionalProperties"
// false doesn't list, naming the ones it takes; or for the first required
// name missing. None when the names are right, or the arguments are no
// object (an array gives the values in order and is read by the body).
std::optional<core::CommandError> schema_names_refusal(std::string_view tool, const core::json::Value& schema,
                                                       const core::json::Value& arguments);

// "get_enemy's index takes a whole number from 0 to 255, not \"seventeen\"."
// for the first given value whose kind, range or choice the schema doesn't
// allow; none when every value fits.
std::optional<std::string> schema_misfit(std::string_view tool, const core::json::Value& schema,
                                         const core::json::Value& arguments);

// A refusal of the JSON reader, by its path, kind of fault and what it
// wanted, as a sentence naming the argument with what the schema says it
// takes: "get_enemy's index takes a whole number from 2 to 111, not 70000.",
// "emulator_warp needs chunk: a whole number.". A whole number's range is
// the schema's, within what the reader's type holds ("emulator_connect's
// port takes a whole number from 0 to 65535" when the schema gives none).
// None for a fault no argument stands for (a list of the wrong length, a key
// given twice, a fault in the arguments as a whole).
std::optional<std::string> schema_reader_refusal(std::string_view tool, const core::json::Value& schema,
                                                 const core::json::Value& arguments, const core::json::Error& error);

// What a property schema takes, in words: "a whole number from 0 to 49",
// "text or null", "a list of whole numbers", "one of a, b or c".
std::string schema_takes(const core::json::Value& property);

}  // namespace tw::editor::mcp
