#pragma once
// The operating-system file calls the game library needs, and nothing else.
// This is the only place in tw-core that includes OS headers; a port adds an
// implementation of these few functions.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <type_traits>

#include "tw-core/platform/file_identity.hpp"

namespace tw::core::platform {

// Why a positional read stopped short.
struct ReadFailure {
  bool end_of_file = false;  // the file ended before the buffer was full
  std::error_code error;     // set when end_of_file is false
};

// Why a file was refused before any of it was read.
enum class FileError {
  not_regular = 1,  // a pipe, a device or a socket: "not a regular file"
};

const std::error_category& file_category();
std::error_code make_error_code(FileError e);

}  // namespace tw::core::platform

template <>
struct std::is_error_code_enum<tw::core::platform::FileError> : std::true_type {};

namespace tw::core::platform {

// A file opened for reading by position. Reads carry no shared file offset,
// so one open file serves any number of threads at once.
class RandomAccessFile {
 public:
  // Only a regular file opens: a folder gives std::errc::is_a_directory and
  // anything else FileError::not_regular, without waiting for a pipe's writer.
  static std::expected<RandomAccessFile, std::error_code> open(const std::filesystem::path& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  ~RandomAccessFile();

  std::expected<std::uint64_t, std::error_code> size() const;
  // Size and modification time of the open file.
  std::expected<FileStamp, std::error_code> stamp() const;
  // Fills `out` from `offset`, retrying interrupted reads. An empty buffer succeeds at once.
  std::expected<void, ReadFailure> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;

 protected:
  // Owns `fd`, an open descriptor (for files opened another way).
  explicit RandomAccessFile(int fd) : fd_(fd) {}
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// Creates or truncates `path`, writes all of `bytes`, flushes them to the
// disk and closes the file. When a write or the flush fails the file is
// removed, so a full disk keeps no partial file. The file is held under an
// exclusive advisory lock from its creation until it is closed, so a file
// left by a writer that was stopped can be told from one being written.
std::expected<void, std::error_code> write_file_durable(const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes);

// Removes `path` when it is a regular file (not a link) that no writer of
// write_file_durable holds any more: the temporary file of a write that was
// killed. Answers whether it was removed; a file being written, anything
// else at the path or a failure leaves it as it is.
bool remove_abandoned_file(const std::filesystem::path& path);

// Flushes the folder's own entries (names made, renamed or removed in it) to
// the disk, so a rename or a new file survives a power cut once this returns.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

// Renames `from` to `to`, replacing a file already at `to`. The folders of
// both names are flushed before it returns.
std::expected<void, std::error_code> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` (a file or a folder) to `to`, which must not exist yet:
// std::errc::file_exists when something is already there. Flushed as rename_over.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

std::uint32_t process_id();

}  // namespace tw::core::platform
