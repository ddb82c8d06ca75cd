#pragma once
// Whether two paths name one file, judged by the file system's own identity
// of the file rather than by the text of the paths: a relative path, a link,
// a hard link or another letter case on a case-insensitive volume all name
// the same file when they lead to it. Also the size and modification time
// that tell whether a file changed since it was last looked at.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw::core::platform {

// The file system's identity of one file or folder.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// The identity of what `path` leads to (following links); none when it
// cannot be resolved.
std::optional<FileId> file_id(const std::filesystem::path& path);

// True when both paths lead (following links) to one existing file. A path
// that cannot be resolved, a missing file for instance, is never the same file
// as anything, itself included.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Size and last modification of a file's contents.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970, nanoseconds
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of what `path` leads to (following links); none when it cannot
// be resolved.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace tw::core::platform
