#pragma once
// The Play session's image: the project as it is now, built in memory into
// the sectors it lays over the open disc, and the disc image of a finished
// build for playing that build as it was made.

#include <cstdint>
#include <filesystem>
#include <map>

#include "editor/state/app_state.hpp"
#include "tw-core/build/plan.hpp"
#include "tw-core/cdrom/sector.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

struct PlayImage {
  state::DiscHandle disc;  // the open disc it was built over
  // Every sector the build writes over the disc, by LBA, encoded as written.
  std::map<std::uint32_t, core::cdrom::RawSector> sector_map;
  std::uint32_t sectors = 0;  // the built image's length
  core::build::BuildPlan plan;
  core::Bytes exe;  // the executable the sectors were built with: the project's, else the disc's
};

// NO_DISC "No disc is open.", a staged object that can't be read, or the
// build's own error. Writes nothing.
core::CommandResult<PlayImage> build_play_image(state::AppState& app);

// The `bin` of build `number` of the open project. NO_PROJECT "Open a project
// first.", BUILD_NOT_FOUND "The project has no build #N.", BUILD_NO_IMAGE
// "Build #N has no disc image on disk any more."
core::CommandResult<std::filesystem::path> build_image_path(state::AppState& app, std::uint32_t number);

}  // namespace tw::editor::commands
