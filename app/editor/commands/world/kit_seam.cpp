/*
 * Holds one process-wide seam behind a mutex and hands out copies, so callbacks run with the mutex
 * released and may call back in here.
 */
#include "editor/commands/world/kit_seam.hpp"

#include <mutex>
#include <utility>

namespace tw::editor::commands::edits {

namespace {

std::mutex g_kit_seam_mutex;
ChunkKitSeam g_kit_seam;

}  // namespace

void set_chunk_kit_seam(ChunkKitSeam seam) {
  std::lock_guard lock(g_kit_seam_mutex);
  g_kit_seam = std::move(seam);
}

ChunkKitSeam chunk_kit_seam() {
  std::lock_guard lock(g_kit_seam_mutex);
  return g_kit_seam;
}

bool chunk_has_kit_scene(state::AppState& app, std::uint32_t chunk) {
  const ChunkKitSeam seam = chunk_kit_seam();
  // Calling an empty std::function throws, so an unset seam answers false first.
  return seam.has_scene && seam.has_scene(app, chunk);
}

}  // namespace tw::editor::commands::edits
