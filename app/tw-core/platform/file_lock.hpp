#pragma once
// An advisory lock on a file in a folder, held from a successful try_lock
// until the object is destroyed. Holders exclude each other whether they are
// other processes or other opens in this one; a process that ends loses its
// locks, so a crash never leaves one behind.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace tw::core::platform {

class FileLock {
 public:
  // Opens `name` in `folder` (created empty when missing; a link there is
  // refused, never followed) and takes the exclusive lock without waiting.
  // Only a regular file is a lock: a pipe, a device or a folder of that name
  // is refused (FileError::not_regular) without waiting on it.
  // Another holder: std::errc::resource_unavailable_try_again.
  static std::expected<FileLock, std::error_code> try_lock(const std::filesystem::path& folder, std::string_view name);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tw::core::platform
