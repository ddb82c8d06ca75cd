/*
 * Joins a project's in-memory documents, its snapshot list and the tail of its history log into
 * one answer. Only the snapshot listing can fail the call, and it runs first, so no history is
 * read after such a failure.
 */
#include "tw-core/project/summary.hpp"

#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::core::project {

ProjectSummary project_summary_with(Project& project, std::vector<SnapshotInfo> snapshots, std::size_t history) {
  ProjectSummary s;
  s.path = project.folder.string();
  s.id = project.file.id;
  s.name = project.file.name;
  s.disc = project.file.disc;
  // The disc path lives in the optional local document, so a project without one reports none.
  s.disc_path = project.local ? project.local->disc_path : std::nullopt;
  s.base = project.file.base;
  s.changed_files = project.manifest.entries.size();
  s.manifest_rev = project.manifest.rev;
  s.snapshots = std::move(snapshots);
  HistoryTail tail = read_history_tail(project, history);
  s.history = std::move(tail.events);
  s.history_skipped = tail.skipped;
  return s;
}

Result<ProjectSummary> project_summary(Project& project, std::size_t history) {
  auto snapshots = list_snapshots(project);
  if (!snapshots) return std::unexpected(std::move(snapshots.error()));
  return project_summary_with(project, std::move(*snapshots), history);
}

}  // namespace tw::core::project
