#pragma once
// Bringing back a project whose edits/manifest.json no longer reads (empty or
// cut short by a crash or a full disk) or is gone (a recovery stopped
// half-way by an older editor): the bad file is kept aside, the staged edits
// come back from the newest snapshot that reads, and then every later staging
// the history names whose object is whole in the store.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/kept_manifest.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {

struct ManifestRecovery {
  // Where the unreadable manifest is kept, relative to the project; empty
  // when the manifest was missing and no copy of it was kept, or read.
  std::string bad_file;
  bool was_missing = false;              // there was no manifest at all
  // The manifest read, but objects it named were missing or damaged: those
  // files were mended and nothing else changed.
  bool objects_mended = false;
  std::optional<std::string> snapshot;   // the snapshot file the edits came from; none: no snapshot read
  std::uint64_t rev = 0;                 // the recovered manifest's revision
  // Files the history shows staged after that snapshot, in the order last
  // staged: put back as they were last staged (or gone back to the disc's
  // bytes), each once.
  std::vector<std::string> brought_back;
  // Files whose newest staging couldn't be put back (its object is missing or
  // damaged, or its line is from before the history named entries; the
  // snapshot's own objects too), with what each holds now: the later
  // stagings first in the order last staged, then the snapshot's by id.
  std::vector<FileNotRestored> not_restored;
  // Names history lines give that are no files of the project's disc
  // (a path, a row past the release's table): left out, each once.
  std::vector<std::string> left_out;
  // Ids of the manifest read, or of the snapshot the edits came from, that
  // are no files of the disc (a key or an alias of a group): left out, each once.
  std::vector<std::string> left_out_entries;
  std::string message;                   // one plain sentence (or a few) for the user
};

// For a project folder whose lock the caller holds. When the manifest reads
// and every object it names is whole, none and nothing is touched. When it
// doesn't read as a manifest (PROJECT_BAD_FILE), or is missing while a kept
// bad copy or a snapshot is there, a manifest is made from the newest
// readable snapshot (an empty one when none reads) and the later lines of the
// history, in their order: a staging, a file gone back to the disc's bytes
// dropped, a later recovery started again from its own snapshot. Only names
// of the disc's files are taken (fs::is_release_file_id for the project's
// release). Every file's newest staging is then checked, the snapshot's
// too, and one whose object is missing or damaged takes the newest earlier
// staging whose object is whole, or the disc's bytes: only those objects
// are read. When the manifest reads but names missing or damaged objects,
// those files alone are mended the same way. The manifest gets a revision
// past every one the history names, and "manifest.recovered" is logged
// (RecoveredFields), flushed before the manifest lands.
//
// A stop at any step leaves a folder that opens or that this mends: the bad
// bytes are copied to manifest.json.bad (.bad-2, ... when taken; a copy
// already kept with the same bytes is used again) and that copy stands,
// flushed, before the recovered manifest is renamed over the bad one, so
// edits/manifest.json is never absent. IO when the file can't be read at all,
// when it is missing with nothing to rebuild it from, or when the recovery
// can't be written. `watch` is told of each disk step once it is done.
Result<std::optional<ManifestRecovery>> recover_manifest(const std::filesystem::path& folder,
                                                         const StagingWatch& watch = {});

// What the last recovery of the open project couldn't bring back (the files
// not restored as last staged, with what each holds now, and the names left
// out), as its history line tells it, for an open to say: the editor may
// have stopped before the recovery's own answer was handed to anyone. None
// when there is nothing to tell, when the project was changed after it (a
// staging moves the manifest past the line's revision), or once an answer
// carrying it was handed over (note_recovery_told).
struct UntoldRecovery {
  std::uint64_t rev = 0;  // the recovered manifest's revision
  std::string sentence;
};
std::optional<UntoldRecovery> untold_recovery(const Project& project);

// Whether the recovery's answer says more than what it restored: files not
// brought back as last staged, or names left out; such an answer is told
// again until note_recovery_told.
bool recovery_has_more_to_tell(const ManifestRecovery& recovery);

// Logs that an answer telling the recovery of revision `rev` is handed over
// ("manifest.recovery-told"); a failure only means it is told again.
void note_recovery_told(const Project& project, std::uint64_t rev);

struct RecoveredProject {
  Project project;
  std::optional<ManifestRecovery> recovery;  // none: the manifest read, nothing was changed
};

// open_project_for_editing that first recovers a manifest that doesn't read
// or is missing.
Result<RecoveredProject> open_project_recovering(const std::filesystem::path& folder, ProjectLock held = nullptr);

}  // namespace tw::core::project
