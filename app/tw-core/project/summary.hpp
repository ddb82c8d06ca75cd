#pragma once
// What the project commands answer about a project.

#include <cstddef>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::project {

struct Project;

// History events in the answers about the open project, and per project in
// the recent list.
inline constexpr std::size_t kSummaryHistory = 20;
inline constexpr std::size_t kRecentHistory = 8;

// Identity, disc, base, disc path and manifest counts from memory, the
// snapshots (IO when their folder can't be listed) and the newest history
// events. The caller holds "project lock" for the open project.
Result<ProjectSummary> project_summary(Project& project, std::size_t history);

// The same with the snapshot list already taken.
ProjectSummary project_summary_with(Project& project, std::vector<SnapshotInfo> snapshots, std::size_t history);

}  // namespace tw::core::project
