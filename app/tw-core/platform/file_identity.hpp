#pragma once
// Whether two paths name one file, judged by the file system's own identity
// of the file rather than by the text of the paths: a relative path, a link,
// a hard link or another letter case on a case-insensitive volume all name
// the same file when they lead to it.

#include <filesystem>

namespace tw::core::platform {

// True when both paths lead (following links) to one existing file. A path
// that cannot be resolved, a missing file for instance, is never the same file
// as anything, itself included.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tw::core::platform
