#pragma once
// Snapshots: a dated copy of the whole manifest in the project's `snapshots`
// folder, one JSON file each, listed newest first. Only ever added.

#include <filesystem>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::project {

struct Project;

// Writes the snapshot of the in-memory manifest and logs "snapshot.created"
// (the write's error; the history's error although the file is written).
Result<SnapshotInfo> create_snapshot(Project& project, std::string_view name, std::string_view kind);

// Every readable *.json snapshot, newest first: the highest manifest
// revision, then the latest moment its id names, then the latest `created`
// (then the file name); files that don't read are left out (IO when the
// folder can't be listed). Parses only files that changed since the last listing.
Result<std::vector<SnapshotInfo>> list_snapshots(Project& project);
// The same, parsing every file.
Result<std::vector<SnapshotInfo>> list_snapshots_in(const std::filesystem::path& snapshots_dir);

}  // namespace tw::core::project
