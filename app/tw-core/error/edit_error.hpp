#pragma once
// The error of the editing libraries (text, packs, scripts, chunks, models,
// audio, tables, houses): an open set of UPPER_SNAKE codes, each with one
// sentence built where the fault is found. The command edge keeps both as
// they are.

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "tw-core/error/core_error.hpp"

namespace tw::core {

struct EditError {
  std::string code;
  std::string message;

  EditError() = default;
  EditError(std::string code_, std::string message_)
      : code(std::move(code_)), message(std::move(message_)) {}

  // A disc or store failure met while editing keeps its own code and sentence.
  static EditError from(const CoreError& e) { return {std::string(e.code()), e.message()}; }

  // The same error with "{prefix}: " before its sentence (a multi-file edit
  // says which file failed), code unchanged.
  EditError prefixed(std::string_view prefix) const {
    return {code, fmt::format("{}: {}", prefix, message)};
  }

  friend bool operator==(const EditError&, const EditError&) = default;
};

template <class T>
using EditResult = std::expected<T, EditError>;

// Shorthand for the failing branch: `return edit_error("NPC_BAD_HEADER", "…{}", x);`
template <class... Args>
std::unexpected<EditError> edit_error(std::string code, fmt::format_string<Args...> text, Args&&... args) {
  return std::unexpected(EditError{std::move(code), fmt::format(text, std::forward<Args>(args)...)});
}

inline CommandError to_command_error(EditError e) {
  return CommandError{std::move(e.code), std::move(e.message)};
}

// An edit's value, or its error as a command's.
template <class T>
std::expected<T, CommandError> to_command_result(EditResult<T> r) {
  if (!r) return std::unexpected(to_command_error(std::move(r.error())));
  return std::move(*r);
}

}  // namespace tw::core
