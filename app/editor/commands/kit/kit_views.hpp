#pragma once
// What the kit's Land, Sculpt and Ground tools may paint on a chunk and what
// its kit scene already holds, read from the chunk as it was before the kit
// first changed it, the picture of the ground materials, and what the
// project's chunk holds that the disc's doesn't. Nothing here writes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

struct LandView {
  std::uint32_t chunk = 0;
  bool editable = false;
  std::optional<std::string> why;
  std::vector<bool> sea;  // the 32 × 32 land tiles row by row: true for sea
  std::optional<core::edit::LandMap> map;
  std::vector<std::uint8_t> zones;     // zones 64…239 in use, the most used first
  std::vector<std::int16_t> heights;  // the 128 × 128 walk heights row by row

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = LandView;
    return record<R>("LandView", field("chunk", &R::chunk), field("editable", &R::editable), field("why", &R::why),
                     field("sea", &R::sea), field("map", &R::map), field("zones", &R::zones),
                     field("heights", &R::heights));
  }
  friend bool operator==(const LandView&, const LandView&) = default;
};

struct SculptView {
  std::uint32_t chunk = 0;
  bool editable = false;
  std::optional<std::string> why;
  std::optional<std::vector<std::int16_t>> points;  // the stored sculpt map's points

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = SculptView;
    return record<R>("SculptView", field("chunk", &R::chunk), field("editable", &R::editable),
                     field("why", &R::why), field("points", &R::points));
  }
  friend bool operator==(const SculptView&, const SculptView&) = default;
};

struct GroundView {
  bool paintable = false;
  std::optional<core::edit::GroundMap> map;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GroundView>("GroundView", field("paintable", &GroundView::paintable),
                              field("map", &GroundView::map));
  }
  friend bool operator==(const GroundView&, const GroundView&) = default;
};

// One line of world_chunk_changes: the part of the chunk it is about
// ("geometry", "textures", "texels", "palettes", "file", "placement",
// "pieces", "cuts", "ground", "sculpt", "land"), what differs in a sentence,
// what it concerns, and the placement's id for a placement's line.
struct ChunkChange {
  std::string part;
  std::string label;
  std::string target;
  std::optional<std::string> placement;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ChunkChange;
    return record<R>("ChunkChange", field("part", &R::part), field("label", &R::label),
                     field("target", &R::target), field("placement", &R::placement));
  }
  friend bool operator==(const ChunkChange&, const ChunkChange&) = default;
};

// The chunk as the project has it against the disc's: its polygons, texels
// and palettes (a chunk whose files don't parse counts its differing bytes),
// then what its kit scene holds, each placement on a line of its own. A new
// area has no disc chunk and lists its scene alone. Walk heights and zones
// are left to world_layers. NO_DISC, CHUNK_RANGE, the chunk's read errors
// and the scene's (IO, SCENE_BAD).
core::CommandResult<std::vector<ChunkChange>> world_chunk_changes(state::AppState& app, std::uint32_t chunk);

// One view per chunk in the order asked; the first failing chunk fails all.
core::CommandResult<std::vector<LandView>> kit_land(state::AppState& app, const std::vector<std::uint32_t>& chunks);
core::CommandResult<std::vector<SculptView>> kit_sculpt(state::AppState& app,
                                                        const std::vector<std::uint32_t>& chunks);
core::CommandResult<GroundView> kit_ground(state::AppState& app, std::uint32_t chunk);
// The eight ground materials as a PNG, drawn with a new area's textures.
core::CommandResult<core::Bytes> kit_ground_swatches(state::AppState& app, world::WorldCache& cache);

void register_kit_view_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
