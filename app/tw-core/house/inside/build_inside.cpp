/*
 * Builds the inside of a house as one chunk for each storey, then records the links through front
 * doors, hatch and stairs. build_inside works out the grid, rooms and outside doors once and keeps
 * them in Build, whose methods append to a shared BuiltInside. A storey gets its shell first, then
 * its walk grid and furniture, and last the spots and residents that need the finished heights.
 * The first error ends the build and drops what was made so far.
 */
#include "tw-core/house/inside/build_inside.hpp"

#include <algorithm>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/place.hpp"

namespace tw::core::house {
namespace {

std::int16_t facing_away(Side side) {
  // Each entry is (2 * side + 4) % 8, a half turn from the facing 2 * side used at the top of a
  // stair: side 1 gives 6 here and 2 there.
  constexpr std::array<std::int16_t, 4> table{4, 6, 0, 2};
  return table[static_cast<std::size_t>(side) & 3];
}

edit::DoorEnd door_end(std::uint32_t area, std::int32_t x, std::int32_t z, std::int16_t facing) {
  return {area, static_cast<std::int16_t>(x), static_cast<std::int16_t>(z), facing};
}

kit::Prefab storey_prefab(const HouseDesign& design, std::uint32_t area, HouseMesh&& mesh) {
  kit::Prefab prefab;
  prefab.name = design.name;
  prefab.source_chunk = area;
  // The bounds are inclusive, so this is 128 by 128 cells and needs the 16384 heights assigned
  // below; change them together.
  prefab.area = {0, 0, 127, 127};
  prefab.ground_y = kInsideGround;
  move_mesh_into(std::move(mesh), prefab);
  prefab.heights.assign(16384, kit::CellHeight::rel(0));
  return prefab;
}

// Holds references to the arguments of build_inside, so it mustn't outlive that call. It is filled
// by position, which ties the order of these fields to the initialiser there.
struct Build {
  const HouseDesign& design;
  const Inside& inside;
  const ModuleMap& map;
  const StoreyAreas& areas;
  const InsideProps& props;
  const AreaView& view;
  const FinishPages pages;
  const std::vector<OutsideDoor> doors;
  const InsideGrid grid;
  const std::vector<InsideRoom> rooms;
  BuiltInside out;

  EditResult<void> storey(std::int8_t s) {
    auto area = inside_storey_area(areas, s);
    if (!area) return std::unexpected(std::move(area.error()));
    const StoreyCells cells = storey_cells(design, map, s);
    const std::vector<LightPoint> windows = storey_window_points(design, grid, s);
    const std::vector<InsideLamp> lamps = storey_lamps(inside, grid, props, s);
    std::vector<InsideRoom> mine;
    for (const InsideRoom& room : rooms)
      if (room.storey == s) mine.push_back(room);

    HouseMesh mesh(pages.any());
    const StoreyShell shell{&design, grid, s, &cells, doors, mine, windows, lamps};
    if (auto r = add_storey_shell(mesh, shell, pages); !r) return r;

    BuiltStorey built;
    built.storey = s;
    built.area = *area;
    built.chunk = edit::new_blank_chunk(*area);
    edit::normalise_texture_page(built.chunk);
    // One cache serves the shell and all the furniture of the storey, so it has to live until both
    // are placed.
    kit::TextureCache cache;
    if (view) cache.vram = view(*area);
    kit::PlacementSpot spot;
    spot.ground = kInsideGround;
    auto placed = kit::place_prefab_in_chunk(built.chunk, storey_prefab(design, *area, std::move(mesh)), spot, cache);
    if (!placed) return std::unexpected(std::move(placed.error()));
    StoreyCounts counts;
    // Starts with the shell; the furniture adds to the same counts, which is why they are copied
    // into built only near the end.
    counts.add(*placed);

    write_storey_walk_grid(built.chunk, inside, grid, s, cells);
    // Furniture only collects candidates here. They are resolved once the walk map exists, so that
    // a spot isn't chosen before a later piece has been placed.
    std::vector<SpotCandidate> candidates;
    const StoreyFurnishing furnishing{&inside, grid, s, *area, mine, windows, lamps, &props};
    if (auto r = place_storey_furniture(built.chunk, cache, furnishing, built.pieces, counts, candidates); !r) return r;
    // Taken after the walk grid and furniture steps; built earlier, it would miss the heights they
    // set.
    const world::WalkMap walk = world::build_walk_map_from_heights(*area, built.chunk.heights, {});
    for (const SpotCandidate& c : candidates) out.spots.push_back(find_inside_spot(walk, c));
    place_storey_residents(inside, grid, s, *area, walk, out.residents, out.problems);

    built.polygons = counts.polygons;
    built.tiles = counts.tiles;
    built.palettes = counts.palettes;
    out.storeys.push_back(std::move(built));
    return {};
  }

  EditResult<void> door_records(std::uint32_t ground) {
    const std::int32_t k = grid.k;
    for (const OutsideDoor& door : doors) {
      const auto c = front_door_cells(door);
      const std::int32_t ca = grid.col(c[0].x), ra = grid.row(c[0].z);
      const std::int32_t cb = grid.col(c[1].x), rb = grid.row(c[1].z);
      // Grid cells are 32 units wide with the origin in the middle of the area, hence the 2048.
      // Along the wall the point is midway across both door cells, whichever comes first; across
      // it, -2064 and -2032 give the middle of the last or first row of the cell. With k = 2, ca =
      // 10, cb = 12 and ra = 20, a south door gets x = 16 * 24 - 2048 = -1664 and z = 640 - 2032 =
      // -1392.
      std::int32_t x = 0, z = 0;
      switch (door.side) {
        case Side::North: x = 16 * (ca + cb + k) - 2048, z = 32 * (ra + k) - 2064; break;
        case Side::East: x = 32 * (ca + k) - 2064, z = 16 * (ra + rb + k) - 2048; break;
        case Side::South: x = 16 * (ca + cb + k) - 2048, z = 32 * ra - 2032; break;
        case Side::West: x = 32 * ca - 2032, z = 16 * (ra + rb + k) - 2048; break;
      }
      out.doors.push_back({InsideFrontDoor{door.module, door.side, door_end(ground, x, z, facing_away(door.side))}});
    }
    if (inside.cellar && inside.cellar->hatch) {
      const Hatch& hatch = *inside.cellar->hatch;
      auto cellar = inside_storey_area(areas, -1);
      if (!cellar) return std::unexpected(std::move(cellar.error()));
      const std::int32_t x = grid.ux(2 * hatch.at[0] + 1) - 2048, z = grid.uz(2 * hatch.at[1] + 1) - 2048;
      out.doors.push_back({InsideHatchLink{hatch.side, hatch.at, door_end(*cellar, x, z, facing_away(hatch.side))}});
    }
    std::vector<const Stair*> stairs;
    for (const Stair& stair : inside.stairs) stairs.push_back(&stair);
    // Puts cellar stairs last, as 128 is above any int8 storey. The stable sort keeps the design's
    // order within a storey.
    const auto key = [](const Stair* s) { return s->storey < 0 ? 128 : int{s->storey}; };
    std::stable_sort(stairs.begin(), stairs.end(), [&](const Stair* a, const Stair* b) { return key(a) < key(b); });
    for (const Stair* stair : stairs) {
      auto low = inside_storey_area(areas, stair->storey);
      if (!low) return std::unexpected(std::move(low.error()));
      // A stair needs an area for the storey above too; one from the cellar, -1, leads to storey
      // 0.
      auto high = inside_storey_area(areas, static_cast<std::int8_t>(stair->storey + 1));
      if (!high) return std::unexpected(std::move(high.error()));
      const HalfModule foot{stair->at[0], stair->at[1]};
      const HalfModule top = step_toward(foot, stair->rises);
      const auto centre = [&](HalfModule h, std::uint32_t area, std::int16_t facing) {
        return door_end(area, grid.ux(h.x) + 16 * k - 2048, grid.uz(h.z) + 16 * k - 2048, facing);
      };
      // The lower end faces away from the stair and the upper end on in the direction of the
      // climb, so whoever arrives has the stair behind them.
      out.doors.push_back({InsideStairLink{stair->storey, stair->at, centre(foot, *low, facing_away(stair->rises)),
                                           centre(top, *high, static_cast<std::int16_t>(2 * static_cast<int>(stair->rises)))}});
    }
    return {};
  }
};

}  // namespace

EditResult<std::uint32_t> inside_storey_area(const StoreyAreas& areas, std::int8_t storey) {
  if (const auto found = areas.find(storey); found != areas.end()) return found->second;
  return edit_error("INSIDE_AREAS", "{} has no area to build into.", storey_name(storey));
}

EditResult<BuiltInside> build_inside(const HouseDesign& design, const ModuleMap& map, const StoreyAreas& areas,
                                     const InsidePages& pages, const InsideProps& props, const AreaView& view) {
  // Has to come first, because design.inside is dereferenced below.
  if (!design.inside) return edit_error("INSIDE_NONE", "The design has no inside.");
  const InsideGrid grid = inside_cell_origin(design, map);
  std::vector<InsideRoom> rooms = inside_rooms(design, map);
  if (pages.empty()) return edit_error("INSIDE_PAGES", "No interior pages to cut finishes from.");
  Build build{design,       *design.inside, map, areas, props, view, FinishPages(pages), design_outside_doors(design, map),
              grid,         std::move(rooms), {}};
  for (const std::int8_t storey : inside_storey_list(design)) {
    if (auto r = build.storey(storey); !r) return std::unexpected(std::move(r.error()));
  }
  // The ground storey's area is required in any case, since front doors lead into it.
  auto ground = inside_storey_area(areas, 0);
  if (!ground) return std::unexpected(std::move(ground.error()));
  if (auto r = build.door_records(*ground); !r) return std::unexpected(std::move(r.error()));
  // A member isn't moved implicitly on return; without the move the finished chunks would be
  // copied.
  return std::move(build.out);
}

}  // namespace tw::core::house
