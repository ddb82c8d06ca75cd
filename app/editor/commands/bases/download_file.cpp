/*
 * Streams one download into a part file and gives it its final name only after its length and hash
 * match what the caller expected. Calls go open, then write for each chunk, then finish once; the
 * hash, the byte count and the buffer carry over between them. After a failed call the object is
 * to be dropped, and its destructor closes what is still open and removes the part.
 */
#include "editor/commands/bases/download_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
using core::CommandError;
using core::CommandResult;

constexpr std::size_t kDownloadWriteBuffer = 1'048'576;

std::string lowered_hex(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

PartFile::PartFile(DownloadFileSpec spec, DownloadFileErrors errors)
    : spec_(std::move(spec)),
      errors_(std::move(errors)),
      part_(spec_.folder / (spec_.name + ".part")),
      final_(spec_.folder / spec_.name) {}

PartFile::~PartFile() {
  if (finished_) return;
  if (fd_ >= 0) ::close(fd_);
  std::error_code ec;
  fs::remove(part_, ec);
}

CommandError PartFile::io_error(const fs::path& path, const std::error_code& ec) const {
  return CommandError{errors_.io_code, fmt::format("{}: {}", path.string(), ec.message())};
}

// Must run straight after the failing call, because it reads errno, which a later call may change.
CommandError PartFile::errno_error(const fs::path& path) const {
  return io_error(path, std::error_code(errno, std::system_category()));
}

CommandResult<void> PartFile::open() {
  std::error_code ec;
  fs::create_directories(spec_.folder, ec);
  if (ec) return std::unexpected(io_error(spec_.folder, ec));
  // A failed removal is ignored here: O_EXCL makes the open below fail if anything still stands at
  // that name.
  fs::remove(part_, ec);
  fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0) return std::unexpected(errno_error(part_));
  buffer_.reserve(kDownloadWriteBuffer);
  return {};
}

CommandResult<void> PartFile::write(std::span<const std::uint8_t> chunk) {
  sha_.update(chunk);
  received_ += chunk.size();
  while (!chunk.empty()) {
    // A chunk may straddle the buffer's end: with 1,048,000 bytes held, a 1,000-byte chunk gives
    // 576, is flushed, then leaves its last 424 in the buffer.
    const std::size_t n = std::min(chunk.size(), kDownloadWriteBuffer - buffer_.size());
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
    chunk = chunk.subspan(n);
    if (buffer_.size() == kDownloadWriteBuffer) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
  }
  return {};
}

CommandResult<void> PartFile::finish() {
  if (auto flushed = flush(); !flushed) return flushed;
  // The member is cleared first, so the destructor can't close the same descriptor again after an
  // error below.
  const int fd = std::exchange(fd_, -1);
  if (::fsync(fd) != 0) {
    // Built before the close, which could overwrite errno.
    const CommandError e = errno_error(part_);
    ::close(fd);
    return std::unexpected(e);
  }
  if (::close(fd) != 0) return std::unexpected(errno_error(part_));
  if (received_ != spec_.size) return std::unexpected(errors_.wrong_size(received_));
  const std::string got = core::digest::to_hex(sha_.finish());
  if (got != lowered_hex(spec_.sha256)) return std::unexpected(errors_.wrong_digest(got));
  std::error_code ec;
  fs::rename(part_, final_, ec);
  if (ec) return std::unexpected(io_error(final_, ec));
  finished_ = true;
  return {};
}

CommandResult<void> PartFile::flush() {
  std::size_t at = 0;
  while (at < buffer_.size()) {
    // The system may take fewer bytes than offered, so the loop goes on from what was taken.
    const ssize_t n = ::write(fd_, buffer_.data() + at, buffer_.size() - at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_error(part_));
    }
    at += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return {};
}

}  // namespace tw::editor::commands
