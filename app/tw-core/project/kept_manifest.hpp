#pragma once
// What a project folder keeps of a manifest that went bad, read without
// opening the project: the kept bad copies (edits/manifest.json.bad, .bad-2,
// ...), whether the manifest is there at all, the newest snapshot that reads.
// Both the open (project.cpp) and the recovery (manifest_recovery.cpp) ask.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::project {

// The names a bad manifest is kept under, relative to the project:
// edits/manifest.json.bad, then .bad-2, .bad-3, ... up to kMaxKeptManifests.
inline constexpr unsigned kMaxKeptManifests = 999;
std::filesystem::path kept_manifest_name(unsigned n);

// The last kept bad copy (the newest), or none.
std::optional<std::filesystem::path> newest_kept_manifest(const std::filesystem::path& folder);

// Nothing stands at edits/manifest.json (a link or a folder there isn't missing).
bool manifest_is_missing(const std::filesystem::path& folder);

// The newest snapshot whose file reads whole, with its file name.
std::optional<std::pair<std::string, Snapshot>> newest_readable_snapshot(const std::filesystem::path& folder);

// What opening a folder whose manifest is missing answers: PROJECT_MANIFEST_MISSING
// when a kept bad copy or a snapshot is there for the recovery to rebuild
// it from; none otherwise (the open's own IO error stands). Reads, writes nothing.
std::optional<CoreError> missing_manifest_error(const std::filesystem::path& folder);

}  // namespace tw::core::project
