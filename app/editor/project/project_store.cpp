#include "editor/project/project_store.hpp"

#include <cstdio>
#include <mutex>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "editor/platform/folders.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::editor::project {

namespace cp = core::project;
using core::CommandError;
using core::to_command_error;

namespace {

std::mutex g_hooks_mutex;
ProjectAreaHooks g_hooks;

CommandError no_disc() { return {"NO_DISC", "No disc is open."}; }

constexpr std::string_view kExeId = "exe";

// The SHA-256 of the disc's executable, worked out once per opened disc. The
// bytes are the disc object's own, read when it was opened and never again,
// so the digest holds for as long as the object lives; a disc opened again
// (whatever file stands at its path by then) is another object and gets its
// own.
std::string disc_exe_digest(const state::DiscHandle& disc) {
  static std::mutex lock;
  static std::weak_ptr<const core::fs::OpenDisc> of;
  static std::string digest;
  const std::lock_guard hold(lock);
  if (of.owner_before(disc) || disc.owner_before(of)) {
    digest = core::digest::sha256_hex(disc->exe.bytes);
    of = disc;
  }
  return digest;
}

// A change made without the state's edit lock is a fault of its caller.
void require_edit_lock(const state::AppState& state, const state::EditLock& edit) {
  if (!state.holds(edit)) throw std::logic_error("a project change without this state's edit lock");
}

// Brings the overlay up to date with one staging, every file of it in one
// replacement: a reader's copy of the overlay holds all of an edit or none
// of it. The caller holds "project lock", the only way to change a
// project's overlay, so the copy taken here can't be overtaken before it is
// put back.
void serve_changes(state::AppState& state, const cp::Project& project, std::span<const cp::StagedChange> changes) {
  if (changes.empty()) return;
  const auto served = state.overlay_file_source();
  cp::ProjectOverlay overlay{served->files, served->errors};
  for (const cp::StagedChange& change : changes) {
    cp::apply_staged_change(overlay, project.objects(), project.manifest, change);
  }
  state.replace_overlay(std::move(overlay.files), std::move(overlay.broken));
}

}  // namespace

void set_project_area_hooks(ProjectAreaHooks hooks) {
  std::lock_guard lock(g_hooks_mutex);
  g_hooks = std::move(hooks);
}

ProjectAreaHooks project_area_hooks() {
  std::lock_guard lock(g_hooks_mutex);
  return g_hooks;
}

void install_project_hooks() {
  state::ProjectHooks hooks;
  hooks.new_area_first = [](const cp::Project& p) { return cp::new_area_first(p.file); };
  hooks.vouched_identity = [](const cp::Project& p, const std::filesystem::path& image) {
    return cp::reuse_verified_fingerprint(p.file.disc, image);
  };
  hooks.copy_project = [](const cp::Project& p) { return state::ProjectPtr(new cp::Project(p)); };
  state::set_project_hooks(std::move(hooks));
}

bool project_disc_needs_hashing(state::AppState& state, const std::filesystem::path& picked) {
  std::optional<cp::DiscRef> record;
  {
    auto slot = state.project().lock();
    if (*slot) record = (*slot)->file.disc;
  }
  if (!record) return false;
  auto image = core::disc::resolve_cue_binary(picked);
  return image && cp::fingerprint_needs_hashing(*record, *image);
}

void refresh_disc_record(state::AppState& state, const state::EditLock& edit, const core::fs::OpenDisc& disc) {
  require_edit_lock(state, edit);
  if (!disc.fingerprint) return;
  auto slot = state.project().lock();
  if (*slot) refresh_disc_record(**slot, *disc.fingerprint);
}

void refresh_disc_record(cp::Project& project, const core::identity::DiscIdentity& fresh) {
  cp::ProjectFile changed = project.file;
  if (!cp::refresh_fingerprint_time(changed.disc, fresh)) return;
  // Memory follows the file: a record that couldn't be saved stays as it was.
  std::swap(project.file, changed);
  if (!cp::save_project_file(project)) std::swap(project.file, changed);
}

namespace {

std::mutex g_staging_watch_mutex;
cp::StagingWatch g_staging_watch;

cp::StagingWatch staging_watch() {
  std::lock_guard lock(g_staging_watch_mutex);
  return g_staging_watch;
}

}  // namespace

void set_staging_watch(cp::StagingWatch watch) {
  std::lock_guard lock(g_staging_watch_mutex);
  g_staging_watch = std::move(watch);
}

CommandResult<std::optional<ProjectSummary>> stage_project_file(state::AppState& state, const state::EditLock& edit,
                                                                std::string_view id, core::Bytes bytes,
                                                                std::string_view origin) {
  std::vector<FileBytes> files;
  files.push_back(FileBytes{std::string(id), std::move(bytes)});
  return stage_project_files(state, edit, std::move(files), origin);
}

CommandResult<std::optional<ProjectSummary>> stage_project_files(state::AppState& state, const state::EditLock& edit,
                                                                 std::vector<FileBytes> files, std::string_view origin) {
  return stage_project_files(state, edit, std::move(files), {}, origin);
}

CommandResult<std::optional<ProjectSummary>> stage_project_files(state::AppState& state, const state::EditLock& edit,
                                                                 std::vector<FileBytes> files,
                                                                 std::vector<cp::SideFile> side, std::string_view origin) {
  require_edit_lock(state, edit);
  const state::DiscHandle disc = state.current_disc();
  if (!disc) return std::unexpected(no_disc());
  if (files.empty() && side.empty()) return std::optional<ProjectSummary>();
  struct Read {
    std::vector<std::string> group;
    std::shared_ptr<const core::Bytes> disc_bytes;
  };
  std::vector<Read> reads;
  reads.reserve(files.size());
  for (FileBytes& file : files) {
    std::shared_ptr<const core::Bytes> disc_bytes = std::move(file.disc);
    if (file.id == kExeId) {
      // The disc's executable is what the disc object holds: no copy.
      disc_bytes = std::shared_ptr<const core::Bytes>(disc, &disc->exe.bytes);
    } else if (!disc_bytes) {
      auto read = core::fs::read_disc_file(*disc, file.id);
      if (!read) return std::unexpected(std::move(read.error()));
      disc_bytes = std::make_shared<const core::Bytes>(std::move(*read));
    }
    reads.push_back(Read{core::fs::file_alias_ids(*disc, file.id), std::move(disc_bytes)});
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].drop) files[i].bytes = *reads[i].disc_bytes;
  }

  if (state.sandbox() != nullptr) {
    std::vector<state::SandboxFile> put;
    put.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) put.push_back({reads[i].group, *reads[i].disc_bytes, files[i].bytes});
    state.overlay_put_files(put);
    if (!side.empty()) {
      auto slot = state.project().lock();
      if (*slot) {
        if (auto w = cp::apply_side_files((*slot)->folder, side); !w) return std::unexpected(to_command_error(w.error()));
      }
    }
    return std::optional<ProjectSummary>();
  }

  auto slot = state.project().lock();
  if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project to save edits."});
  cp::Project& project = **slot;
  // The summary's snapshot list is taken first, so that a folder that can't
  // be listed refuses the staging instead of failing it after the change.
  auto snapshots = cp::list_snapshots(project);
  if (!snapshots) {
    if (auto refused = cp::release_read_only_error(project.file)) return std::unexpected(to_command_error(*refused));
    return std::unexpected(to_command_error(std::move(snapshots.error())));
  }
  std::vector<cp::FileToStage> staging;
  staging.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    staging.push_back(cp::FileToStage{reads[i].group.front(), reads[i].group, *reads[i].disc_bytes,
                                      std::make_shared<const core::Bytes>(std::move(files[i].bytes))});
    if (files[i].id == kExeId) staging.back().disc_digest = disc_exe_digest(disc);
  }
  auto staged = cp::stage_files_into_project(project, staging, side, origin, staging_watch());
  if (!staged) return std::unexpected(to_command_error(std::move(staged.error())));
  if (staged->side_error) {
    // The edit stands; the next open writes the file from the journal.
    const std::string line = fmt::format("a file of the edit waits for the next open: {}\n", staged->side_error->message());
    std::fputs(line.c_str(), stderr);
  }
  if (files.empty()) return std::optional<ProjectSummary>();
  serve_changes(state, project, staged->changes);
  if (staged->history_error) {
    // The edit is in the manifest and served; only its log line is missing.
    // Told on stderr without a check: a closed stderr must not turn the
    // staged edit into a failure.
    const std::string line = fmt::format("history line of {} not written: {}\n", staged->changes.front().key,
                                         staged->history_error->message());
    std::fputs(line.c_str(), stderr);
  }
  return std::optional<ProjectSummary>(cp::project_summary_with(project, std::move(*snapshots), cp::kSummaryHistory));
}

CommandResult<void> reload_overlay(state::AppState& state) {
  auto slot = state.project().lock();
  if (!*slot) {
    state.replace_overlay({});
    return {};
  }
  cp::Project& project = **slot;
  cp::ProjectOverlay overlay = cp::build_project_overlay(project.objects(), project.manifest);
  for (const auto& [id, error] : overlay.broken) {
    fmt::print(stderr, "staged file {} can't be served: {}\n", id, error.message());
  }
  state.replace_overlay(std::move(overlay.files), std::move(overlay.broken));
  return {};
}

CommandResult<std::optional<ProjectSummary>> project_revert(state::AppState& state, const state::EditLock& edit,
                                                            std::string_view id) {
  require_edit_lock(state, edit);
  const state::DiscHandle disc = state.current_disc();
  if (!disc) return std::unexpected(no_disc());
  auto disc_bytes = core::fs::read_disc_file(*disc, id);
  if (!disc_bytes) {
    // An entry the project lists under a name that is no file of the disc
    // (one that slipped in by hand) is taken away all the same: there are no
    // disc bytes to stage, so the entry goes as one that equals them.
    bool listed = false;
    if (state.sandbox() == nullptr) {
      auto slot = state.project().lock();
      listed = *slot && (*slot)->manifest.entries.contains(std::string(id));
    }
    if (!listed) return std::unexpected(std::move(disc_bytes.error()));
    std::vector<FileBytes> files;
    files.push_back(FileBytes{std::string(id), {}, true, std::make_shared<const core::Bytes>()});
    return stage_project_files(state, edit, std::move(files), "editor");
  }
  if (state.sandbox() != nullptr) return stage_project_file(state, edit, id, std::move(*disc_bytes), "editor");

  const core::fs::ChunkName chunk = core::fs::parse_chunk_name(id);
  const ProjectAreaHooks hooks = chunk.valid ? project_area_hooks() : ProjectAreaHooks{};
  // The chunk and its scene's packs land in one write, or none of them.
  std::vector<FileBytes> files;
  if (chunk.valid && hooks.restage_chunk_scene) {
    auto packs = hooks.restage_chunk_scene(state, edit, *disc, chunk.number);
    if (!packs) return std::unexpected(std::move(packs.error()));
    files = std::move(*packs);
  }
  files.push_back(FileBytes::dropped(std::string(id)));
  // The scene goes in the same write, so a stop never leaves it over the
  // reverted chunk.
  std::vector<cp::SideFile> side;
  if (chunk.valid && hooks.chunk_scene_removal) side = hooks.chunk_scene_removal(chunk.number);
  const bool scene_in_write = !side.empty();
  auto summary = stage_project_files(state, edit, std::move(files), std::move(side), "editor");
  if (!summary) return summary;
  if (chunk.valid && !scene_in_write && hooks.remove_chunk_scene) hooks.remove_chunk_scene(state, chunk.number);
  return summary;
}

std::vector<cp::ManifestRow> list_manifest(state::AppState& state) {
  auto slot = state.project().lock();
  if (!*slot) return {};
  return cp::manifest_rows((*slot)->manifest);
}

CommandResult<core::Bytes> project_file_bytes(state::AppState& state, std::string_view id, bool retail) {
  const state::DiscHandle disc = state.current_disc();
  if (!disc) return std::unexpected(no_disc());
  if (retail) return core::fs::read_disc_file(*disc, id);
  return state.read_file_overlay_first(*disc, id);
}

CommandResult<std::string> default_project_dir() {
  auto documents = platform::documents_folder();
  if (!documents) return std::unexpected(CommandError{"DOCUMENT_DIR", documents.error()});
  return (*documents / std::string(kProductName)).string();
}

CommandResult<std::filesystem::path> app_data_dir() {
  auto folder = platform::app_data_folder(kAppIdentifier);
  if (!folder) return std::unexpected(CommandError{"APP_DATA_DIR", folder.error()});
  return *folder;
}

}  // namespace tw::editor::project
