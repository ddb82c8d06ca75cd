/*
 * Opens an existing file and repeats pwrite and fsync until they finish or fail for a reason other
 * than an interrupting signal. Writes carry their own offset, so the descriptor's file position
 * plays no part. A separate check asks the kernel about a process id.
 */
#include "tw-core/platform/read_write_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

#include "tw-core/platform/posix_io.hpp"

namespace tw::core::platform {

namespace {

using posix::last_error;

}  // namespace

std::expected<ReadWriteFile, std::error_code> ReadWriteFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  return ReadWriteFile(fd);
}

std::expected<void, std::error_code> ReadWriteFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t want = std::min(bytes.size() - done, posix::kMaxIo);
    ssize_t n = ::pwrite(descriptor(), bytes.data() + done, want, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> ReadWriteFile::sync() {
  int rc;
  do {
    rc = ::fsync(descriptor());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(last_error());
  return {};
}

bool process_alive(std::uint32_t pid) {
  // To kill, 0 means the caller's own process group, not a process.
  if (pid == 0) return false;
  // Signal 0 delivers nothing; the kernel just checks the target. EPERM is answered for a process
  // that exists but may not be signalled.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace tw::core::platform
