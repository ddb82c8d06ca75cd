#pragma once
// projects.json in the application-data folder: the projects created or
// opened most recently, newest first, at most 50, one per path text.

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::core::project {

struct Project;

inline constexpr std::size_t kRecentProjectsCap = 50;

std::filesystem::path projects_index_path(const std::filesystem::path& app_data);

// What a copy of an unreadable projects.json is kept as, beside it.
inline constexpr std::string_view kBadIndexSuffix = ".bad";

// A missing, unreadable or invalid file reads as an empty index (schema 1).
ProjectsIndex read_projects_index(const std::filesystem::path& path);

// Puts the project first, named as now, stamped now; drops any other entry
// of the same path text and everything past the 50th.
void touch_recent_project(ProjectsIndex& index, const Project& project);

// Makes the file's folder (IO naming it), then writes the document.
Result<void> write_projects_index(const ProjectsIndex& index, const std::filesystem::path& path);

// Reads, touches and writes the list in `app_data`. A file there that doesn't
// read is first kept as projects.json.bad (replacing an older one), so a list
// broken by hand or by a crash can still be mended.
Result<void> touch_recent_in(const std::filesystem::path& app_data, const Project& project);

// The summaries of the listed projects that open and summarise, in list
// order, with `history` events each. The projects are only read.
std::vector<ProjectSummary> recent_project_summaries(const std::filesystem::path& app_data,
                                                     std::size_t history);

}  // namespace tw::core::project
