#pragma once
// The running program's own file: where it is, replacing it with a new
// build, and starting the new build in place of this process.

#include <expected>
#include <filesystem>
#include <string>

namespace tw::editor::platform {

// The running program's file.
std::expected<std::filesystem::path, std::string> running_executable();

// Puts `part` in place of `target`: made executable, flushed to disk and
// renamed over it, so the target is either the old or the new file.
std::expected<void, std::string> replace_program_file(const std::filesystem::path& part,
                                                      const std::filesystem::path& target);

// Starts `program` in place of this process with this process's arguments.
// Answers only when that failed.
std::string restart_program(const std::filesystem::path& program);

}  // namespace tw::editor::platform
