/*
 * Loops over pread and write until a whole span is transferred, since one system call may move
 * fewer bytes than asked. Each loop counts finished bytes in `done` and resumes from there, and an
 * empty span succeeds without a system call. The durable write builds on write_all and takes over
 * the descriptor.
 */
#include "tw-core/platform/posix_io.hpp"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace tw::core::platform::posix {

std::expected<void, ReadFailure> read_full_at(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Checked on each pass so that the cast to off_t below cannot overflow into a negative offset.
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return std::unexpected(ReadFailure{true, {}});
    }
    const std::size_t want = std::min(out.size() - done, kMaxIo);
    const ssize_t n = ::pread(fd, out.data() + done, want, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{false, last_error()});
    }
    if (n == 0) return std::unexpected(ReadFailure{true, {}});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t want = std::min(bytes.size() - done, kMaxIo);
    const ssize_t n = ::write(fd, bytes.data() + done, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> write_durably_and_close(int fd, std::span<const std::uint8_t> bytes) {
  // The error code is taken before close runs, because close may overwrite errno.
  auto fail = [fd](std::error_code ec) {
    ::close(fd);
    return std::unexpected(ec);
  };
  if (auto w = write_all(fd, bytes); !w) return fail(w.error());
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(last_error());
  }
  // A close error after a successful fsync still means the data may not be whole.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
  return {};
}

}  // namespace tw::core::platform::posix
