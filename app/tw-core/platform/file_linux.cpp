#include "tw-core/platform/file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tw-core/platform/posix_io.hpp"

namespace tw::core::platform {

namespace {

using posix::last_error;

std::filesystem::path folder_of(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Flushes the folders a rename changed: one when both names share it.
std::expected<void, std::error_code> sync_after_rename(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  const std::filesystem::path to_folder = folder_of(to);
  if (auto s = sync_folder(to_folder); !s) return s;
  const std::filesystem::path from_folder = folder_of(from);
  if (from_folder != to_folder) return sync_folder(from_folder);
  return {};
}

}  // namespace

std::expected<RandomAccessFile, std::error_code> RandomAccessFile::open(const std::filesystem::path& path) {
  // Opened without waiting (a pipe would block the open until a writer
  // came), then kept only when it is a regular file: a pipe, a device or a
  // socket could block a read or never end.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  RandomAccessFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return std::unexpected(make_error_code(FileError::not_regular));
  // Reads by position of a regular file never wait on the flag; it is
  // cleared all the same so the descriptor behaves as one opened plainly.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return file;
}

const std::error_category& file_category() {
  class Category final : public std::error_category {
   public:
    const char* name() const noexcept override { return "tw.file"; }
    std::string message(int value) const override {
      switch (static_cast<FileError>(value)) {
        case FileError::not_regular: return "not a regular file";
      }
      return "file error";
    }
  };
  static const Category category;
  return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), file_category()}; }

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

std::expected<FileStamp, std::error_code> RandomAccessFile::stamp() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
  return FileStamp{static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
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
  // Held until the close below: remove_abandoned_file leaves it alone. A file
  // system without locks writes all the same.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
  }
  auto written = posix::write_durably_and_close(fd, bytes);
  // A file cut short (a full disk) is of no use and would keep the space.
  if (!written) ::unlink(path.c_str());
  return written;
}

bool remove_abandoned_file(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held {};
  struct stat named {};
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  // Still the file opened (not one put at the name meanwhile), and no writer
  // holds it: unlinked while this lock keeps a late writer out.
  if (locked == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const std::error_code ec = rc != 0 ? last_error() : std::error_code();
  ::close(fd);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
  return sync_after_rename(from, to);
}

std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return sync_after_rename(from, to);
  }
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(last_error());
  // A file system without the flag: look first. Renaming a folder over an
  // existing one fails unless that one is empty, so the gap can't lose a
  // folder's contents.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
  return rename_over(from, to);  // flushes both folders
}

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace tw::core::platform
