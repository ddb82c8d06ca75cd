/*
 * Paints height and zone cells into one chunk and stages the result in the project.
 * chunk_layers_body takes the edit lock, checks the disc, the project and the chunk id in that
 * order, then picks one of two ways. A chunk with a kit scene goes through the seam's paint
 * callback; another is read, changed and staged here. Both ways fill the same reply and leave
 * staging to the last step that can fail, so an earlier error leaves the project as it was.
 */
#include "editor/commands/world/layers.hpp"

#include <string>
#include <utility>

#include "editor/commands/world/kit_seam.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/area/chunk_cells.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands::edits {

namespace {

namespace cedit = core::edit;

// The kit's rebuild of a chunk with a scene: the cells checked first, the
// clamped cells read from the heights the kit encoded.
core::CommandResult<ChunkLayersReply> paint_through_kit(state::AppState& app, const state::EditLock& edit,
                                                        const core::fs::OpenDisc& disc, world::WorldCache& cache,
                                                        std::uint32_t chunk, std::span<const cedit::CellWrite> heights,
                                                        std::span<const cedit::CellWrite> zones) {
  // The callback gets cells that have passed this check, so it can use them as indexes, and a bad
  // cell costs no kit run.
  if (auto checked = cedit::check_cell_writes(heights, zones); !checked) {
    return std::unexpected(core::to_command_error(std::move(checked.error())));
  }
  auto painted = chunk_kit_seam().paint(app, edit, disc, cache, chunk, heights, zones);
  if (!painted) return std::unexpected(std::move(painted.error()));
  ChunkLayersReply reply;
  reply.sizes = painted->sizes;
  // The callback returns no list of clamped cells, so it is worked out from the heights that the
  // model was encoded from, over the whole grid.
  reply.clamped = cedit::clamped_height_cells(painted->heights, 0, core::world::kCells);
  // The chunk and its scene land in one write.
  auto summary =
      project::stage_project_files(app, edit, std::move(painted->files), std::move(painted->side), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

}  // namespace

// The cache is used on the kit's way alone; the direct way reads through the disc and the app
// state.
core::CommandResult<ChunkLayersReply> chunk_layers_body(state::AppState& app, world::WorldCache& cache,
                                                        std::uint32_t chunk, std::span<const cedit::CellWrite> heights,
                                                        std::span<const cedit::CellWrite> zones) {
  // Held from before the current chunk is read until it is staged. Without it two paints could
  // start from the same bytes, and the later one would drop the cells of the first.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // The id is checked before it becomes part of a file name or reaches the kit.
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  // Both callbacks are needed: with a scene but no paint callback the chunk is painted directly.
  if (chunk_has_kit_scene(app, chunk) && chunk_kit_seam().paint) {
    return paint_through_kit(app, edit, *disc, cache, chunk, heights, zones);
  }
  const std::string id = "chunk/" + std::to_string(chunk);
  // Two copies are read: the disc's own chunk, and below it the one to paint on, which is the
  // project's copy once one is staged. So a second paint keeps the cells of the first.
  auto retail = core::fs::read_disc_file(*disc, id);
  if (!retail) return std::unexpected(std::move(retail.error()));
  auto current = app.read_file_overlay_first(*disc, id);
  if (!current) return std::unexpected(std::move(current.error()));
  auto painted = cedit::apply_chunk_cells(*retail, *current, heights, zones);
  if (!painted) return std::unexpected(core::to_command_error(std::move(painted.error())));
  // The project field stays null until staging has returned a summary. The sizes and clamped cells
  // are taken out here, and the bytes are moved into the file list after that.
  ChunkLayersReply reply{std::nullopt, painted->sizes, std::move(painted->clamped)};
  std::vector<project::FileBytes> files;
  files.push_back({id, std::move(painted->bytes)});
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

namespace {

core::CommandResult<ChunkLayersReply> edits_chunk_layers(dispatch::CallContext&, state::AppState& app,
                                                         world::WorldCache& cache, std::uint32_t chunk,
                                                         std::vector<cedit::CellWrite> heights,
                                                         std::vector<cedit::CellWrite> zones) {
  // The spans point into this handler's own vectors, which live until the call returns.
  return chunk_layers_body(app, cache, chunk, heights, zones);
}

}  // namespace

void register_layer_commands(dispatch::CommandTable& table) {
  table.add_inline("edits_chunk_layers", &edits_chunk_layers, dispatch::state<state::AppState>("state"),
                   dispatch::state<world::WorldCache>("world"), dispatch::arg<std::uint32_t>("chunk"),
                   dispatch::arg<std::vector<cedit::CellWrite>>("heights"),
                   dispatch::arg<std::vector<cedit::CellWrite>>("zones"));
}

}  // namespace tw::editor::commands::edits
