#pragma once
// The project store over the editor's state: staging a file the way every
// editor does, reverting one, and keeping the overlay of staged files equal
// to what the open project's manifest says.
//
// The edit contract. Every command or agent tool that changes a project
// works in three phases under the project's one edit lock, taken with
// `state.lock_edits()` before its first read and held to its last write:
//
//   auto edit = app.lock_edits();                       // 1. before any read
//   auto bytes = app.read_file_overlay_first(*disc, id); //    checks and reads
//   ... new bytes of every file, and the reply ...       // 2. nothing written yet
//   project::stage_project_files(app, edit, files, o);   // 3. one manifest write
//
// Two edits of one file then never read the same bytes, so neither is lost,
// and an edit lands whole or not at all. The staging functions below take
// the held lock as an argument, so no edit stages without it; it is not
// reentrant, so a body that calls another hands its lock down. Commands that
// replace what edits work on (opening a project or a disc, choosing a base)
// hold it too.
//
// Locks: "edit lock" first; "disc lock" alone to take the disc; then
// "project lock", and inside it "overlay lock", never the other way round.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/side_files.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::editor::project {

using core::CommandResult;
using core::project::ProjectSummary;

// One file's new bytes in an edit, or (with `drop`) the file's changes
// taken out of the project: it is served as the disc has it again, in the
// same manifest write as the edit's other files.
struct FileBytes {
  std::string id;
  core::Bytes bytes;
  bool drop = false;
  // The disc's bytes of `id` when the edit read them itself (under the same
  // edit lock): the staging takes them instead of reading the disc again.
  // The executable's are always the disc object's own, so none are needed.
  std::shared_ptr<const core::Bytes> disc = {};

  static FileBytes dropped(std::string id) { return FileBytes{std::move(id), {}, true}; }
};

// What other areas lend the project store. Each may be left empty until its
// area exists: then no base counts as mounted by another key, and no chunk
// has a kit scene.
struct ProjectAreaHooks {
  // "id@version" of the mounted base.
  std::function<std::string(const state::MountedBase&)> mounted_base_key;
  // Puts back the disc the base was mounted over and forgets the base.
  std::function<void(state::AppState&)> unmount_base;
  // The chunk's NPC packs as they are without kit pieces, when the project
  // keeps a kit scene for the chunk (none otherwise): the revert stages them
  // with the chunk in one write. Read under the caller's edit lock.
  std::function<CommandResult<std::vector<FileBytes>>(state::AppState&, const state::EditLock&,
                                                      const core::fs::OpenDisc&, std::uint32_t chunk)>
      restage_chunk_scene;
  // Deletes the chunk's saved kit scene files; failures are ignored.
  std::function<void(state::AppState&, std::uint32_t chunk)> remove_chunk_scene;
  // The removal of the chunk's kit scene files as side files of a staging:
  // the revert takes them away in the same write as the chunk's bytes.
  std::function<std::vector<core::project::SideFile>(std::uint32_t chunk)> chunk_scene_removal;
  // Run on a project that has just become the open one, under the edit lock
  // that opened it, to mend what an editor stopped half-way left in it:
  // build records still "running", kit scenes out of step with their chunk.
  // Failures only leave the project as it was.
  std::function<void(state::AppState&, const std::filesystem::path& folder)> recover_builds;
  std::function<void(state::AppState&, const state::EditLock&)> repair_kit_scenes;
};
void set_project_area_hooks(ProjectAreaHooks hooks);
ProjectAreaHooks project_area_hooks();

// Makes the state able to ask an open project for its new-area start, its
// vouched disc identity and a copy of itself.
void install_project_hooks();

// Whether an image about to be opened without hashing (`picked`, a cue sheet
// or the image) should be hashed all the same: the open project records a
// verified fingerprint of a disc that no longer vouches for this file (it
// changed since, or the record kept no time).
bool project_disc_needs_hashing(state::AppState& state, const std::filesystem::path& picked);

// After `disc` was opened with hashing: when its checksums are the ones the
// open project records, the record (and project.json) takes the image's time,
// so the next open of the unchanged file needs no hashing. A failure to save
// only leaves the record as it was.
void refresh_disc_record(state::AppState& state, const state::EditLock& edit, const core::fs::OpenDisc& disc);

// The same for `project`, not yet the open one, after its image was hashed
// as `fresh`.
void refresh_disc_record(core::project::Project& project, const core::identity::DiscIdentity& fresh);

// The road of one edit: the disc's bytes and alias group of `id`; in a
// sandbox view the overlay only (nothing answered); otherwise the project
// records the bytes under the group's first id and the overlay serves them
// under every id of the group before "project lock" is let go.
// NO_DISC, NO_PROJECT, the disc read's error, RELEASE_READ_ONLY, IO.
// `edit` is the state's edit lock, held since the edit's first read.
CommandResult<std::optional<ProjectSummary>> stage_project_file(state::AppState& state, const state::EditLock& edit,
                                                                std::string_view id, core::Bytes bytes,
                                                                std::string_view origin);

// Several files of one edit, staged together: each id's disc bytes and alias
// group are read first (any error stages nothing); a dropped entry takes the
// disc's bytes, so its file's changes go in the same write; in a sandbox view the
// overlay only; otherwise one manifest write records them all or none of
// them, and the overlay serves them before "project lock" is let go. Errors
// as stage_project_file. No files: nothing staged, no summary.
CommandResult<std::optional<ProjectSummary>> stage_project_files(state::AppState& state, const state::EditLock& edit,
                                                                 std::vector<FileBytes> files, std::string_view origin);

// The same with the project's own files of the edit (a kit scene, a house
// design, a prefab) landing in the same write (tw-core/project/side_files.hpp):
// after a stop at any moment the project holds the old files and the old
// staged bytes, or the new ones, whole. In a sandbox view the side files are
// written as they are. With side files only, no summary is answered.
CommandResult<std::optional<ProjectSummary>> stage_project_files(state::AppState& state, const state::EditLock& edit,
                                                                 std::vector<FileBytes> files,
                                                                 std::vector<core::project::SideFile> side,
                                                                 std::string_view origin);

// For tests of an editor stopped half-way through an edit: told of each disk
// step of every staging of the open project (none: nobody is told).
void set_staging_watch(core::project::StagingWatch watch);

// Serves the open project's manifest from its objects (empty with no
// project). An object that can't be read doesn't fail the rebuild: its files
// are left unserved and read_file_overlay_first answers its error for them.
CommandResult<void> reload_overlay(state::AppState& state);

// Drops every change the project has for the file (and a chunk's kit scene).
CommandResult<std::optional<ProjectSummary>> project_revert(state::AppState& state, const state::EditLock& edit,
                                                            std::string_view id);

// One row per manifest entry; empty with no project.
std::vector<core::project::ManifestRow> list_manifest(state::AppState& state);

// The file as the disc has it, or overlay first (BLOB_CORRUPT for a file
// whose object went bad).
CommandResult<core::Bytes> project_file_bytes(state::AppState& state, std::string_view id, bool retail);

// The documents folder joined with "Tarnwick" (DOCUMENT_DIR).
CommandResult<std::string> default_project_dir();
// The application-data folder (APP_DATA_DIR).
CommandResult<std::filesystem::path> app_data_dir();

}  // namespace tw::editor::project
