#include "tw-core/kit/runner.hpp"

#include <algorithm>
#include <limits>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/fs/file_table.hpp"

namespace tw::core::kit {

namespace {

constexpr std::uint32_t kLastGridChunk = 323;
constexpr std::size_t kGridCells = 16384;

CommandError run_error(std::string code, std::string message) { return CommandError{std::move(code), std::move(message)}; }

bool sculpt_is_clear(const SculptMap& map) {
  return std::ranges::all_of(map.points, [](std::int16_t p) { return p == 0; });
}

bool land_is_clear(const LandMap& map) {
  return std::ranges::all_of(map.tiles, [](const edit::LandTile& t) {
    return t.material == 0 && t.level == 0 && t.ramp == 0 && t.drop == 0;
  });
}

// A grid chunk's sculpt or land map: an unpainted one clears the scene's,
// any other replaces it, and only the overworld's grid chunks take one.
template <class Map>
CommandResult<void> take_map(std::optional<Map>& stored, const Map& given, bool clear, bool grid, const char* code,
                             const char* refusal) {
  if (!grid && !clear) return std::unexpected(run_error(code, refusal));
  if (clear) {
    stored.reset();
  } else {
    stored = given;
  }
  return {};
}

struct RunRect {
  std::uint8_t c0, r0, c1, r1;
};

std::uint8_t run_last_cell(std::uint8_t first, std::uint32_t span) {
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, first + span - 1));
}

RunRect run_footprint(const ScenePlacement& placement, const Prefab& prefab) {
  std::uint32_t w = prefab.area.c1 >= prefab.area.c0 ? prefab.area.c1 - prefab.area.c0 + 1u : 1u;
  std::uint32_t h = prefab.area.r1 >= prefab.area.r0 ? prefab.area.r1 - prefab.area.r0 + 1u : 1u;
  if (placement.rot % 2 == 1) std::swap(w, h);
  return {placement.col, placement.row, run_last_cell(placement.col, w), run_last_cell(placement.row, h)};
}

// Touching counts: each rectangle grown by a cell at its last column and row.
bool footprints_touch(const RunRect& a, const RunRect& b) {
  auto grown = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v + 1)); };
  return a.c0 <= grown(b.c1) && b.c0 <= grown(a.c1) && a.r0 <= grown(b.r1) && b.r0 <= grown(a.r1);
}

}  // namespace

std::vector<std::int16_t> placement_ground_levels(const edit::ChunkModel& model,
                                                  const std::vector<ScenePlacement>& placements,
                                                  const std::map<std::string, Prefab>& prefabs) {
  std::vector<std::pair<RunRect, std::int16_t>> houses;
  std::vector<std::int16_t> levels;
  levels.reserve(placements.size());
  for (const ScenePlacement& placement : placements) {
    const Prefab& prefab = prefabs.at(placement.prefab);
    const RunRect rect = run_footprint(placement, prefab);
    auto measured = [&] {
      return placement.ground.value_or(
          group_floor_levels(model, rect.c0, rect.r0, rect.c1, rect.r1).value_or(std::int16_t{0}));
    };
    std::int16_t level = 0;
    if (prefab.category == "House parts") {
      auto near = std::ranges::find_if(houses, [&](const auto& house) { return footprints_touch(house.first, rect); });
      level = near != houses.end() ? placement.ground.value_or(near->second) : measured();
      houses.emplace_back(rect, level);
    } else {
      level = measured();
    }
    levels.push_back(level);
  }
  return levels;
}

CommandResult<ChunkRun> run_scene(RunInputs inputs, const SceneOverrides& overrides) {
  const std::uint32_t chunk = inputs.chunk;
  const bool grid = chunk <= kLastGridChunk;
  const bool new_area = ::tw::core::fs::is_new_area_chunk(chunk);
  Scene scene = std::move(inputs.scene);

  if (overrides.placements) scene.placements = *overrides.placements;
  if (overrides.ground) {
    if (overrides.ground->tiles.empty()) {
      scene.ground.reset();
    } else {
      scene.ground = overrides.ground;
    }
  }
  if (overrides.sculpt) {
    if (auto refused = take_map(scene.sculpt, *overrides.sculpt, sculpt_is_clear(*overrides.sculpt), grid,
                                "SCULPT_NOT_GRID", kSculptNotGrid);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
  }
  if (overrides.land) {
    if (auto refused = take_map(scene.land, *overrides.land, land_is_clear(*overrides.land), grid, "LAND_NOT_GRID",
                                kLandNotGrid);
        !refused) {
      return std::unexpected(std::move(refused.error()));
    }
  }
  for (const auto& [cell, value] : overrides.heights) scene.heights[cell] = value;
  for (const auto& [cell, value] : overrides.zones) scene.zones[cell] = value;

  if (!scene.pieces.empty() || !scene.cuts.empty() || !scene.carried.empty() || !scene.taken.empty()) {
    return std::unexpected(run_error("PIECES_UNBUILT",
                                 fmt::format("Chunk {}'s scene moves or cuts baked pieces, which this build "
                                             "can't rebuild.",
                                             chunk)));
  }

  auto parsed = edit::parse_chunk(inputs.base);
  if (!parsed) return std::unexpected(to_command_error(std::move(parsed.error())));
  edit::ChunkModel model = std::move(*parsed);
  if (auto replaced = edit::replace_chunk_bytes(model, inputs.retail); !replaced) {
    return std::unexpected(to_command_error(std::move(replaced.error())));
  }
  if (new_area || (grid && !scene.placements.empty())) edit::normalise_texture_page(model);

  ChunkRun run;
  run.chunk = chunk;
  if (scene.ground) {
    if (!new_area || !edit::is_blank_ground_chunk(model)) {
      return std::unexpected(run_error("GROUND_NOT_BLANK", kGroundNotBlank));
    }
    auto report = edit::apply_ground_map(model, *scene.ground);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.ground = *report;
  }
  if (scene.land) {
    if (!grid) return std::unexpected(run_error("LAND_NOT_GRID", kLandNotGrid));
    const edit::LandNeighbourLookup open_water = [](int, int) { return edit::NeighbourTile{}; };
    auto report = edit::apply_land_map(model, *scene.land, inputs.neighbour ? inputs.neighbour : open_water);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.land = *report;
  }
  if (scene.sculpt) {
    if (!grid) return std::unexpected(run_error("SCULPT_NOT_GRID", kSculptNotGrid));
    const edit::PieceSplit split = edit::split_chunk_pieces_default(model);
    auto report = edit::apply_sculpt_map(model, *scene.sculpt, split.pieces);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.sculpt = *report;
  }

  std::map<std::string, Prefab> prefabs;
  for (const ScenePlacement& placement : scene.placements) {
    if (prefabs.contains(placement.prefab)) continue;
    auto prefab = inputs.prefab(placement.prefab);
    if (!prefab) return std::unexpected(std::move(prefab.error()));
    prefabs.emplace(placement.prefab, std::move(*prefab));
  }
  run.levels = placement_ground_levels(model, scene.placements, prefabs);

  TextureCache textures;
  textures.vram = inputs.vram;
  for (std::size_t i = 0; i < scene.placements.size(); ++i) {
    const ScenePlacement& placement = scene.placements[i];
    const PlacementSpot spot{run.levels[i], placement.lift, placement.col, placement.row, placement.rot};
    auto report = place_prefab_in_chunk(model, prefabs.at(placement.prefab), spot, textures);
    if (!report) return std::unexpected(to_command_error(std::move(report.error())));
    run.placed.push_back(*report);
  }

  for (const auto& [cell, value] : scene.heights) {
    if (cell >= std::min(kGridCells, model.heights.size())) break;
    const auto clamped = std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max());
    model.heights[cell] = static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
  }
  for (const auto& [cell, value] : scene.zones) {
    if (cell >= std::min(kGridCells, model.zones.size())) break;
    model.zones[cell] = static_cast<std::uint8_t>(std::clamp<std::int32_t>(value, 0, 255));
  }

  auto bytes = edit::encode_chunk(model);
  if (!bytes) return std::unexpected(to_command_error(std::move(bytes.error())));
  auto sizes = edit::measure_chunk(model);
  if (!sizes) return std::unexpected(to_command_error(std::move(sizes.error())));
  run.bytes = std::move(*bytes);
  run.sizes = *sizes;
  run.heights = model.heights;
  run.scene = std::move(scene);
  run.base = std::move(inputs.base);
  return run;
}

}  // namespace tw::core::kit
