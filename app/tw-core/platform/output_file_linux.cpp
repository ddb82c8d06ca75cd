/*
 * Keeps a descriptor together with `end_`, the number of bytes appended so far. Appends and reads
 * both pass their position to the system, so reading back doesn't move the place of the next
 * append. The object owns the descriptor: a move leaves -1 behind, which the destructor skips.
 */
#include "tw-core/platform/output_file.hpp"

#include "tw-core/platform/posix_io.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace tw::core::platform {

namespace {

using posix::last_error;

bool past_off_t(std::uint64_t offset) { return offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()); }

}  // namespace

std::expected<OutputFile, std::error_code> OutputFile::create(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(last_error());
  // `end_` starts at 0, which holds because O_TRUNC emptied the file.
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(other.fd_), end_(other.end_) { other.fd_ = -1; }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    // The file held until now is closed first, or its descriptor would leak.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    end_ = other.end_;
    other.fd_ = -1;
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> OutputFile::append(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (past_off_t(end_)) return std::unexpected(std::make_error_code(std::errc::file_too_large));
    // At most kMaxIo bytes go into one call, so a large span takes several turns.
    const std::size_t want = std::min(bytes.size() - done, posix::kMaxIo);
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, want, static_cast<off_t>(end_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    // A write may take fewer bytes than asked. Both counters advance by what was taken, so after a
    // later failure `end_` still covers the bytes already written.
    done += static_cast<std::size_t>(n);
    end_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<void, ReadFailure> OutputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  return posix::read_full_at(fd_, offset, out);
}

void OutputFile::start_writeback(std::uint64_t offset, std::uint64_t length) {
  // A larger value would not fit the signed off_t of the call below.
  if (past_off_t(offset) || past_off_t(length)) return;
  (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::error_code> OutputFile::sync() {
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return std::unexpected(last_error());
  }
  return {};
}

}  // namespace tw::core::platform
