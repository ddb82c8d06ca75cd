#pragma once
// The construction kit's calls into the house designer. What dropping a
// prefab into an area would cost, worked out by placing it into a copy of
// the chunk exactly as the construction kit would and encoding the result
// (nothing is written or staged); and the quick log house added to the
// project's prefab library.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/commands/houses/house.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/kit_args.hpp"
#include "tw-core/kit/prefab_store.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

struct PlaceCost {
  bool fits = false;
  std::optional<std::string> reason;  // the failing step's message; none when it fits
  std::uint32_t polygons = 0;
  std::uint32_t vertices = 0;
  std::uint32_t tiles = 0;
  std::uint32_t palettes = 0;  // palettes the placing adds; 0 when it fails
  std::uint32_t mesh_before = 0;
  std::uint32_t mesh_after = 0;  // mesh_before when the placing or its measure fails
  std::uint32_t mesh_budget = kHouseMeshBudget;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlaceCost>("PlaceCost", field("fits", &PlaceCost::fits), field("reason", &PlaceCost::reason),
                             field("polygons", &PlaceCost::polygons), field("vertices", &PlaceCost::vertices),
                             field("tiles", &PlaceCost::tiles), field("palettes", &PlaceCost::palettes),
                             field("meshBefore", &PlaceCost::mesh_before), field("meshAfter", &PlaceCost::mesh_after),
                             field("meshBudget", &PlaceCost::mesh_budget));
  }
  friend bool operator==(const PlaceCost&, const PlaceCost&) = default;
};

struct PlaceAt {
  std::uint8_t col = 0;
  std::uint8_t row = 0;
  std::uint8_t rot = 0;
  std::int16_t lift = 0;
};

// NO_DISC, CHUNK_RANGE, NO_PROJECT, PREFAB_MISSING and the chunk's read,
// parse and first measure fail it; everything that keeps the prefab out is
// a reply with `fits` false.
core::CommandResult<PlaceCost> kit_place_cost_run(state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
                                                  const std::string& prefab, const PlaceAt& at);

void register_kit_place_cost_command(dispatch::CommandTable& table);

// The log house of `spec` built from the unchanged village chunk of the
// reading disc and saved under a fresh id made from its name. NO_DISC,
// NO_PROJECT, the chunk's read and parse, HOUSE_SIZE, HOUSE_MODULE and the
// save's IO fail it; nothing is written before the save.
core::CommandResult<core::kit::PrefabSummary> kit_build_house_run(state::AppState& app,
                                                                  const core::kit::HouseSpec& spec,
                                                                  const KitTools& tools);

void register_kit_build_house_command(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
