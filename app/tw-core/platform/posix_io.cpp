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
    if (offset + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return std::unexpected(ReadFailure{true, {}});
    }
    const std::size_t want = std::min(out.size() - done, kMaxIo);
    const ssize_t n = ::pread(fd, out.data() + done, want, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure{false, {errno, std::system_category()}});
    }
    if (n == 0) return std::unexpected(ReadFailure{true, {}});
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tw::core::platform::posix
