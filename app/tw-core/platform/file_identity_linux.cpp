/*
 * Answers from one stat call per path, which follows links, so a link yields its target's device,
 * inode, size and time. A failed call gives nullopt, which is_same_file turns into false.
 */
#include "tw-core/platform/file_identity.hpp"

#include <sys/stat.h>

namespace tw::core::platform {

std::optional<FileId> file_id(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto ia = file_id(a);
  const auto ib = file_id(b);
  return ia && ib && *ia == *ib;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  // Widened to 64 bits before scaling: 5 s and 20 ns give 5'000'000'020.
  const std::int64_t ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return FileStamp{static_cast<std::uint64_t>(st.st_size), ns};
}

}  // namespace tw::core::platform
