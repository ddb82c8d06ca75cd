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

// Refuses European and Japanese projects (RELEASE_READ_ONLY) and projects
// with edits (BASE_PROJECT_HAS_EDITS); replaces the project's `base` folder
// by the copy, records the base in project.json (BASE_IO) and logs
// "base.set". Answers the copied manifest. The caller holds "project lock".
CommandResult<base::BaseManifest> set_project_base(Project& project, const CopyBase& copy);

// The manifest in the project's `base` folder, or none without a base (IO
// when `base` is a symbolic link).
CommandResult<std::optional<base::BaseManifest>> load_project_base(const Project& project, const LoadBase& load);

}  // namespace tw::core::project
