#pragma once
// What the area edit commands ask of the construction kit: whether the
// project keeps a kit scene for a chunk, and the rebuild of such a chunk
// through its scene with painted cells. The kit lends them when its commands
// are registered (commands/kit/kit_run.hpp); until then no chunk has a scene.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands::edits {

// A chunk rebuilt through its kit scene, not yet staged: every file of the
// edit, the chunk's sizes and the walk heights its model was encoded from.
struct KitPaint {
  std::vector<project::FileBytes> files;
  core::edit::ChunkSizes sizes;
  std::vector<std::uint16_t> heights;
  // The scene the files were built from, staged with them in one write.
  std::vector<core::project::SideFile> side;
};

struct ChunkKitSeam {
  std::function<bool(state::AppState&, std::uint32_t chunk)> has_scene;
  // Runs the chunk's scene with the cells as its height and zone paint and
  // nothing else, under the caller's edit lock; stages nothing.
  std::function<core::CommandResult<KitPaint>(state::AppState&, const state::EditLock&, const core::fs::OpenDisc&,
                                              world::WorldCache&, std::uint32_t chunk,
                                              std::span<const core::edit::CellWrite> heights,
                                              std::span<const core::edit::CellWrite> zones)>
      paint;
};
void set_chunk_kit_seam(ChunkKitSeam seam);
ChunkKitSeam chunk_kit_seam();

// Whether the project keeps a kit scene for the chunk (false until the kit
// lends the seam).
bool chunk_has_kit_scene(state::AppState& app, std::uint32_t chunk);

}  // namespace tw::editor::commands::edits
