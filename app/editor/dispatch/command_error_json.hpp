#pragma once
// The JSON form of a CommandError: {"code": ..., "message": ...}, code first,
// nothing else. Include this header to hold a CommandError inside a result
// record; it is the one JSON declaration of the type.

#include <string>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::dispatch {

// The compact JSON object of the error, for a rejection.
std::string command_error_json(const core::CommandError& error);

}  // namespace tw::editor::dispatch

template <>
struct tw::core::json::Codec<tw::core::CommandError> {
  static bool read(Reader& r, CommandError& out);
  static void write(Writer& w, const CommandError& v);
  static Value to_value(const CommandError& v);
};
