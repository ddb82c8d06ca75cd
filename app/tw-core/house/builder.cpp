/*
 * Turns a house design into a prefab and works out what a built prefab costs. The style, module
 * map, roof plan and paints are settled first, then walls, roof faces, gable ends, chimneys and
 * extras add polygons to one shared mesh. Cracks are closed once all that geometry is in, the walk
 * cells are filled from the modules and doors, and the mesh is moved into the prefab last. The
 * first failing step ends the build with its error.
 */
#include "tw-core/house/builder.hpp"

#include <algorithm>

#include "tw-core/house/cracks.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/roof.hpp"
#include "tw-core/house/walls.hpp"

namespace tw::core::house {
namespace {

// A retail colour is looked up by key and yields its swatch's palette word without touching the
// mesh. A custom one is added to the mesh, with the row's first palette word, or 0 for an empty
// row, passed along; its errors, such as a palette of 15 colours, come from that call.
EditResult<std::uint16_t> paint_word(HouseMesh& mesh, const Paint& paint, std::span<const SwatchDef> row,
                                     const char* row_name, const StyleDef& style) {
  if (const auto* retail = std::get_if<RetailPaint>(&paint.value)) {
    const auto found =
        std::find_if(row.begin(), row.end(), [&](const SwatchDef& s) { return s.key == retail->key; });
    if (found == row.end()) {
      return edit_error("HOUSE_PALETTE", "No retail {} colour \u201c{}\u201d in the {} style.", row_name, retail->key,
                        style.name);
    }
    return found->palette;
  }
  const auto& custom = std::get<CustomPaint>(paint.value);
  return mesh.add_custom_palette(row.empty() ? 0 : row.front().palette, custom.palette);
}

}  // namespace

EditResult<HousePaints> resolve_house_paints(HouseMesh& mesh, const HouseDesign& design, const StyleDef& style,
                                             const StylePages& pages) {
  // Keeps pointers to the style and the pages, so both must outlive the returned paints.
  HousePaints paints{&style, &pages, {}, 0};
  auto roof = paint_word(mesh, design.colours.roof, style.roof_swatches, "roof", style);
  if (!roof) return std::unexpected(std::move(roof.error()));
  auto trim = paint_word(mesh, design.colours.trim, style.trim_swatches, "trim", style);
  if (!trim) return std::unexpected(std::move(trim.error()));
  auto walls = paint_word(mesh, design.colours.walls, style.wall_swatches, "walls", style);
  if (!walls) return std::unexpected(std::move(walls.error()));
  paints.house = {*roof, *trim, *walls};
  // The first roof swatch is the default and stays in force for a custom roof colour, which has no
  // swatch of its own. A retail roof colour replaces it with the matching swatch, and a style
  // without roof swatches gives 0.
  const SwatchDef* chimney = style.roof_swatches.empty() ? nullptr : &style.roof_swatches.front();
  if (const auto* retail = std::get_if<RetailPaint>(&design.colours.roof.value)) {
    for (const auto& s : style.roof_swatches) {
      if (s.key == retail->key) chimney = &s;
    }
  }
  paints.chimney = chimney ? chimney->chimney : 0;
  return paints;
}

EditResult<kit::Prefab> build_house_mesh(const HouseDesign& design, const StylePages& pages) {
  auto found = find_house_style(design.style);
  if (!found) return std::unexpected(std::move(found.error()));
  const StyleDef& style = **found;
  const ModuleMap map = map_wing_modules(design);
  const ModuleGrid grid(map);
  auto roof = plan_roof(design, grid);
  if (!roof) return std::unexpected(std::move(roof.error()));
  const PlanBounds bounds = design_plan_bounds(design);

  HouseMesh mesh(pages.style);
  // Shifts the house so that the plan's lowest corner lands on 0, at 128 units a module. A porch
  // that makes the plan start at row -1 gives a z origin of 128.
  mesh.origin = {static_cast<std::int16_t>(-bounds.min_x * 128), 0, static_cast<std::int16_t>(-bounds.min_z * 128)};
  auto paints = resolve_house_paints(mesh, design, style, pages);
  if (!paints) return std::unexpected(std::move(paints.error()));
  const WallSettings settings = wall_setting_map(design);
  const HouseFrame frame = make_house_frame(design, grid, *roof, settings, *paints);

  // Filled by the wall pass and read only when the footprint is cut, after the cells are blocked.
  std::vector<OutsideDoor> doors;
  EditResult<void> step;
  for (const auto& [m, wing] : map) {
    for (const Side side : {Side::North, Side::East, Side::South, Side::West}) {
      if (step = build_side_walls(mesh, frame, m, side, doors); !step) return std::unexpected(std::move(step.error()));
    }
  }
  for (const auto& [m, entry] : *roof) {
    if (step = build_roof_faces(mesh, frame, m, entry); !step) return std::unexpected(std::move(step.error()));
  }
  // A second pass over the roof, so all roof faces come before the first gable end; merging the
  // loops would change the polygon order.
  for (const auto& [m, entry] : *roof) {
    if (step = build_gable_ends(mesh, frame, m, entry); !step) return std::unexpected(std::move(step.error()));
  }
  for (const Cell& c : design.chimneys) {
    const auto entry = roof->find(cell_module(c));
    // A chimney on a module without a roof is skipped, not refused.
    if (entry == roof->end()) continue;
    const std::int16_t eave = entry->second.eave;
    const Point3 base{static_cast<std::int16_t>(c[0] * 128 + 32), eave, static_cast<std::int16_t>(c[1] * 128 + 32)};
    // Heights count upwards here: eave 160 and pitch 64 put the top at 256.
    const auto top = static_cast<std::int16_t>(eave + style.pitch + 32);
    if (step = emit_chimney(mesh, base, top, *paints); !step) return std::unexpected(std::move(step.error()));
  }
  for (const Extra& extra : design.extras) {
    const SideRect rect = module_side_rect(extra.at[0], extra.at[1], extra.side);
    // The storey matters only to a balcony; a porch takes none.
    step = extra.kind == ExtraKind::Balcony ? emit_balcony(mesh, rect, extra.storey, *paints)
                                            : emit_porch(mesh, rect, *paints);
    if (!step) return std::unexpected(std::move(step.error()));
  }
  // Closing cracks adds no vertex: a house past the limit is refused before
  // the stitching is paid for.
  if (mesh.vertices.size() > kMaxHouseVertices) {
    return edit_error("HOUSE_SIZE", "The house has too many vertices.");
  }
  mesh.polygons = close_cracks(mesh.vertices, mesh.polygons);

  kit::Prefab prefab;
  prefab.name = design.name;
  prefab.source_chunk = style.chunk;
  const int w = std::max(0, bounds.end_x - bounds.min_x);
  const int d = std::max(0, bounds.end_z - bounds.min_z);
  // A module is four cells wide and the ends are inclusive, so two modules give 0 to 7. The ends
  // are bytes, and 64 modules reach 255.
  prefab.area = {0, 0, static_cast<std::uint8_t>(4 * w - 1), static_cast<std::uint8_t>(4 * d - 1)};
  prefab.ground_y = 0;
  prefab.category = "My houses";
  // Every cell starts open at ground level, so plan space outside the modules, such as under a
  // porch, stays walkable.
  prefab.heights.assign(static_cast<std::size_t>(16 * w * d), kit::CellHeight::rel(0));
  const auto cell = [&](int c, int r) -> kit::CellHeight& {
    return prefab.heights[static_cast<std::size_t>(c + 4 * w * r)];
  };
  for (const auto& [m, wing] : map) {
    const int c0 = (m.x - bounds.min_x) * 4, r0 = (m.z - bounds.min_z) * 4;
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) cell(c0 + i, r0 + j) = kit::CellHeight::blocked();
    }
  }
  // Must follow the blocking loop, which would close these cells again. Row 0 of a module is its
  // south edge and column 3 its east edge. With the plan starting at (0, -1), a south door on
  // module (1, 0) has c0 = 4 and r0 = 4 and opens cells (5, 4) and (6, 4).
  for (const OutsideDoor& door : doors) {
    const int c0 = (door.module.x - bounds.min_x) * 4, r0 = (door.module.z - bounds.min_z) * 4;
    std::array<std::array<int, 2>, 2> open{};
    switch (door.side) {
      case Side::North: open = {{{1, 3}, {2, 3}}}; break;
      case Side::East: open = {{{3, 1}, {3, 2}}}; break;
      case Side::South: open = {{{1, 0}, {2, 0}}}; break;
      case Side::West: open = {{{0, 1}, {0, 2}}}; break;
    }
    for (const auto& [i, j] : open) cell(c0 + i, r0 + j) = kit::CellHeight::rel(0);
  }
  move_mesh_into(std::move(mesh), prefab);
  return prefab;
}

EditResult<HouseBudget> compute_house_budget(const HouseDesign& design, const kit::Prefab& built,
                                             const StylePages& pages) {
  HouseBudget b;
  const auto polygons = static_cast<std::uint32_t>(built.prims.size());
  b.house = polygons;
  if (design.yard) {
    // The builder leaves the yard out, so this count is the house alone, while `built` may hold
    // both.
    auto alone = build_house_mesh(design, pages);
    if (!alone) return std::unexpected(std::move(alone.error()));
    b.house = static_cast<std::uint32_t>(alone->prims.size());
  }
  b.polygons = polygons;
  // The counts are unsigned, so a house larger than the total gives 0 instead of wrapping.
  b.yard = b.house > polygons ? 0 : polygons - b.house;
  b.vertices = static_cast<std::uint32_t>(built.pool.size());
  b.tiles = static_cast<std::uint32_t>(built.tiles.size());
  b.palettes = custom_palette_count(design.colours);
  for (const auto& h : built.heights) b.cells += h.is_blocked() ? 1 : 0;
  // Adding 1u after the cast widens the result, so an area from 0 to 255 gives 256 and not 0.
  b.w = static_cast<std::uint8_t>(built.area.c1 - built.area.c0) + 1u;
  b.h = static_cast<std::uint8_t>(built.area.r1 - built.area.r0) + 1u;
  std::int32_t height = 0;
  // Up is negative y in the pool. Negating in 32 bits lets -32768 become 32768, which is then
  // capped at 32767; with no vertex above the ground the height stays 0.
  for (const auto& v : built.pool) height = std::max<std::int32_t>(height, -std::int32_t{v[1]});
  b.height = static_cast<std::int16_t>(std::min<std::int32_t>(height, 32767));
  return b;
}

}  // namespace tw::core::house
