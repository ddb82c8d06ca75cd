#pragma once
// Whole files read from a folder someone else made (a project, a base
// package), without following a symbolic link below the folder and without
// trusting the file to be small: a file over the cap is refused before any
// of it is held, and one that is not a regular file (a device, a pipe) is
// never opened.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tw::core::platform {

// `rel` below `root` as read_file_beneath walks it. Errors: the walk's
// (BeneathError), std::errc::file_too_large over `cap` bytes, and
// std::errc::invalid_argument for what is not a regular file.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file_beneath(const std::filesystem::path& root,
                                                                            const std::filesystem::path& rel,
                                                                            std::uint64_t cap);

// A whole file named by the user (any path; a link is followed): only a
// regular file opens (a folder gives std::errc::is_a_directory, anything else
// FileError::not_regular), std::errc::file_too_large over `cap` bytes.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file_capped(const std::filesystem::path& path,
                                                                           std::uint64_t cap);

}  // namespace tw::core::platform
