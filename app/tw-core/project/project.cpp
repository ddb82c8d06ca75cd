#include "tw-core/project/project.hpp"

#include <chrono>
#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_lock.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/kept_manifest.hpp"
#include "tw-core/project/release_files.hpp"
#include "tw-core/project/side_files.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::project {

namespace {

// Where a new project is built before it takes its name: hidden, in the same
// parent (so the final rename stays on one file system), short whatever the
// project's name, and unique to this attempt.
std::filesystem::path creation_folder(const std::filesystem::path& parent) {
  return parent / (".twproj-new-" + make_id());
}

// Removes a half-built project folder unless the creation got through.
class CreationCleanup {
 public:
  explicit CreationCleanup(std::filesystem::path folder) : folder_(std::move(folder)) {}
  CreationCleanup(const CreationCleanup&) = delete;
  CreationCleanup& operator=(const CreationCleanup&) = delete;
  ~CreationCleanup() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void keep() { folder_.clear(); }

 private:
  std::filesystem::path folder_;
};

Result<ProjectLock> take_lock(const std::filesystem::path& folder, const std::filesystem::path& shown) {
  auto lock = platform::FileLock::try_lock(folder, kLockName);
  if (lock) return std::make_shared<const platform::FileLock>(std::move(*lock));
  if (lock.error() == std::errc::resource_unavailable_try_again) {
    return std::unexpected(CoreError::project_locked(shown));
  }
  // The lock file is opened without following a link at its name.
  if (lock.error() == std::errc::too_many_symbolic_link_levels) {
    return std::unexpected(link_refused(shown, kLockName, true));
  }
  return std::unexpected(CoreError::io(folder / kLockName, lock.error()));
}

// Writes the new project's documents in the hidden folder it is built in; a
// failure names the folder the user asked for (`shown`), never the hidden one.
Result<void> write_new_documents(const Project& project, const NewProject& request,
                                 const std::filesystem::path& shown) {
  for (const auto* sub : {"edits/objects", "snapshots", "builds", "cache"}) {
    if (auto made = platform::make_folders_beneath(project.folder, sub); !made) {
      return std::unexpected(write_error(ProjectPath{project.folder, sub, shown}, made.error()));
    }
  }
  const ProjectPath at{project.folder, {}, shown};
  if (auto w = write_text_atomic(at / kGitignoreName, kGitignore); !w) return w;
  if (auto w = write_json_document(at / kProjectJson, project.file); !w) return w;
  if (auto w = write_json_document(at / kLocalJson, *project.local); !w) return w;
  if (auto w = write_json_document(at / kManifestRel, project.manifest); !w) return w;
  return append_history_to(at / kHistoryName, "project.created", {{"verified", json::Value(request.disc.verified)}});
}

}  // namespace

Result<Project> create_project(const NewProject& request) {
  if (auto named = check_project_name(request.name); !named) return std::unexpected(std::move(named.error()));
  const std::filesystem::path folder = request.parent / project_folder_name(request.name);
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec))) {
    return std::unexpected(CoreError::project_exists(folder));
  }
  const std::filesystem::path building = creation_folder(request.parent);
  if (std::filesystem::create_directories(building, ec); ec) return std::unexpected(CoreError::io_write(folder, ec));
  CreationCleanup cleanup(building);
  auto lock = take_lock(building, folder);
  if (!lock) return std::unexpected(std::move(lock.error()));

  const std::string now = disc::now_utc_iso8601();
  Project project;
  project.folder = building;
  project.lock = std::move(*lock);
  project.file.schema = 1;
  project.file.kind = std::string(kProjectKind);
  project.file.id = make_id();
  project.file.name = request.name;
  project.file.created = now;
  project.file.app = {request.app_version, request.app_version};
  project.file.disc = request.disc;
  project.local = LocalFile{1, request.disc_path};
  project.manifest.schema = 1;
  project.manifest.updated = now;
  if (auto w = write_new_documents(project, request, folder); !w) return std::unexpected(std::move(w.error()));

  // Another project may have taken the name meanwhile; never replace it.
  if (auto moved = platform::rename_no_replace(building, folder); !moved) {
    if (moved.error() == std::errc::file_exists) return std::unexpected(CoreError::project_exists(folder));
    return std::unexpected(CoreError::io_write(folder, moved.error()));
  }
  cleanup.keep();
  project.folder = folder;
  return project;
}

Result<Project> open_project_documents(const std::filesystem::path& folder) {
  Project project;
  project.folder = folder;
  auto file = read_json_document<ProjectFile>(project.in_folder(kProjectJson));
  if (!file) return std::unexpected(std::move(file.error()));
  project.file = std::move(*file);
  if (auto local = read_json_document<LocalFile>(project.in_folder(kLocalJson))) project.local = std::move(*local);
  return project;
}

Result<Project> open_project(const std::filesystem::path& folder) {
  auto opened = open_project_documents(folder);
  if (!opened) return opened;
  Project project = std::move(*opened);
  auto manifest = read_json_document<Manifest>(project.in_folder(kManifestRel));
  if (!manifest) {
    // Gone, with what a recovery rebuilds it from still there: say so.
    if (auto missing = missing_manifest_error(folder)) return std::unexpected(std::move(*missing));
    return std::unexpected(std::move(manifest.error()));
  }
  project.manifest = std::move(*manifest);
  // A shared project may name what is no file of its disc: never served,
  // built or listed, and told to whoever opens it.
  leave_out_foreign_ids(project.manifest, ReleaseFiles::of(project.file), project.left_out);
  return project;
}

bool is_project_folder(const std::filesystem::path& folder) {
  auto file = platform::entry_beneath(folder, kProjectJson);
  if (!file || file->kind != platform::EntryKind::file) return false;
  auto edits = platform::entry_beneath(folder, "edits");
  return edits && edits->kind == platform::EntryKind::folder;
}

Result<ProjectLock> lock_project_folder(const std::filesystem::path& folder) {
  if (!is_project_folder(folder)) {
    if (auto read = open_project(folder); !read) return std::unexpected(std::move(read.error()));
    return std::unexpected(CoreError::io(folder / kProjectJson, "not a project folder"));
  }
  return take_lock(folder, folder);
}

Result<Project> open_project_for_editing(const std::filesystem::path& folder, ProjectLock held) {
  if (!held) {
    // Whatever temporary file is older than the lock was left by a writer
    // that stopped: the lock proves no other editor writes here now.
    const auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto lock = lock_project_folder(folder);
    if (!lock) return std::unexpected(std::move(lock.error()));
    held = std::move(*lock);
    // Only a folder that is a project is cleared, whether or not its
    // manifest reads.
    if (read_json_document<ProjectFile>(ProjectPath{folder, kProjectJson})) (void)clear_leftovers(folder, before);
  }
  auto project = open_project(folder);
  if (!project) return std::unexpected(std::move(project.error()));
  // The side files of a staging an editor was stopped in are finished, or
  // forgotten when its manifest never landed; one that can't be written
  // waits for the next open. A link where one goes refuses the open: the
  // project keeps its files inside its folder, and the user is told which.
  if (auto settled = settle_side_files(*project); !settled) return std::unexpected(std::move(settled.error()));
  project->lock = std::move(held);
  return project;
}

Result<void> save_project_file(const Project& project) {
  return write_json_document(project.in_folder(kProjectJson), project.file);
}

Result<void> save_manifest(const Project& project) {
  return write_json_document(project.in_folder(kManifestRel), project.manifest);
}

std::uint32_t new_area_first(const ProjectFile& file) {
  if (file.base) return file.base->new_area_first;
  const auto id = release::release_by_serial(file.disc.serial).value_or(release::ReleaseId::Usa);
  const auto& info = release::release_info(id);
  const std::uint32_t span = info.sectors - info.world_lba;
  const std::uint32_t slots = (span + fs::kChunkSlotSectors - 1) / fs::kChunkSlotSectors;
  return (slots + 3) / 4 * 4;
}

}  // namespace tw::core::project
