#include "tw-core/platform/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace tw::core::platform {

std::expected<FileLock, std::error_code> FileLock::try_lock(const std::filesystem::path& folder,
                                                           std::string_view name) {
  const std::filesystem::path path = folder / std::string(name);
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  // flock belongs to the open file description, so a second open of the same
  // file in this process is refused like another process.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno == EWOULDBLOCK ? EAGAIN : errno;
    ::close(fd);
    return std::unexpected(std::error_code(error, std::system_category()));
  }
  return FileLock(fd);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  // Closing the last descriptor of the open file lets the lock go.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tw::core::platform
