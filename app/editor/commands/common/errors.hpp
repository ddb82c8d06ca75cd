#pragma once
// Errors more than one command answers with the same code and sentence.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// A command that reads the disc, asked while none is open.
inline const core::CommandError kNoDisc{"NO_DISC", "No disc is open."};

// A call to the emulator program that failed, in the host client's words.
inline core::CommandError inproc_failed(std::string text) { return core::CommandError{"INPROC_FAILED", std::move(text)}; }

// A user's file read whole, or IO "{path}: {reason}" when the read failed.
template <class T>
core::CommandResult<T> io_read_error(std::expected<T, std::error_code> read, std::string_view path) {
  if (!read) return std::unexpected(core::CommandError{"IO", fmt::format("{}: {}", path, read.error().message())});
  return std::move(*read);
}

// A bank's room check, or SOUND_RING naming the bank when its sounds and its
// streamed song don't fit together.
template <class T>
core::CommandResult<T> sound_ring_error(std::expected<T, std::string> room, std::string_view bank) {
  if (!room) {
    return std::unexpected(core::CommandError{
        "SOUND_RING", fmt::format("{} (the sounds in {} share its room with its streamed song)", room.error(), bank)});
  }
  return std::move(*room);
}

// A user's file written whole, or IO "could not write {path}: {reason}".
inline core::CommandResult<void> io_write_error(const std::expected<void, std::error_code>& written,
                                                std::string_view path) {
  if (!written) return std::unexpected(core::to_command_error(core::CoreError::io_write(path, written.error())));
  return {};
}

}  // namespace tw::editor::commands
