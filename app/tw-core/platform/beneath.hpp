#pragma once
// Files below a trusted folder, reached without following any symbolic link
// under it. A folder that came from someone else (an archive, a repository)
// may hold links to anywhere; nothing read or written through these calls
// leaves the folder because of one. The folder itself may be reached through
// links. Each component of the relative path is opened from its parent's
// descriptor with O_NOFOLLOW, so a link swapped in after a check is refused
// all the same.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "tw-core/platform/file.hpp"

namespace tw::core::platform {

enum class BeneathError {
  symbolic_link = 1,        // "is a symbolic link"
  through_symbolic_link,    // "passes through a symbolic link"
  outside,                  // an absolute path or "..": "leads outside its folder"
};

const std::error_category& beneath_category();
std::error_code make_error_code(BeneathError e);

}  // namespace tw::core::platform

template <>
struct std::is_error_code_enum<tw::core::platform::BeneathError> : std::true_type {};

namespace tw::core::platform {

enum class EntryKind { none, file, folder, symbolic_link, other };

struct EntryInfo {
  EntryKind kind = EntryKind::none;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// What `rel` itself is (a link is not followed); kind none when it is missing.
std::expected<EntryInfo, std::error_code> entry_beneath(const std::filesystem::path& root,
                                                        const std::filesystem::path& rel);

// A file below the folder, opened for reading by position.
class FileBeneath : public RandomAccessFile {
 public:
  static std::expected<FileBeneath, std::error_code> open(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel);

 private:
  explicit FileBeneath(int fd) : RandomAccessFile(fd) {}
};

// Why a replacement failed, and whether it was writing the temporary file
// (else finding the folder or renaming over the target).
struct ReplaceFailure {
  std::error_code error;
  bool temporary = false;
};

// Writes `bytes` to the new file `temp_name` beside `rel`, flushes it to the
// disk, renames it over `rel` and flushes the folder. A link at `rel` is
// refused, not replaced. On failure the temporary file is gone.
std::expected<void, ReplaceFailure> replace_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel, std::string_view temp_name,
                                                         std::span<const std::uint8_t> bytes);

// Appends `bytes` to `rel`, creating it when missing.
std::expected<void, std::error_code> append_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel,
                                                         std::span<const std::uint8_t> bytes);

// Appends one line (`line` ends with its line feed) to `rel`, creating it
// when missing. When the file's last line has no line feed (a writer stopped
// mid-line), one is written first so the new line stands on its own. With
// `durable` the line is flushed to the disk before the call answers.
std::expected<void, std::error_code> append_line_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel,
                                                         std::span<const std::uint8_t> line, bool durable = false);

// Removes the file (or the link itself) at `rel`; a folder is refused.
std::expected<void, std::error_code> remove_file_beneath(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel);

// Removes the empty folder `rel` (a link there is refused).
std::expected<void, std::error_code> remove_empty_folder_beneath(const std::filesystem::path& root,
                                                                 const std::filesystem::path& rel);

// Makes `rel` and every missing folder above it; each folder made is
// flushed into its parent.
std::expected<void, std::error_code> make_folders_beneath(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel);

// The names in the folder `rel`, in the order the file system lists them.
std::expected<std::vector<std::string>, std::error_code> list_folder_beneath(const std::filesystem::path& root,
                                                                             const std::filesystem::path& rel);

}  // namespace tw::core::platform
