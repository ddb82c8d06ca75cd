#pragma once
// The world picture and index commands of the World pages: world_new_areas
// (the new-area ids that exist), world_chunk_export (a chunk as 3D tools'
// files), the chunk views (world_chunk, world_mesh, world_layers, world_chunk_tim, world_stand_spot,
// world_baked_heights), world_walk_path (an actor's walk from its spot), world_index (the
// chunk and pack summary as JSON), world_overview and world_interiors (the
// two sheets, drawn once per world entry and size) and world_topdown (one
// chunk from above, drawn on every call), the pictures as binary replies.
// Each takes the world cache's entry in its own step and draws on the
// blocking pool.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/pack_views.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/chunk_export.hpp"
#include "tw-core/world/map/chunk_views.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/map/worldmap.hpp"
#include "tw-core/world/walk_path.hpp"

namespace tw::editor::commands {

// Argument normalisation: k snaps to 32, 64 or 128 (absent 128); the tile is
// held to 32..256 (absent 96); the top-down size to 32..2048 (absent 1024);
// the style is groups for exactly "groups", else textured.
std::uint32_t overview_k(std::optional<std::uint32_t> k);
std::uint32_t interiors_tile(std::optional<std::uint32_t> tile);
std::uint32_t topdown_size(std::optional<std::uint32_t> size);
core::world::TopDownStyle topdown_style(const std::optional<std::string>& style);

// The bodies, on the entry's file source.
core::SharedBytes overview_body(const world::WorldEntry& entry, std::uint32_t k);
core::SharedBytes interiors_body(const world::WorldEntry& entry, std::uint32_t tile);
// CHUNK_RANGE, the chunk file's read error, CHUNK_BAD "chunk/{} did not parse".
core::CommandResult<core::Bytes> topdown_body(const world::WorldEntry& entry, std::uint32_t id, std::uint32_t size,
                                              core::world::TopDownStyle style,
                                              const std::optional<core::world::Frame>& frame);

// NO_DISC "No disc is open." first; JOB_PANICKED when a body throws.
core::CommandResult<core::world::WorldIndexReply> world_index(dispatch::CallContext& ctx, state::AppState& app,
                                                             world::WorldCache& cache);
core::CommandResult<dispatch::BinaryReply> world_overview(dispatch::CallContext& ctx, state::AppState& app,
                                                          world::WorldCache& cache, std::optional<std::uint32_t> k);
core::CommandResult<dispatch::BinaryReply> world_interiors(dispatch::CallContext& ctx, state::AppState& app,
                                                           world::WorldCache& cache,
                                                           std::optional<std::uint32_t> tile);
core::CommandResult<dispatch::BinaryReply> world_topdown(dispatch::CallContext& ctx, state::AppState& app,
                                                         world::WorldCache& cache, std::uint32_t id,
                                                         std::optional<std::uint32_t> size,
                                                         std::optional<std::string> style,
                                                         std::optional<core::world::Frame> frame);

// Writes the chunk as the project has it into "chunk-NNN" under `dir`:
// NO_DISC, CHUNK_RANGE, the chunk's read error, then the export's (IO
// "could not write {folder}: {reason}", a refused output path among them).
// With `replace` false (it defaults to true) an existing "chunk-NNN" is kept
// and the answer is EXPORT_EXISTS "chunk-NNN is already in that folder".
core::CommandResult<core::world::ChunkExportReply> world_chunk_export(dispatch::CallContext& ctx,
                                                                      state::AppState& app, std::uint32_t id,
                                                                      std::string dir,
                                                                      std::optional<bool> replace);

// Chunk views, each NO_DISC first, then CHUNK_RANGE and the chunk's read error.
// The chunk's summary; CHUNK_BAD "chunk/{} did not parse" when the summary refuses it.
core::CommandResult<core::world::ChunkInfo> world_chunk(dispatch::CallContext& ctx, state::AppState& app,
                                                        std::uint32_t id);
// The draw groups, their extent and the layer sizes; CHUNK_BAD "chunk/{} did not parse".
core::CommandResult<core::world::MeshReply> world_mesh(dispatch::CallContext& ctx, state::AppState& app,
                                                       std::uint32_t id);
// The 49152 bytes of walk heights and zones, as the project has them or, with
// `retail`, as the disc has them (a new area has no disc chunk: CHUNK_RANGE).
core::CommandResult<dispatch::BinaryReply> world_layers(dispatch::CallContext& ctx, state::AppState& app,
                                                        std::uint32_t id, std::optional<bool> retail);
// The texture page as a picture; NOT_A_TIM "chunk/{} is untextured".
core::CommandResult<dispatch::BinaryReply> world_chunk_tim(dispatch::CallContext& ctx, state::AppState& app,
                                                           std::uint32_t id, std::optional<std::uint32_t> row,
                                                           std::optional<std::uint32_t> col);
// The spot at (x, z) or the nearest within 1024 units; none when there is none.
core::CommandResult<std::optional<core::world::StandSpot>> world_stand_spot(dispatch::CallContext& ctx,
                                                                           state::AppState& app,
                                                                           world::WorldCache& cache,
                                                                           std::uint32_t chunk, std::int16_t x,
                                                                           std::int16_t z);
// The project's baked heights, then the disc's: 65536 bytes.
core::CommandResult<dispatch::BinaryReply> world_baked_heights(dispatch::CallContext& ctx, state::AppState& app,
                                                               std::uint32_t id);
// Where an actor walks from its spot, on the blocking pool: CHUNK_RANGE
// first, then NO_DISC, the pack's and chunk's read errors (as the project has
// them), NPC_BAD, EXE_TABLES; none for an actor that cannot walk.
core::CommandResult<std::optional<core::world::WalkPath>> world_walk_path(dispatch::CallContext& ctx,
                                                                         state::AppState& app,
                                                                         core::world::WalkRequest req);

// The pack views, on the blocking pool: an area's triggers (CHUNK_RANGE
// first, then NO_DISC, then the chosen pack's view error), one line per
// retail chunk (NO_DISC) and every pack's character budget (NO_DISC).
// world_triggers' body on the caller's thread (an agent's connection has a
// thread of its own and reads it there).
core::CommandResult<core::npc::TriggersReply> area_triggers(state::AppState& app, world::WorldCache& cache,
                                                            std::uint32_t id,
                                                            const std::optional<std::vector<std::uint16_t>>& flags,
                                                            std::optional<std::uint32_t> pack);
core::CommandResult<core::npc::TriggersReply> world_triggers(dispatch::CallContext& ctx, state::AppState& app,
                                                             world::WorldCache& cache, std::uint32_t id,
                                                             std::optional<std::vector<std::uint16_t>> flags,
                                                             std::optional<std::uint32_t> pack);
core::CommandResult<std::vector<world::ChunkContents>> world_contents(
    dispatch::CallContext& ctx, state::AppState& app, world::WorldCache& cache,
    std::optional<std::vector<std::uint16_t>> flags);
core::CommandResult<std::vector<world::PackBudgetRow>> world_pack_budgets(dispatch::CallContext& ctx,
                                                                          state::AppState& app,
                                                                          world::WorldCache& cache);

// The new areas that exist, ascending (inline; never fails).
std::vector<std::uint32_t> world_new_areas(dispatch::CallContext& ctx, state::AppState& app);

void register_world_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
