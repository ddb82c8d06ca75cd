#include "tw-core/platform/file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tw-core/platform/posix_io.hpp"

namespace tw::core::platform {

namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::expected<RandomAccessFile, std::error_code> RandomAccessFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  return RandomAccessFile(fd);
}

RandomAccessFile::RandomAccessFile(RandomAccessFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

RandomAccessFile& RandomAccessFile::operator=(RandomAccessFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::uint64_t, std::error_code> RandomAccessFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
  return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, ReadFailure> RandomAccessFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return posix::read_full_at(fd_, offset, out);
}

std::expected<void, std::error_code> write_file_durable(const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  return posix::write_durably_and_close(fd, bytes);
}

std::expected<void, std::error_code> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  return {};
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tw::core::platform
