/*
 * Tries a prefab out in a chunk to learn its cost, and builds the quick log house into the prefab
 * library. The cost run parses the chunk into a local model, measures it, places the prefab,
 * measures again and encodes; the PlaceCost is all that leaves it. The log house run does write,
 * so it holds the edit lock from its first read to the save. Each run has a registration function
 * beside it that binds it to its command.
 */
#include "editor/commands/houses/house_cost.hpp"

#include <algorithm>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/house/kit_log.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::editor::commands {

namespace kit = core::kit;
using core::CommandResult;

CommandResult<PlaceCost> kit_place_cost_run(state::AppState& app, world::WorldCache& cache, std::uint32_t chunk,
                                            const std::string& prefab_id, const PlaceAt& at) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  auto prefab = kit::load_prefab(kit::prefabs_folder(*project), prefab_id);
  if (!prefab) return std::unexpected(std::move(prefab.error()));
  // The project's staged copy comes before the disc's here, unlike in the house builds, so the
  // cost counts on top of earlier edits.
  auto bytes = app.read_file_overlay_first(*disc, "chunk/" + std::to_string(chunk));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto model = core::edit::parse_chunk(*bytes);
  if (!model) return std::unexpected(core::to_command_error(std::move(model.error())));
  // Done before the first measure, so that mesh_before and mesh_after are taken from the same form
  // of the chunk.
  if (core::fs::is_new_area_chunk(chunk)) core::edit::normalise_texture_page(*model);
  auto before = core::edit::measure_chunk(*model);
  if (!before) return std::unexpected(core::to_command_error(std::move(before.error())));

  PlaceCost cost;
  const kit::PrefabSummary summary = kit::prefab_summary(prefab_id, *prefab);
  cost.polygons = summary.polygons;
  cost.tiles = summary.tiles;
  cost.vertices = static_cast<std::uint32_t>(prefab->pool.size());
  cost.mesh_before = before->mesh;
  // Starts out equal to mesh_before, so a return before the second measure reports no growth.
  cost.mesh_after = before->mesh;

  // The ground under the footprint as the kit finds it, turned with the prefab.
  int ex = static_cast<std::uint8_t>(prefab->area.c1 - prefab->area.c0);
  int ez = static_cast<std::uint8_t>(prefab->area.r1 - prefab->area.r0);
  // An odd number of quarter turns swaps the extents. They are offsets to the last cell and not
  // counts: columns 2 to 7 give ex = 5.
  if (at.rot % 2 == 1) std::swap(ex, ez);
  // Capped because the sum can pass a byte: column 250 with ex = 10 is 260, which would wrap to 4
  // and put the far corner before the near one.
  const auto c1 = static_cast<std::uint8_t>(std::min(at.col + ex, 255));
  const auto r1 = static_cast<std::uint8_t>(std::min(at.row + ez, 255));
  // Where the kit finds no floor level under the footprint, the ground counts as 0.
  const std::int16_t ground = kit::group_floor_levels(*model, at.col, at.row, c1, r1).value_or(0);

  kit::TextureCache textures;
  textures.vram = std::make_shared<const core::vram::Vram>(world::chunk_view_vram(cache, app, disc, chunk, *bytes));
  const kit::PlacementSpot spot{ground, at.lift, at.col, at.row, at.rot};
  // The placing changes the model itself. The model is this function's own, so a placing that
  // fails is dropped with it.
  auto placed = kit::place_prefab_in_chunk(*model, *prefab, spot, textures);
  if (!placed) {
    cost.reason = placed.error().message;
    return cost;
  }
  // Set before the second measure, so a chunk that can't be measured any more still reports the
  // palettes it gained.
  cost.palettes = placed->cluts_new;
  auto after = core::edit::measure_chunk(*model);
  if (!after) {
    cost.reason = after.error().message;
    return cost;
  }
  cost.mesh_after = after->mesh;
  // The last test: the encoded bytes are thrown away and just a failure matters. mesh_after is
  // already filled in, so a chunk that won't encode still shows its size beside the budget.
  if (auto encoded = core::edit::encode_chunk(*model); !encoded) {
    cost.reason = encoded.error().message;
    return cost;
  }
  cost.fits = true;
  return cost;
}

void register_kit_place_cost_command(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::CallContext;
  // Placing and encoding a whole chunk: on the blocking pool.
  table.add_async(
      "kit_place_cost",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c, std::uint32_t chunk, std::string prefab,
         std::uint8_t col, std::uint8_t row, std::uint8_t rot, std::int16_t lift) -> CommandResult<PlaceCost> {
        // Capturing the locals by reference works because ctx.blocking hands back the finished
        // result before they go out of scope.
        auto cost = ctx.blocking([&] { return kit_place_cost_run(s, c, chunk, prefab, PlaceAt{col, row, rot, lift}); });
        if (!cost) return std::unexpected(std::move(cost.error()));
        return std::move(*cost);
      },
      dispatch::state<state::AppState>("state"), dispatch::state<world::WorldCache>("cache"),
      arg<std::uint32_t>("chunk"), arg<std::string>("prefab"), arg<std::uint8_t>("col"), arg<std::uint8_t>("row"),
      arg<std::uint8_t>("rot"), arg<std::int16_t>("lift"));
}

CommandResult<kit::PrefabSummary> kit_build_house_run(state::AppState& app, const kit::HouseSpec& spec,
                                                      const KitTools& tools) {
  // From the read of the village chunk to the prefab's write: one writer at a time.
  const state::EditLock edit = app.lock_edits();
  // Tested ahead of the project so that a missing disc is the first thing reported. The handle
  // isn't kept, since load_chunk_for_page finds the disc itself.
  if (auto disc = house_reading_disc(app); !disc) return std::unexpected(std::move(disc.error()));
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  // The disc's own village chunk, never the project's staged copy.
  auto page = load_chunk_for_page(app, core::house::kVillageChunk);
  if (!page) return std::unexpected(std::move(page.error()));
  auto house = core::house::build_kit_log_house(spec, *page);
  if (!house) return std::unexpected(core::to_command_error(std::move(house.error())));
  // Both pictures are drawn before save_prefab is called, from the prefab as built.
  const kit::PrefabPictures pictures{tools.plan(*house, kPrefabPlanPixelsPerCell),
                                     tools.view(*house, kPrefabThumbSide)};
  return kit::save_prefab(*project, *house, house->name, false, pictures);
}

void register_kit_build_house_command(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::CallContext;
  // The real drawing tools are supplied here; the run takes them as a parameter and so doesn't
  // depend on them.
  table.add_inline(
      "kit_build_house",
      [](CallContext&, state::AppState& s, kit::HouseSpec spec) { return kit_build_house_run(s, spec, kit_tools()); },
      dispatch::state<state::AppState>("state"), arg<kit::HouseSpec>("spec"));
}

}  // namespace tw::editor::commands
