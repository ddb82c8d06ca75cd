#pragma once
// The mounted base: immutable once built, shared through AppState's
// "base lock" and replaced whole by the next mount.

#include <filesystem>
#include <string>

#include "editor/state/app_state.hpp"
#include "tw-core/base/base_manifest.hpp"
#include "tw-core/base/materialise.hpp"

namespace tw::editor::state {

struct MountedBase {
  core::base::BaseManifest manifest;  // from the project's copy of the base
  core::base::Materialised image;
  std::string source_crc32;
  // The project folder joined with "base" when the mount finished; empty with no project.
  std::filesystem::path project_base_dir;
  // The retail disc the base was applied to.
  DiscHandle retail;
};

}  // namespace tw::editor::state
