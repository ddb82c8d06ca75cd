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

namespace tw::core::platform {

// Why a positional read stopped short.
struct ReadFailure {
  bool end_of_file = false;  // the file ended before the buffer was full
  std::error_code error;     // set when end_of_file is false
};

// A file opened for reading by position. Reads carry no shared file offset,
// so one open file serves any number of threads at once.
class RandomAccessFile {
 public:
  static std::expected<RandomAccessFile, std::error_code> open(const std::filesystem::path& path);

  RandomAccessFile(RandomAccessFile&& other) noexcept;
  RandomAccessFile& operator=(RandomAccessFile&& other) noexcept;
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;
  ~RandomAccessFile();

  std::expected<std::uint64_t, std::error_code> size() const;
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
// disk and closes the file.
std::expected<void, std::error_code> write_file_durable(const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes);

// Renames `from` to `to`, replacing a file already at `to`.
std::expected<void, std::error_code> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

std::uint32_t process_id();

}  // namespace tw::core::platform
