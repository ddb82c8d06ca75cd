#pragma once
// The staged files a project's manifest serves: each entry's current object
// under its key and every id of its alias group. Where several entries claim
// one id, the last in key order serves it. An object that can't be read is
// kept as that file's error instead of failing the whole overlay, so one bad
// object costs one file.

#include <filesystem>
#include <map>
#include <string>

#include "tw-core/error/core_error.hpp"
#include "tw-core/overlay/staged_files.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::project {

struct StagedChange;

struct ProjectOverlay {
  overlay::StagedFiles files;
  // id -> IO or BLOB_CORRUPT of its object, naming the manifest entry's file
  std::map<std::string, CoreError, std::less<>> broken;
  friend bool operator==(const ProjectOverlay&, const ProjectOverlay&);
};

// Reads every entry's object once.
ProjectOverlay build_project_overlay(const ProjectPath& objects, const Manifest& manifest);
ProjectOverlay build_project_overlay(const std::filesystem::path& objects, const Manifest& manifest);

// Updates `overlay` (built from the manifest before `change`) to what
// build_project_overlay answers for `manifest` (after it), touching only the
// ids the change names. Objects are read only for other entries that claim
// one of those ids.
void apply_staged_change(ProjectOverlay& overlay, const ProjectPath& objects, const Manifest& manifest,
                         const StagedChange& change);
void apply_staged_change(ProjectOverlay& overlay, const std::filesystem::path& objects, const Manifest& manifest,
                         const StagedChange& change);

}  // namespace tw::core::project
