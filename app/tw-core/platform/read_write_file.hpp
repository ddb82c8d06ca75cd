#pragma once
// An existing file opened for positioned reads and writes (the build rewrites
// sectors of its copied image), and whether a process still runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>

#include "tw-core/platform/file.hpp"

namespace tw::core::platform {

class ReadWriteFile : public RandomAccessFile {
 public:
  // Opens an existing file for reading and writing; never creates one.
  static std::expected<ReadWriteFile, std::error_code> open(const std::filesystem::path& path);

  // Writes all of `bytes` at `offset`, continuing short writes and retrying interrupted ones.
  std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Flushes the file's data to the disk.
  std::expected<void, std::error_code> sync();

 private:
  explicit ReadWriteFile(int fd) : RandomAccessFile(fd) {}
};

// True while a process with this id exists (one we may not signal counts).
bool process_alive(std::uint32_t pid);

}  // namespace tw::core::platform
