#pragma once
// Examine spots added to an area: an added actor with no model standing on a
// cell of a chunk, in the NPC pack that serves the chunk, whose program makes
// a bed offer rest, a sign show its line, a chest give its item once or a
// shop open. The command edits_spot_add checks the disc and the project
// first; the house builder calls stage_spot_add for its furniture, with a
// given wake point for a bed and the interior's area number.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "editor/commands/scripts/pack_road.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

struct SpotAdded {
  std::optional<core::project::ProjectSummary> project;
  std::uint32_t pack = 0;
  std::uint32_t slot = 0;
  std::string label;                               // "Bed", "Sign", "Chest" or "Shop"
  std::optional<std::array<std::int16_t, 2>> wake;  // a bed's wake point, x then z
  PackStates undo;                                  // the pack before and after, for edits_pack_step

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SpotAdded>("SpotAdded", field("project", &SpotAdded::project), field("pack", &SpotAdded::pack),
                             field("slot", &SpotAdded::slot), field("label", &SpotAdded::label),
                             field("wake", &SpotAdded::wake), field("undo", &SpotAdded::undo));
  }
  friend bool operator==(const SpotAdded&, const SpotAdded&) = default;
};

// A bed whose wake point the caller gives: no search, and no wake answered.
struct BedWakingAt {
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
};
using SpotAsk = std::variant<core::edit::SpotKind, BedWakingAt>;

struct SpotPlace {
  std::uint32_t chunk = 0;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::uint16_t dir = 0;
};

// Under the caller's edit lock, with a disc and a project open. CHUNK_RANGE,
// CHUNK_CELL, the serving pack's errors, ACTOR_NO_PACK, the walk map's
// errors, SPOT_ON_WALL, SPOT_UNREACHABLE, the script's (SPOT_EMPTY_LINE,
// SPOT_CHEST_FLAG, SPOT_PRESET, markup errors), the readers', the rebuild's,
// NPC_BAD_HEADER, SPOT_INVALID and the project store's. A refusal stages
// nothing. `flags` only choose the serving pack.
core::CommandResult<SpotAdded> stage_spot_add(state::AppState& app, world::WorldCache& cache,
                                              const state::EditLock& edit, const state::DiscHandle& disc,
                                              const SpotPlace& where, const SpotAsk& preset,
                                              const std::unordered_set<std::uint16_t>& flags,
                                              std::optional<std::uint16_t> area);

// The command body: NO_DISC, NO_PROJECT, then stage_spot_add.
core::CommandResult<SpotAdded> edits_spot_add_run(state::AppState& app, world::WorldCache& cache,
                                                  const SpotPlace& where, const core::edit::SpotKind& preset,
                                                  const std::optional<std::vector<std::uint16_t>>& flags);

void register_spot_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
