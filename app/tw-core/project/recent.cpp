/*
 * Keeps the list of recently used projects, handled whole as one ProjectsIndex. Recording a
 * project goes through touch_recent_in: read_index loads the list, a file that doesn't read is
 * moved aside, touch_recent_project changes the copy in memory and write_projects_index puts it
 * back. recent_project_summaries goes the other way, from the list to the project folders, and
 * leaves the list as it was.
 */
#include "tw-core/project/recent.hpp"

#include <algorithm>
#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::core::project {

std::filesystem::path projects_index_path(const std::filesystem::path& app_data) {
  return app_data / "projects.json";
}

namespace {

struct IndexRead {
  ProjectsIndex index;
  bool broken = false;  // something is there that doesn't read
};

IndexRead read_index(const std::filesystem::path& path) {
  auto index = read_json_document<ProjectsIndex>(path);
  if (index) return {std::move(*index), false};
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link counts as something there too, not
  // as a missing file.
  const bool there = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  return {ProjectsIndex{}, there};
}

}  // namespace

ProjectsIndex read_projects_index(const std::filesystem::path& path) { return read_index(path).index; }

void touch_recent_project(ProjectsIndex& index, const Project& project) {
  std::string path = project.folder.string();
  std::erase_if(index.projects, [&](const RecentProject& p) { return p.path == path; });
  index.projects.insert(index.projects.begin(),
                        RecentProject{std::move(path), project.file.name, disc::now_utc_iso8601()});
  // With 50 others listed the insert makes 51 and the last one goes; a project already listed was
  // erased first, so 50 stay 50.
  if (index.projects.size() > kRecentProjectsCap) index.projects.resize(kRecentProjectsCap);
}

Result<void> write_projects_index(const ProjectsIndex& index, const std::filesystem::path& path) {
  const auto folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty()) {
    // The call answers false for a folder that exists too, so ec alone tells a failure.
    if (std::filesystem::create_directories(folder, ec); ec) return std::unexpected(CoreError::io_write(folder, ec));
  }
  return write_json_document(path, index);
}

Result<void> touch_recent_in(const std::filesystem::path& app_data, const Project& project) {
  const auto path = projects_index_path(app_data);
  IndexRead read = read_index(path);
  if (read.broken) {
    std::filesystem::path bad = path;
    bad += kBadIndexSuffix;
    // A failed move ends here, before the write below could replace the broken list. After a good
    // one read.index is empty, so the new list holds this project alone.
    if (auto moved = platform::rename_over(path, bad); !moved) return std::unexpected(CoreError::io_write(bad, moved.error()));
  }
  touch_recent_project(read.index, project);
  return write_projects_index(read.index, path);
}

std::vector<ProjectSummary> recent_project_summaries(const std::filesystem::path& app_data, std::size_t history) {
  const ProjectsIndex index = read_projects_index(projects_index_path(app_data));
  std::vector<ProjectSummary> out;
  for (const auto& entry : index.projects) {
    auto project = open_project(entry.path);
    // A manifest a crash cut short, or one a stopped recovery left missing,
    // keeps the project listed: opening it answers PROJECT_BAD_FILE or
    // PROJECT_MANIFEST_MISSING, and the projects page offers the recovery.
    if (!project && (project.error().kind() == CoreErrorKind::ProjectBadFile ||
                     project.error().kind() == CoreErrorKind::ProjectManifestMissing)) {
      project = open_project_documents(entry.path);
    }
    if (!project) continue;
    auto summary = project_summary(*project, history);
    if (summary) out.push_back(std::move(*summary));
  }
  return out;
}

}  // namespace tw::core::project
