#pragma once
// The project folder and the open project in memory. While a project is open
// its documents are never re-read: the in-memory records are the authority,
// changed first and then written.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::platform {
class FileLock;
}

namespace tw::core::project {

inline constexpr std::string_view kProjectJson = "project.json";
inline constexpr std::string_view kLocalJson = "local.json";
inline constexpr std::string_view kGitignoreName = ".gitignore";
inline constexpr std::string_view kHistoryName = "history.jsonl";
inline constexpr std::string_view kManifestRel = "edits/manifest.json";
inline constexpr std::string_view kObjectsRel = "edits/objects";
inline constexpr std::string_view kSnapshotsDir = "snapshots";
inline constexpr std::string_view kBaseDir = "base";
// The advisory lock file an editor holds while the project is open.
inline constexpr std::string_view kLockName = ".lock";

// The seven lines every new project ignores.
inline constexpr std::string_view kGitignore =
    "local.json\n.lock\nedits/journal.jsonl\nemu/\ncache/\nbuilds/*/*.bin\nbuilds/*/*.cue\n";

// What summaries keep between stagings so that they read only what changed
// on disk: the parsed snapshot files by name, and the newest history events.
struct SnapshotCacheEntry {
  std::uint64_t size = 0;
  std::int64_t mtime = 0;              // nanoseconds
  std::optional<SnapshotInfo> info;    // none: the file doesn't read as a snapshot
  std::uint64_t taken_ns = 0;          // when its id says it was taken; 0 when the id doesn't say
};

struct HistoryCache {
  bool primed = false;
  std::uint64_t consumed = 0;        // bytes up to and including the last line feed read
  std::uint64_t skipped = 0;         // lines up to `consumed` that didn't read
  std::deque<HistoryEvent> newest;   // oldest first, at most kHistoryKept
};

inline constexpr std::size_t kHistoryKept = 20;

// The lock on a project folder; shared by copies of the open project and let
// go when the last of them goes.
using ProjectLock = std::shared_ptr<const platform::FileLock>;

struct Project {
  std::filesystem::path folder;  // as the caller gave it
  ProjectLock lock;              // held while the editor has the project open; null when only read
  ProjectFile file;
  Manifest manifest;
  std::optional<LocalFile> local;  // none when local.json couldn't be read
  // Ids the manifest on disk holds that are no files of the project's
  // release (a key, or an alias of a group): left out of `manifest` when it
  // was read, each once. The next manifest write leaves them out on disk too.
  std::vector<std::string> left_out;

  std::filesystem::path project_json() const { return folder / kProjectJson; }
  std::filesystem::path local_json() const { return folder / kLocalJson; }
  std::filesystem::path manifest_json() const { return folder / "edits" / "manifest.json"; }
  std::filesystem::path objects_dir() const { return folder / "edits" / "objects"; }
  std::filesystem::path history_jsonl() const { return folder / kHistoryName; }
  std::filesystem::path snapshots_dir() const { return folder / kSnapshotsDir; }
  std::filesystem::path base_dir() const { return folder / kBaseDir; }

  // The same files as the store reads and writes them: never through a link.
  ProjectPath in_folder(const std::filesystem::path& rel) const { return {folder, rel}; }
  ProjectPath objects() const { return in_folder(kObjectsRel); }

  // Kept by list_snapshots and read_history_tail.
  std::map<std::string, SnapshotCacheEntry> snapshot_cache;
  HistoryCache history_cache;
};

struct NewProject {
  std::filesystem::path parent;
  std::string name;
  DiscRef disc;
  std::optional<std::string> disc_path;
  std::string app_version;  // the editor's version, recorded in `app`
};

// Makes the folder, its documents and the first history line under a
// temporary name beside it and renames the whole into place, so a failure
// leaves nothing behind (PROJECT_NAME, PROJECT_EXISTS, IO, or a write's error). The project
// comes back locked.
Result<Project> create_project(const NewProject& request);

// Reads project.json, local.json (ignored when it doesn't read) and the
// manifest (IO, PROJECT_BAD_FILE; PROJECT_MANIFEST_MISSING when it is gone
// but manifest_recovery.hpp can rebuild it), leaving out of it the ids that
// are no files of the release (`left_out`). Writes nothing and takes no lock:
// for describing a project, not for editing it.
Result<Project> open_project(const std::filesystem::path& folder);

// open_project without the manifest (the project's edits read as none): for
// listing a project whose manifest doesn't read, so it can be recovered.
Result<Project> open_project_documents(const std::filesystem::path& folder);

// Whether `folder` is a project: it holds project.json as a file and an
// edits folder, neither of them a link. Two looks, nothing read.
bool is_project_folder(const std::filesystem::path& folder);

// Takes the folder's lock without waiting (PROJECT_LOCKED while another
// editor, in this process or another, holds it; IO). Only a project folder
// gets a lock file: any other folder answers the error reading it as a
// project gives, and nothing is made in it. A .lock that is not a regular
// file (a pipe) is refused at once (IO "not a regular file").
Result<ProjectLock> lock_project_folder(const std::filesystem::path& folder);

// The editing open: takes the lock first, so what is read is what no one else
// writes any more, then reads as open_project does. `held` is a lock this
// editor already has on the folder (opening its open project again); it is
// kept instead of locking a second time.
Result<Project> open_project_for_editing(const std::filesystem::path& folder, ProjectLock held = nullptr);

Result<void> save_project_file(const Project& project);
Result<void> save_manifest(const Project& project);

// The first chunk id of the project's new areas: the base's when it has one,
// else from its release's image size and world archive (USA 1328, Europe
// 1332, Japan 1220; an unknown serial counts as USA).
std::uint32_t new_area_first(const ProjectFile& file);

}  // namespace tw::core::project
