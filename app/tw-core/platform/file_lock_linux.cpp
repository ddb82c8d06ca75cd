#include "tw-core/platform/file_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "tw-core/platform/file.hpp"

namespace tw::core::platform {

std::expected<FileLock, std::error_code> FileLock::try_lock(const std::filesystem::path& folder,
                                                           std::string_view name) {
  const std::filesystem::path path = folder / std::string(name);
  // Something other than a file there (a pipe, a device) is refused before
  // it is opened: opening it could wait for a writer or wake a device.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    return std::unexpected(make_error_code(FileError::not_regular));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  // Whatever was swapped in after the look above is refused all the same;
  // the open itself never waited.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::error_code error =
        S_ISREG(st.st_mode) ? std::error_code(errno, std::system_category()) : make_error_code(FileError::not_regular);
    ::close(fd);
    return std::unexpected(error);
  }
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
