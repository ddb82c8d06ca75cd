#pragma once
// Bringing back a project whose edits/manifest.json no longer reads (empty or
// cut short by a crash or a full disk): the bad file is kept aside, the
// staged edits come back from the newest snapshot that reads, and the history
// names what was staged after it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::project {

struct ManifestRecovery {
  std::string bad_file;                  // where the unreadable manifest was kept, relative to the project
  std::optional<std::string> snapshot;   // the snapshot file the edits came from; none: no snapshot read
  std::uint64_t rev = 0;                 // the recovered manifest's revision
  std::vector<std::string> not_restored; // files the history shows staged after that snapshot
  std::string message;                   // one plain sentence (or two) for the user
};

// For a project folder whose lock the caller holds. When the manifest reads,
// none and nothing is touched. When it doesn't read as a manifest
// (PROJECT_BAD_FILE), it is renamed to manifest.json.bad (.bad-2, ... when
// taken), a manifest is written from the newest readable snapshot (an empty
// one when none reads) with a revision past every one the history names, and
// "manifest.recovered" is logged. IO when the file can't be read at all or
// the recovery can't be written.
Result<std::optional<ManifestRecovery>> recover_bad_manifest(const std::filesystem::path& folder);

struct RecoveredProject {
  Project project;
  std::optional<ManifestRecovery> recovery;  // none: the manifest read, nothing was changed
};

// open_project_for_editing that first recovers a manifest that doesn't read.
Result<RecoveredProject> open_project_recovering(const std::filesystem::path& folder, ProjectLock held = nullptr);

}  // namespace tw::core::project
