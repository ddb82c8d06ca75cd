#pragma once
// The serving pack and the anchored walk map of a chunk as the editors ask
// for them: through the state's staged files, a captured game view's pack
// assignments first, and the world index's pack tables when the registered
// state's world entry already holds a current index.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/trigger/trigger_table.hpp"
#include "tw-core/world/map/world_index.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::editor::world {

// The open disc's bytes with the state's staged files over them, the
// executable in force, for as long as the snapshot is kept.
struct StateSource {
  state::DiscHandle disc;
  std::shared_ptr<const state::OverlaySource> overlay;
  std::optional<core::release::BootExe> staged_exe;
  core::world::WorldSource source() const;
};
StateSource state_source(state::AppState& app, const state::DiscHandle& disc);

// `packs`: the packs as they are now, when the caller has read them.
core::Result<std::optional<std::uint32_t>> pack_for_chunk(
    state::AppState& app, const state::DiscHandle& disc, std::uint32_t chunk, const core::trigger::FlagReader& flag,
    std::optional<std::span<const core::world::IndexedPack>> packs = std::nullopt);

// Why no door can go on `chunk`, a chunk of the game no pack serves, with the
// few chunks nearest it that a pack serves named as where it can
// (core::world::packless_door_sentence); the reads' errors.
core::Result<std::string> packless_door_refusal(state::AppState& app, const state::DiscHandle& disc,
                                                std::uint32_t chunk, const core::trigger::FlagReader& flag);

// A captured game view (its stamps are its own) never touches the cache.
core::Result<core::world::WalkMap> load_chunk_walk_map(WorldCache& cache, state::AppState& app,
                                                       const state::DiscHandle& disc, std::uint32_t chunk,
                                                       std::span<const core::world::WalkPoint> extra);

}  // namespace tw::editor::world
