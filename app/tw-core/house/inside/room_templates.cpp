/*
 * Furnishes one room from a template, working on a copy of the design's inside.
 * apply_room_template finds the room by storey and seed, replaces its settings, clears its old
 * pieces and then places the template's pieces one by one, each where it touches the most valued
 * walls without cutting the free floor in two. Pieces placed earlier limit the later ones, so the
 * template's order matters. Items that have no footprint or find no place are returned in `left`.
 */
#include "tw-core/house/inside/room_templates.hpp"

#include <algorithm>
#include <deque>
#include <set>

#include <fmt/format.h>

#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/routes.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::core::house {

namespace {

using CellSet = std::set<InsideCell>;


// A half-module is k by k cells: with k 3, half-module (2, 1) covers columns 6 to 8 and rows 3 to
// 5.
void add_half_module(CellSet& out, HalfModule h, int k) {
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) out.insert({k * h.x + i, k * h.z + j});
}

void add_rect(CellSet& out, int x, int z, PieceExtent e) {
  for (int i = 0; i < e.x; ++i)
    for (int j = 0; j < e.z; ++j) out.insert({x + i, z + j});
}

// Whether the free cells of the room (in R, not in O or F) hang together.
bool ways_through(const CellSet& room, const CellSet& occupied, const CellSet& piece) {
  // Flood fill from one free cell: the floor hangs together if the fill reaches as many cells as
  // there are free ones. Steps go along columns and rows, so cells that touch just at a corner
  // count as apart.
  CellSet free;
  for (const InsideCell& c : room) {
    if (!occupied.contains(c) && !piece.contains(c)) free.insert(c);
  }
  // A piece that takes the last free cells cuts nothing off, and begin() below needs at least one
  // cell.
  if (free.empty()) return true;
  CellSet seen{*free.begin()};
  std::deque<InsideCell> queue{*free.begin()};
  while (!queue.empty()) {
    const InsideCell at = queue.front();
    queue.pop_front();
    for (const InsideCell next : {InsideCell{at.col + 1, at.row}, InsideCell{at.col - 1, at.row},
                                  InsideCell{at.col, at.row + 1}, InsideCell{at.col, at.row - 1}}) {
      // The insert succeeds the first time a cell is met, so no cell is queued twice and the loop
      // ends.
      if (free.contains(next) && seen.insert(next).second) queue.push_back(next);
    }
  }
  return seen.size() == free.size();
}

// Counts the open cells along each edge of the piece and picks the side with the most. Ties go to
// West, then North, then East, then South; a piece with no open cell around it gets West.
Side wake_side(const CellSet& room, const CellSet& occupied, int x, int z, PieceExtent e) {
  const auto open = [&](int cx, int cz) { return room.contains({cx, cz}) && !occupied.contains({cx, cz}); };
  int north = 0, east = 0, south = 0, west = 0;
  for (int i = 0; i < e.x; ++i) {
    north += open(x + i, z + e.z);
    south += open(x + i, z - 1);
  }
  for (int j = 0; j < e.z; ++j) {
    east += open(x + e.x, z + j);
    west += open(x - 1, z + j);
  }
  if (west >= north && west >= east && west >= south) return Side::West;
  if (north >= east && north >= south) return Side::North;
  if (east >= south) return Side::East;
  return Side::South;
}

}  // namespace

std::string examine_line_for(std::string_view item) {
  const auto stock = kit::find_stock_item(item);
  std::string name = stock ? stock->name : std::string(item);
  // Lowers ASCII letters by hand, so other bytes of the name stay as they are and the locale plays
  // no part. The article then goes by the first letter: a name such as \"Oak Table\" would give
  // \"It's an oak table.\"
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const bool vowel = !name.empty() && std::string_view("aeiou").find(name[0]) != std::string_view::npos;
  return fmt::format("It's {} {}.", vowel ? "an" : "a", name);
}

std::optional<RoomTemplateResult> apply_room_template(
    const HouseDesign& design, const ModuleMap& map, std::int8_t storey, std::array<std::uint16_t, 2> key,
    const RoomTemplate& room, std::optional<FurnitureFootprint> (*footprint)(std::string_view),
    std::span<const std::uint16_t> free_flags) {
  if (!design.inside) return std::nullopt;
  RoomTemplateResult out{*design.inside, {}};
  Inside& inside = out.inside;
  // Cells per half-module, at least 2: a scale of 150 gives 3. It must agree with the grid's step,
  // or pieces would be placed in the wrong cells.
  const int k = std::max(2, inside.scale / 50);

  // Rooms are worked out from the untouched design; the copy still has the same room sets in the
  // same order, so room_set is a valid index into both.
  const std::vector<InsideRoom> rooms = inside_rooms(design, map);
  const auto found = std::find_if(rooms.begin(), rooms.end(), [&](const InsideRoom& r) {
    return r.storey == storey && static_cast<std::uint16_t>(r.seed.x) == key[0] &&
           static_cast<std::uint16_t>(r.seed.z) == key[1];
  });
  if (found == rooms.end()) return std::nullopt;
  const InsideRoom& target = *found;

  // The room's settings.
  const RoomSet* current = target.named ? &design.inside->rooms[target.room_set] : nullptr;
  // A room that already has settings keeps its window light and any name it was given; floor,
  // walls, tint and template id come from the template.
  RoomSet set;
  set.storey = storey;
  set.at = {static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1])};
  set.name = current && !current->name.empty() ? current->name : room.name;
  set.floor = room.floor;
  set.walls = room.walls;
  set.tint = room.tint;
  set.window_light = current ? current->window_light : false;
  set.template_id = room.id;
  if (current) {
    inside.rooms[target.room_set] = std::move(set);
  } else {
    inside.rooms.push_back(std::move(set));
  }

  // Clear the room of the pieces whose centre stands in it.
  const std::set<HalfModule> room_halves(target.cells.begin(), target.cells.end());
  // A piece that straddles two rooms belongs to the one holding its centre, so it may go although
  // part of it lies next door. Pieces whose footprint isn't known are left in place.
  std::erase_if(inside.furniture, [&](const Furniture& piece) {
    if (piece.storey != storey) return false;
    const auto size = footprint(piece.item);
    if (!size) return false;
    const PieceExtent e = piece_extent(*size, piece.rot);
    const HalfModule centre{static_cast<std::int16_t>((piece.at[0] + e.x / 2) / k),
                            static_cast<std::int16_t>((piece.at[1] + e.z / 2) / k)};
    return room_halves.contains(centre);
  });

  CellSet cells;
  for (const HalfModule& h : target.cells) add_half_module(cells, h, k);
  // Gathered after the clearing, so the old pieces no longer take up room. Pieces of neighbouring
  // rooms are included, as they may reach into this one.
  CellSet occupied;
  for (const Furniture& piece : inside.furniture) {
    if (piece.storey != storey) continue;
    if (const auto size = footprint(piece.item)) add_rect(occupied, piece.at[0], piece.at[1], piece_extent(*size, piece.rot));
  }
  // These cells bar a piece from being placed but aren't counted as occupied, so ways_through
  // still treats them as floor to walk on.
  CellSet clear;
  for (const KeepClear& place : keep_clear_places(design, design_outside_doors(design, map))) {
    if (place.storey == storey) add_half_module(clear, place.cell, k);
  }
  // The bounding box limits the search below. Reading begin() relies on the room having at least
  // one cell.
  int min_x = cells.begin()->col, max_x = min_x, min_z = cells.begin()->row, max_z = min_z;
  for (const InsideCell& c : cells) {
    min_x = std::min(min_x, c.col), max_x = std::max(max_x, c.col);
    min_z = std::min(min_z, c.row), max_z = std::max(max_z, c.row);
  }
  // Read after the clearing, so flags of the chests just removed can be given out again, while
  // those of the remaining chests stay taken.
  std::set<std::uint16_t> used = used_chest_flags(inside.furniture);

  for (const auto& [item, action] : room.furniture) {
    const auto size = footprint(item);
    if (!size) {
      out.left.push_back(item);
      continue;
    }
    struct Best {
      int x = 0, z = 0, rot = 0, score = 0;
    };
    std::optional<Best> best;
    // A square piece covers the same cells when turned, so one orientation is enough; others are
    // tried at rot 0 and 1.
    const int orientations = size->cols == size->rows ? 1 : 2;
    for (int rot = 0; rot < orientations; ++rot) {
      const PieceExtent e = piece_extent(*size, static_cast<std::uint8_t>(rot));
      // Goes from the north edge southwards and from west to east. Since a later spot must score
      // strictly higher to win, ties go to the northernmost, then westernmost place, and to rot 0.
      for (int z = max_z + 1 - e.z; z >= min_z; --z) {
        for (int x = min_x; x <= max_x + 1 - e.x; ++x) {
          bool possible = true;
          for (int i = 0; i < e.x && possible; ++i)
            for (int j = 0; j < e.z && possible; ++j) {
              const InsideCell c{x + i, z + j};
              possible = cells.contains(c) && !occupied.contains(c) && !clear.contains(c);
            }
          if (!possible) continue;
          const auto outside = [&](int cx, int cz) { return cells.contains({cx, cz}) ? 0 : 1; };
          int score = 0;
          // Each edge cell facing out of the room earns 4 on the north, 3 on the west, 2 on the
          // east and 1 on the south. A piece 2 wide and 1 deep scores 8 + 3 = 11 in a north-west
          // corner and 8 + 2 = 10 in a north-east one.
          for (int i = 0; i < e.x; ++i) score += 4 * outside(x + i, z + e.z) + outside(x + i, z - 1);
          for (int j = 0; j < e.z; ++j) score += 3 * outside(x - 1, z + j) + 2 * outside(x + e.x, z + j);
          // A score of 0 means the piece touches no edge of the room, and such a spot is refused.
          // Comparing scores first also spares the flood fill for spots that can't win.
          if (score == 0 || (best && score <= best->score)) continue;
          CellSet piece;
          add_rect(piece, x, z, e);
          if (ways_through(cells, occupied, piece)) best = Best{x, z, rot, score};
        }
      }
    }
    if (!best) {
      out.left.push_back(item);
      continue;
    }
    const PieceExtent e = piece_extent(*size, static_cast<std::uint8_t>(best->rot));
    Furniture placed;
    placed.storey = storey;
    placed.item = item;
    placed.at = {static_cast<std::uint8_t>(best->x), static_cast<std::uint8_t>(best->z)};
    placed.rot = static_cast<std::uint8_t>(best->rot);
    if (action == "examine") {
      placed.action = Action{ExamineAction{examine_line_for(item)}};
    } else if (action == "chest") {
      std::uint16_t flag = 0;
      // Takes the first free flag not in use: with 5 and 6 free and 5 used, the chest gets 6. Once
      // the list runs out the flag stays 0. Recording it keeps the next chest of this template
      // from taking the same one.
      for (const std::uint16_t f : free_flags) {
        if (!used.contains(f)) {
          flag = f;
          break;
        }
      }
      used.insert(flag);
      placed.action = Action{ChestAction{1, flag}};
    } else if (action == "rest") {
      placed.action = Action{RestAction{wake_side(cells, occupied, best->x, best->z, e)}};
    } else if (action == "shop") {
      placed.action = Action{ShopAction{0, "Welcome! Take a look."}};
    }
    // Marks the cells as taken before the next item is tried; without this, later pieces could be
    // put on top of this one.
    add_rect(occupied, best->x, best->z, e);
    inside.furniture.push_back(std::move(placed));
  }
  return out;
}

}  // namespace tw::core::house
