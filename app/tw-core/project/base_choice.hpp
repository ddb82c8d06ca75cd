#pragma once
// Choosing the published base a project is built on, before its first edit.

#include <filesystem>
#include <functional>
#include <optional>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::project {

struct Project;

// Copies the chosen base into a folder and answers the copy's manifest.
using CopyBase = std::function<CommandResult<base::BaseManifest>(const std::filesystem::path& destination)>;
// Reads the base manifest of a base folder.
using LoadBase = std::function<CommandResult<base::BaseManifest>(const std::filesystem::path& folder)>;

// The base's first new-area chunk when it gives one above 1328, else 1328.
std::uint32_t base_new_area_first(const base::BaseManifest& manifest);

// Runs once the copied base is in place, before project.json records it:
// whatever else the choice writes. A failure here undoes the choice.
using BeforeRecord = std::function<CommandResult<void>(const base::BaseManifest& copied)>;

// The refusals of set_project_base, for a caller that checks before it
// changes anything: European and Japanese projects (RELEASE_READ_ONLY) and
// projects with edits (BASE_PROJECT_HAS_EDITS).
CommandResult<void> check_base_choice(const Project& project);

// check_base_choice, then the copy into a new folder of the project, which
// takes the place of `base` (a stale `base` is set aside), `before_record`,
// and project.json recording the base (BASE_IO); then "base.set" is logged.
// All or nothing: a failure leaves the folder, project.json and the project
// in memory as they were. Answers the copied manifest. The caller holds
// "project lock".
CommandResult<base::BaseManifest> set_project_base(Project& project, const CopyBase& copy,
                                                   const BeforeRecord& before_record = {});

// Forgets the project's base before its first edit: project.json no longer
// records it (BASE_IO) and its `base` folder goes; then "base.clear" is
// logged. BASE_NONE without a base, BASE_PROJECT_HAS_EDITS after an edit.
// All or nothing, as set_project_base. The caller holds "project lock" and
// unmounts the base.
CommandResult<void> clear_project_base(Project& project);

// The manifest in the project's `base` folder, or none without a base (IO
// when `base` is a symbolic link).
CommandResult<std::optional<base::BaseManifest>> load_project_base(const Project& project, const LoadBase& load);

}  // namespace tw::core::project
