/*
 * Reads a whole file into memory, but only when its size is within the caller's cap. The two entry
 * points open the file differently, one below a root folder and one by any path, then pass it to
 * the same helper. The helper asks for the size before it allocates, and every failure comes back
 * as an error code.
 */
#include "tw-core/platform/capped_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::platform {

namespace {

// The whole of an open file, refused past `cap` before any of it is held.
std::expected<std::vector<std::uint8_t>, std::error_code> read_open_file_capped(const RandomAccessFile& file,
                                                                                std::uint64_t cap) {
  auto size = file.size();
  if (!size) return std::unexpected(size.error());
  // A size equal to the cap passes: 8 bytes are read with a cap of 8 and refused with a cap of 7.
  if (*size > cap) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (auto r = file.read_at(0, bytes); !r) {
    // The file ended before the size reported above was filled, as when it shrinks in between; the
    // caller gets io_error, not a shortened result.
    if (r.error().end_of_file) return std::unexpected(std::make_error_code(std::errc::io_error));
    return std::unexpected(r.error().error);
  }
  return bytes;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::error_code> read_file_beneath(const std::filesystem::path& root,
                                                                            const std::filesystem::path& rel,
                                                                            std::uint64_t cap) {
  // A pipe or a device would block the open or never end: only a regular
  // file (a link is refused by the walk) is opened.
  auto entry = entry_beneath(root, rel);
  if (!entry) return std::unexpected(entry.error());
  switch (entry->kind) {
    case EntryKind::none: return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    case EntryKind::symbolic_link: return std::unexpected(make_error_code(BeneathError::symbolic_link));
    case EntryKind::folder: return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    case EntryKind::other: return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    case EntryKind::file: break;
  }
  auto file = FileBeneath::open(root, rel);
  if (!file) return std::unexpected(file.error());
  return read_open_file_capped(*file, cap);
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file_capped(const std::filesystem::path& path,
                                                                           std::uint64_t cap) {
  // No look at the entry's kind comes first, so the open alone decides what is refused.
  auto file = RandomAccessFile::open(path);
  if (!file) return std::unexpected(file.error());
  return read_open_file_capped(*file, cap);
}

}  // namespace tw::core::platform
