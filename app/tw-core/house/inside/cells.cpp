/*
 * Turns a house design into sets of half-modules and answers layout questions on them. A storey's
 * cells come first; walls become edges where both their sides lie in those cells, and rooms are
 * then flooded from cell to cell without crossing an edge. The places to keep clear are taken
 * straight from the doors, walls, hatch and stairs, with no test that the storey covers them.
 * Nothing is kept between calls, and a design with no inside gives no rooms or places.
 */
#include "tw-core/house/inside/cells.hpp"

#include <algorithm>
#include <deque>

#include <fmt/format.h>

#include "tw-core/house/inside/storeys.hpp"

namespace tw::core::house {

namespace {

// Wraps modulo 65536 instead of clamping: module 20000 doubles to 40000, which becomes -25536.
std::int16_t wrap16(int v) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)); }

// The order of room cells and seeds. The sets themselves sort by x first, so a list copied out of
// one must be sorted again with this.
bool by_z_then_x(const HalfModule& a, const HalfModule& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; }

void add_module(StoreyCells& out, int x, int z) {
  for (int dz = 0; dz < 2; ++dz)
    for (int dx = 0; dx < 2; ++dx) out.insert({wrap16(2 * x + dx), wrap16(2 * z + dz)});
}

// Each wall goes in both ways round, so a walker can look up {from, to} from either side. A wall
// repeated in the design adds nothing, since the result is a set.
WallEdges wall_edges(std::span<const InnerWall> walls, const StoreyCells& cells, std::int8_t storey, bool doorways) {
  WallEdges out;
  for (const InnerWall& wall : walls) {
    if (wall.storey != storey || (wall.door && !doorways)) continue;
    const auto [a, b] = inner_wall_cells(wall);
    if (!cells.contains(a) || !cells.contains(b)) continue;
    out.insert({a, b});
    out.insert({b, a});
  }
  return out;
}

}  // namespace

HalfModule step_toward(HalfModule h, Side side) {
  switch (side) {
    case Side::North: return {h.x, wrap16(h.z + 1)};
    case Side::East: return {wrap16(h.x + 1), h.z};
    case Side::South: return {h.x, wrap16(h.z - 1)};
    case Side::West: return {wrap16(h.x - 1), h.z};
  }
  // Reached just for a value that is none of the four sides; the half-module then stays where it
  // is.
  return h;
}

std::string storey_name(std::int8_t storey) {
  switch (storey) {
    case 0: return "The ground floor";
    case 1: return "The upper floor";
    case -1: return "The cellar";
    default: return fmt::format("Floor {}", storey + 1);
  }
}

StoreyCells storey_cells(const HouseDesign& design, const ModuleMap& map, std::int8_t storey) {
  StoreyCells out;
  if (storey < 0) {
    if (!design.inside || !design.inside->cellar) return out;
    // Rectangles of byte corners and sizes cover modules 0..509 a side:
    // marked on a grid first, so overlapping ones cost no set inserts.
    constexpr int kSide = 2 * 255;
    // 510 * 510 flags, indexed x * kSide + z. The furthest module a rectangle reaches is 255 + 254
    // = 509, so the index stays inside.
    std::vector<bool> covered(static_cast<std::size_t>(kSide) * kSide, false);
    for (const auto& r : design.inside->cellar->outline) {
      for (int i = 0; i < r[2]; ++i)
        for (int j = 0; j < r[3]; ++j) covered[static_cast<std::size_t>(r[0] + i) * kSide + (r[1] + j)] = true;
    }
    // The scan stops at the furthest rectangle end, so a small cellar doesn't walk the whole grid:
    // a single {0, 0, 1, 2} looks at two squares.
    int end_x = 0, end_z = 0;
    for (const auto& r : design.inside->cellar->outline) {
      end_x = std::max(end_x, r[0] + r[2]);
      end_z = std::max(end_z, r[1] + r[3]);
    }
    for (int x = 0; x < end_x; ++x)
      for (int z = 0; z < end_z; ++z)
        if (covered[static_cast<std::size_t>(x) * kSide + z]) add_module(out, x, z);
    return out;
  }
  if (storey >= design.storeys) return out;
  for (const auto& [module, wing] : map) {
    // The map is passed apart from the design, so its wing number is checked before it is used as
    // an index.
    if (wing >= design.wings.size()) continue;
    // Storeys count from 0, hence the strict comparison: a wing of one storey covers storey 0 but
    // not storey 1.
    if (storey < effective_storeys(design, design.wings[wing])) add_module(out, module.x, module.z);
  }
  return out;
}

// The wall lies on the low side of the half-module it names: at [2, 0] along z it parts [1, 0]
// from [2, 0]. At coordinate 0 the first cell becomes -1, and wall_edges drops the wall unless the
// storey covers that cell.
std::pair<HalfModule, HalfModule> inner_wall_cells(const InnerWall& wall) {
  const HalfModule second{wall.at[0], wall.at[1]};
  const HalfModule first = wall.along == Axis::X ? HalfModule{second.x, wrap16(second.z - 1)}
                                                 : HalfModule{wrap16(second.x - 1), second.z};
  return {first, second};
}

WallEdges walk_wall_edges(std::span<const InnerWall> walls, const StoreyCells& cells, std::int8_t storey) {
  return wall_edges(walls, cells, storey, false);
}

WallEdges room_wall_edges(std::span<const InnerWall> walls, const StoreyCells& cells, std::int8_t storey) {
  return wall_edges(walls, cells, storey, true);
}

// A and B lie against the door's side, in rising x or z; C is one step further in from A, and D
// from B. For the north side of [1, 2] that is [2, 5], [3, 5], [2, 4], [3, 4].
std::array<HalfModule, 4> front_door_cells(const OutsideDoor& door) {
  const int x = door.module.x, z = door.module.z;
  auto h = [](int hx, int hz) { return HalfModule{wrap16(hx), wrap16(hz)}; };
  switch (door.side) {
    case Side::North: return {h(2 * x, 2 * z + 1), h(2 * x + 1, 2 * z + 1), h(2 * x, 2 * z), h(2 * x + 1, 2 * z)};
    case Side::East: return {h(2 * x + 1, 2 * z), h(2 * x + 1, 2 * z + 1), h(2 * x, 2 * z), h(2 * x, 2 * z + 1)};
    case Side::South: return {h(2 * x, 2 * z), h(2 * x + 1, 2 * z), h(2 * x, 2 * z + 1), h(2 * x + 1, 2 * z + 1)};
    case Side::West: return {h(2 * x, 2 * z), h(2 * x, 2 * z + 1), h(2 * x + 1, 2 * z), h(2 * x + 1, 2 * z + 1)};
  }
  return {};
}

std::vector<InsideRoom> inside_rooms(const HouseDesign& design, const ModuleMap& map) {
  std::vector<InsideRoom> out;
  if (!design.inside) return out;
  const Inside& inside = *design.inside;
  for (const std::int8_t storey : inside_storey_list(design)) {
    const StoreyCells cells = storey_cells(design, map, storey);
    // Room edges keep the doorways, so a door ends a room although people can walk through it.
    const WallEdges walls = room_wall_edges(inside.walls, cells, storey);
    std::vector<HalfModule> order(cells.begin(), cells.end());
    std::sort(order.begin(), order.end(), by_z_then_x);
    std::set<HalfModule> taken;
    // Seeds are tried in (z, x) order, so the first cell not yet taken is also the first cell of
    // its room, and the rooms come out ordered by seed.
    for (const HalfModule& seed : order) {
      if (taken.contains(seed)) continue;
      InsideRoom room;
      room.storey = storey;
      std::deque<HalfModule> queue{seed};
      taken.insert(seed);
      while (!queue.empty()) {
        const HalfModule at = queue.front();
        queue.pop_front();
        room.cells.push_back(at);
        for (const Side side : {Side::North, Side::East, Side::South, Side::West}) {
          const HalfModule next = step_toward(at, side);
          if (!cells.contains(next) || walls.contains({at, next}) || taken.contains(next)) continue;
          // Marked when queued, not when visited; otherwise a cell with two visited neighbours
          // would enter the queue, and the room, twice.
          taken.insert(next);
          queue.push_back(next);
        }
      }
      // The flood leaves the cells in visiting order. The seed and the binary search below both
      // need them sorted, by the same comparison.
      std::sort(room.cells.begin(), room.cells.end(), by_z_then_x);
      room.seed = room.cells.front();
      // A room set may name any cell of the room, not just its seed. The first match in the
      // design's order wins, and later sets for the same room are passed over.
      for (std::size_t i = 0; i < inside.rooms.size(); ++i) {
        const RoomSet& set = inside.rooms[i];
        const HalfModule at{set.at[0], set.at[1]};
        if (set.storey == storey && std::binary_search(room.cells.begin(), room.cells.end(), at, by_z_then_x)) {
          room.named = true;
          room.room_set = i;
          break;
        }
      }
      out.push_back(std::move(room));
    }
  }
  return out;
}

std::vector<KeepClear> keep_clear_places(const HouseDesign& design, std::span<const OutsideDoor> doors) {
  std::vector<KeepClear> out;
  if (!design.inside) return out;
  const Inside& inside = *design.inside;
  for (const OutsideDoor& door : doors) {
    const auto c = front_door_cells(door);
    // Order A, C, B, D: each door cell is followed by its own landing. Front doors count as storey
    // 0.
    for (const std::size_t i : {0, 2, 1, 3}) out.push_back({c[i], 0, "the front door"});
  }
  for (const InnerWall& wall : inside.walls) {
    if (!wall.door) continue;
    const auto [a, b] = inner_wall_cells(wall);
    out.push_back({a, wall.storey, "a doorway"});
    out.push_back({b, wall.storey, "a doorway"});
  }
  if (inside.cellar && inside.cellar->hatch) {
    const int x = inside.cellar->hatch->at[0], z = inside.cellar->hatch->at[1];
    for (const auto& [hx, hz] : {std::pair{2 * x, 2 * z}, {2 * x + 1, 2 * z}, {2 * x, 2 * z + 1}, {2 * x + 1, 2 * z + 1}}) {
      out.push_back({{wrap16(hx), wrap16(hz)}, -1, "the hatch's ladder"});
    }
  }
  for (const Stair& stair : inside.stairs) {
    const HalfModule foot{stair.at[0], stair.at[1]};
    // The opposite side, which relies on Side numbering the four sides round the compass from 0 to
    // 3.
    const Side away = static_cast<Side>((static_cast<int>(stair.rises) + 2) % 4);
    out.push_back({foot, stair.storey, "the stairs"});
    out.push_back({step_toward(foot, away), stair.storey, "the stairs"});
    // The way off the stairs is two steps on from the foot, one storey up: a foot at [1, 1] rising
    // north keeps [1, 3] clear above and [1, 0] clear below.
    out.push_back({step_toward(step_toward(foot, stair.rises), stair.rises), static_cast<std::int8_t>(stair.storey + 1),
                   "the stairs"});
  }
  return out;
}

std::set<std::uint16_t> used_chest_flags(std::span<const Furniture> furniture) {
  std::set<std::uint16_t> out;
  for (const Furniture& piece : furniture) {
    if (!piece.action) continue;
    if (const auto* chest = std::get_if<ChestAction>(&piece.action->value)) out.insert(chest->flag);
  }
  return out;
}

}  // namespace tw::core::house
