#pragma once
// A new file written front to back that can also read back what it already
// holds (a patch applier copies from the output it has produced so far).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "tw-core/platform/file.hpp"

namespace tw::core::platform {

class OutputFile {
 public:
  // Creates `path`, or truncates the file already there, for reading and writing.
  static std::expected<OutputFile, std::error_code> create(const std::filesystem::path& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes all of `bytes` after what the file holds, retrying interrupted writes.
  std::expected<void, std::error_code> append(std::span<const std::uint8_t> bytes);
  // Fills `out` from `offset` (end_of_file when it reaches past what was appended).
  std::expected<void, ReadFailure> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Starts writing `length` bytes at `offset` out to the disk and returns
  // without waiting for them, so a later `sync` has less left to do. A hint:
  // where the system can't, nothing happens.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  // Flushes the written bytes to the disk.
  std::expected<void, std::error_code> sync();
  std::uint64_t size() const { return end_; }

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t end_ = 0;
};

}  // namespace tw::core::platform
