#pragma once
// What the kit's Land, Sculpt and Ground tools may paint on a chunk and what
// its kit scene already holds, read from the chunk as it was before the kit
// first changed it, and the picture of the ground materials. Nothing here
// writes.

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

// One view per chunk in the order asked; the first failing chunk fails all.
core::CommandResult<std::vector<LandView>> kit_land(state::AppState& app, const std::vector<std::uint32_t>& chunks);
core::CommandResult<std::vector<SculptView>> kit_sculpt(state::AppState& app,
                                                        const std::vector<std::uint32_t>& chunks);
core::CommandResult<GroundView> kit_ground(state::AppState& app, std::uint32_t chunk);
// The eight ground materials as a PNG, drawn with a new area's textures.
core::CommandResult<core::Bytes> kit_ground_swatches(state::AppState& app, world::WorldCache& cache);

void register_kit_view_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
