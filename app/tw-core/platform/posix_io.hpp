#pragma once
// POSIX I/O shared by this module's Linux files; not part of its interface.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>

#include "tw-core/platform/file.hpp"

namespace tw::core::platform::posix {

// Reads and writes are split so one call never asks for more than ssize_t holds.
inline constexpr std::size_t kMaxIo = std::size_t{1} << 30;

// errno as an error code.
inline std::error_code last_error() { return {errno, std::system_category()}; }

// Fills `out` from `fd` at `offset` without moving the file offset, retrying
// interrupted calls. A read that returns nothing, or an offset past what off_t
// holds, is the end of the file.
std::expected<void, ReadFailure> read_full_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out);

// Writes all of `bytes` at the file offset, continuing short writes and
// retrying interrupted ones.
std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes);

// write_all, then flushes the file to the disk; closes `fd` in any case.
std::expected<void, std::error_code> write_durably_and_close(int fd, std::span<const std::uint8_t> bytes);

}  // namespace tw::core::platform::posix
