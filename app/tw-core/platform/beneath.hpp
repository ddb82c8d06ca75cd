#pragma once
// Files below a trusted folder, reached without following any symbolic link
// under it. A folder that came from someone else (an archive, a repository)
// may hold links to anywhere; nothing read or written through these calls
// leaves the folder because of one. The folder itself may be reached through
// links. Every call opens what it reaches in one way: the kernel resolves the
// relative path from the folder's descriptor and refuses any link on it
// (openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS); where the kernel has
// no openat2, each component is opened from its parent's descriptor with
// O_NOFOLLOW. Either way a link swapped in after a check is refused all the
// same, and names made, renamed or removed are looked up in a folder already
// held (mkdirat, renameat, unlinkat).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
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

// The part of `rel` that ends at its first symbolic link ("scenes" for
// "scenes/a.json" when scenes is one), if one is there now; none when there
// is none or the path can't be walked. It only says which link a refusal met.
std::optional<std::filesystem::path> link_beneath(const std::filesystem::path& root,
                                                  const std::filesystem::path& rel);

// Whether paths are checked by the kernel here (else walked component by
// component). Tests make every call walk, to check that way too.
bool kernel_checks_paths();
void walk_components_for_testing(bool walk);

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

// Writes that are flushed together. A writer that puts several files in
// place pays for one flush of each of them, one after another, through
// replace_file_beneath; with the pieces below it writes them all, flushes
// them at once (FlushBatch) and renames them in the order it needs.

// A folder below the root, held open so that the names made in it can be
// flushed later.
class HeldFolder {
 public:
  // `rel` itself, none of it a link; with `create` the missing folders are
  // made, each flushed into its parent (as make_folders_beneath).
  static std::expected<HeldFolder, std::error_code> open(const std::filesystem::path& root,
                                                         const std::filesystem::path& rel, bool create);
  // The folder `name` in this one, to write into (a link there "passes
  // through a symbolic link"); with `create` it is made
  // when missing, without flushing this folder: made() tells, and the
  // writer flushes this folder before anything relies on the new name.
  std::expected<HeldFolder, std::error_code> open_child(std::string_view name, bool create) const;

  HeldFolder(HeldFolder&& other) noexcept;
  HeldFolder& operator=(HeldFolder&& other) noexcept;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder();

  bool made() const { return made_; }
  int descriptor() const { return fd_; }

 private:
  HeldFolder(int fd, bool made) : fd_(fd), made_(made) {}
  int fd_ = -1;
  bool made_ = false;
};

// A file written under a temporary name in a held folder, neither flushed
// nor in place. Until put_in_place succeeds the temporary file is removed
// when this goes, so a failed batch leaves nothing behind.
class PendingFile {
 public:
  // Writes `bytes` to the new file `temp_name` (created exclusively, so a
  // link planted there is never written through) for the file `name`.
  static std::expected<PendingFile, std::error_code> write(const HeldFolder& folder, std::string_view name,
                                                           std::string_view temp_name,
                                                           std::span<const std::uint8_t> bytes);

  // Renames the temporary file over `name`; a link at `name` is refused, not
  // replaced. Not flushed: the folder's flush keeps the rename.
  std::expected<void, std::error_code> put_in_place();

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // The written file (for a FlushBatch).
  int descriptor() const { return fd_; }
  bool in_place() const { return in_place_; }

 private:
  PendingFile(int dir, int fd, std::string name, std::string temp) :
      dir_(dir), fd_(fd), name_(std::move(name)), temp_(std::move(temp)) {}
  void reset();
  int dir_ = -1;
  int fd_ = -1;
  std::string name_;
  std::string temp_;
  bool in_place_ = false;
};

// Open files and folders flushed to the disk at once, by a few threads in
// turn where threads can be had (else one after another). The batch holds
// descriptors of its own, so what was added may go before run().
// At most this many descriptors are held before the batch flushes what it
// holds, and at most this many threads flush at once.
inline constexpr std::size_t kFlushBatchHeld = 128;
inline constexpr std::size_t kFlushBatchThreads = 8;

class FlushBatch {
 public:
  FlushBatch();
  FlushBatch(FlushBatch&& other) noexcept;
  FlushBatch& operator=(FlushBatch&& other) noexcept;
  FlushBatch(const FlushBatch&) = delete;
  FlushBatch& operator=(const FlushBatch&) = delete;
  ~FlushBatch();

  // The folder's own entries (names made, renamed or removed in it).
  std::expected<void, std::error_code> add(const HeldFolder& folder);
  std::expected<void, std::error_code> add(const PendingFile& file);
  // The file `name` already in the folder (not a link).
  std::expected<void, std::error_code> add_file(const HeldFolder& folder, std::string_view name);
  std::size_t size() const { return fds_.size(); }

  // Answers once every flush is done: the first failure, if any.
  std::expected<void, std::error_code> run() const;

 private:
  std::expected<void, std::error_code> hold(int fd);
  std::vector<int> fds_;
};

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
