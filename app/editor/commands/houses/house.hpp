#pragma once
// The house designer's commands: the check the House workbench runs after
// every change (the design's problems and what it costs), and the 3D
// preview of the built house. Both rest on one build core that reads what a
// build needs from the reading disc (the style's pages, the yard's stock
// props and the village chunk's video memory), builds the house prefab and
// measures it. Retail data always comes from the disc image itself, never
// from the project's staged files.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/house/sight.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/house/yard.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// The geometry section's budget of a chunk file, reported beside every
// measured inside storey.
inline constexpr std::uint32_t kHouseMeshBudget = 174080;

// One storey of a built inside as the check reports it.
struct InsidePreview {
  std::int8_t storey = 0;  // -1 for a cellar
  std::uint32_t polygons = 0;
  std::uint32_t tiles = 0;
  std::uint32_t palettes = 0;
  std::uint32_t mesh = 0;
  std::uint32_t mesh_budget = kHouseMeshBudget;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<InsidePreview>("InsidePreview", field("storey", &InsidePreview::storey),
                                 field("polygons", &InsidePreview::polygons), field("tiles", &InsidePreview::tiles),
                                 field("palettes", &InsidePreview::palettes), field("mesh", &InsidePreview::mesh),
                                 field("meshBudget", &InsidePreview::mesh_budget));
  }
  friend bool operator==(const InsidePreview&, const InsidePreview&) = default;
};

// The reply of house_design_check.
struct HouseCheck {
  std::vector<core::house::HouseProblem> problems;
  std::optional<core::house::HouseBudget> cost;
  std::vector<InsidePreview> inside;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseCheck>("HouseCheck", field("problems", &HouseCheck::problems),
                              field("cost", &HouseCheck::cost), field("inside", &HouseCheck::inside));
  }
  friend bool operator==(const HouseCheck&, const HouseCheck&) = default;
};

// The disc house builds read from (a mounted base's image is the open
// disc); NO_DISC "No disc is open." without one.
core::CommandResult<state::DiscHandle> house_reading_disc(state::AppState& app);
// The texture page of `chunk/<n>` of the reading disc.
core::CommandResult<core::house::PageSource> load_chunk_for_page(state::AppState& app, std::uint32_t chunk);
// The village page and the style's page; STYLE for an unknown style.
core::CommandResult<core::house::StylePages> load_style_page(state::AppState& app,
                                                             const core::house::HouseDesign& design);
// A stock item's prefab, built once per disc image and item for the
// process's life and copied out of the cache ("props lock").
core::CommandResult<core::kit::Prefab> load_stock_props(state::AppState& app, world::WorldCache& cache,
                                                        const std::string& id);
// The yard's props (each yard prop id once) and the village chunk's video
// memory; nothing for a design without a yard.
core::CommandResult<core::house::YardStock> load_yard_props(state::AppState& app, world::WorldCache& cache,
                                                            const core::house::HouseDesign& design);

struct BuiltHouse {
  core::kit::Prefab prefab;
  core::house::HouseBudget budget;
};
// The house prefab of a design that passed the checks, and its cost.
core::CommandResult<BuiltHouse> check_and_build_design(state::AppState& app, world::WorldCache& cache,
                                                       const core::house::HouseDesign& design);

// A built house standing in the middle of a scratch area of flat ground,
// made in memory only: the chunk with the house placed, the build, and the
// walk cell the footprint's first cell stands on.
struct ScratchHouse {
  core::edit::ChunkModel chunk;
  BuiltHouse house;
  std::uint8_t col = 0;
  std::uint8_t row = 0;
};
// `chunk` is the new-area id the scratch area pretends to have (its ground
// and the pages its video memory gathers). NO_DISC before the build; the
// build's, the encoding's and the placement's errors as they are.
core::CommandResult<ScratchHouse> house_scratch_chunk(state::AppState& app, world::WorldCache& cache,
                                                      const core::house::HouseDesign& design, std::uint32_t chunk);

// The check's inside step for a design whose house built: its inside built
// at the preview areas, the builder's problems appended to `problems` (a
// failure as one problem) and one entry per built storey.
std::vector<InsidePreview> house_check_inside(state::AppState& app, world::WorldCache& cache,
                                              const core::house::HouseDesign& design,
                                              std::vector<core::house::HouseProblem>& problems);

// Problems, cost and the inside's storeys; build failures are problems.
HouseCheck house_design_check(state::AppState& app, world::WorldCache& cache, const core::house::HouseDesign& design);

// The field camera's scene for a design, outside (no storey) or one inside
// storey: found in the one-scene cache under the design's text, the storey
// and the disc image, else built (outside of the cache's lock) and cached.
core::CommandResult<std::shared_ptr<const core::house::CameraScene>> camera_sight_run(
    state::AppState& app, world::WorldCache& cache, const core::house::HouseDesign& design,
    std::optional<std::int8_t> storey);

// The house_camera_sight command's body, on the caller's thread (the
// command hands it to the blocking pool; an agent's connection has a thread
// of its own): the field camera's sight of the Knight over a design at `yaw`
// (4096 to a turn), outside (no storey) or on one inside storey, over the
// scene from camera_sight_run.
core::CommandResult<core::house::CameraSight> house_camera_sight(state::AppState& app, world::WorldCache& cache,
                                                                 const core::house::HouseDesign& design,
                                                                 std::optional<std::int8_t> storey, std::int16_t yaw);

void register_house_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
