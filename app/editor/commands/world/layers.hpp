#pragma once
// Painting single walk-height and zone cells of a chunk (edits_chunk_layers):
// the project's chunk written over the retail chunk, or a chunk with a kit
// scene rebuilt through its scene, staged in one write under the edit lock.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands::edits {

struct ChunkLayersReply {
  std::optional<core::project::ProjectSummary> project;  // null in a sandbox view
  core::edit::ChunkSizes sizes;
  std::vector<std::uint32_t> clamped;  // height cells written as 0, ascending

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ChunkLayersReply;
    return record<R>("ChunkLayersReply", field("project", &R::project), field("sizes", &R::sizes),
                     field("clamped", &R::clamped));
  }
  friend bool operator==(const ChunkLayersReply&, const ChunkLayersReply&) = default;
};

// NO_DISC, NO_PROJECT, CHUNK_RANGE, CHUNK_CELL, CHUNK_CELL_VALUE, the
// readers' errors, CHUNK_SIZE, the chunk's parse and budget errors and the
// project store's; a refusal stages nothing.
core::CommandResult<ChunkLayersReply> chunk_layers_body(state::AppState& app, world::WorldCache& cache,
                                                        std::uint32_t chunk,
                                                        std::span<const core::edit::CellWrite> heights,
                                                        std::span<const core::edit::CellWrite> zones);

void register_layer_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands::edits
