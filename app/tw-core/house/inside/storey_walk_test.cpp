/*
 * Checks a storey's walk grid, the action spots, the furniture placing and the residents against
 * small hand-made storeys. The tests write real walk heights into a blank chunk, and those for
 * spots and residents build a walk map from these heights, so a change to the grid writer can show
 * up in them as well. Expected cells follow from one rule: the grid's origin half-module starts at
 * cell 1, and each further one starts k cells on.
 */
#include "tw-core/house/inside/storey_walk.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/inside/fixtures_test.hpp"
#include "tw-core/house/inside/residents.hpp"

namespace tw::core::house {
namespace {

// Column and row must lie in 0..127; nothing checks them here.
std::uint16_t at(const edit::ChunkModel& chunk, std::int32_t c, std::int32_t r) {
  return chunk.heights[static_cast<std::size_t>(c + 128 * r)];
}

edit::ChunkModel walk_chunk(const Inside& inside, const InsideGrid& grid, std::int8_t storey,
                            const StoreyCells& cells) {
  edit::ChunkModel chunk = edit::new_blank_chunk(1328);
  write_storey_walk_grid(chunk, inside, grid, storey, cells);
  return chunk;
}

// Half-modules x0..x1 by z0..z1.
StoreyCells block(std::int16_t x0, std::int16_t z0, std::int16_t x1, std::int16_t z1) {
  // Both ends are included, so block(0, 0, 3, 3) holds 16 half-modules.
  StoreyCells out;
  for (std::int16_t x = x0; x <= x1; ++x)
    for (std::int16_t z = z0; z <= z1; ++z) out.insert({x, z});
  return out;
}

TEST(InsideWalkGrid, FloorWallsAndStairs) {
  const Inside inside;
  // The only half-module is the origin itself, so its floor is cells 1 and 2 each way, and cell 0
  // is left for the wall ring.
  const edit::ChunkModel one = walk_chunk(inside, {4, 4, 2}, 0, {{4, 4}});
  for (std::int32_t r = 0; r < 4; ++r) {
    for (std::int32_t c = 0; c < 4; ++c) {
      const bool floor = c >= 1 && c <= 2 && r >= 1 && r <= 2;
      EXPECT_EQ(at(one, c, r), floor ? kWalkFloor : kWalkWall) << c << "," << r;
    }
  }
  // One cell diagonally past the ring's corner at (3, 3), so the ring is a single cell thick.
  EXPECT_EQ(at(one, 4, 4), kWalkNoFloor);
  EXPECT_EQ(one.zones, std::vector<std::uint8_t>(16384, 1));

  for (const bool door : {false, true}) {
    Inside walled;
    walled.walls = {InnerWall{0, {5, 7}, Axis::X, door}};
    // With k = 3, half-module (5, 7) starts at column 1 + 3 × 1 = 4 and row 1 + 3 × 3 = 10, the
    // row the wall takes from it.
    const edit::ChunkModel c = walk_chunk(walled, {4, 4, 3}, 0, {{4, 4}, {5, 6}, {5, 7}});
    for (const std::int32_t col : {4, 5, 6}) EXPECT_EQ(at(c, col, 10), door ? kWalkFloor : kWalkWall) << col;
    // The next row of the same half-module stays floor with or without a door.
    EXPECT_EQ(at(c, 4, 11), kWalkFloor);
  }

  Inside stairs;
  // Rising east from (1, 1) puts the head on (2, 1): the foot covers columns 3 and 4, the head 5
  // and 6, both on rows 3 and 4.
  stairs.stairs = {Stair{0, {1, 1}, Side::East}};
  const InsideGrid grid{0, 0, 2};
  const StoreyCells cells = block(0, 0, 3, 3);
  const edit::ChunkModel ground = walk_chunk(stairs, grid, 0, cells);
  EXPECT_EQ(at(ground, 3, 3), kWalkFloor);  // the foot (1, 1)
  EXPECT_EQ(at(ground, 5, 3), kWalkWall);   // the head (2, 1)
  EXPECT_EQ(at(ground, 6, 4), kWalkWall);
  // The same stair seen from the storey above opens the foot's cells and leaves the head's as
  // floor.
  const edit::ChunkModel upper = walk_chunk(stairs, grid, 1, cells);
  EXPECT_EQ(at(upper, 3, 3), kWalkNoFloor);
  EXPECT_EQ(at(upper, 4, 4), kWalkNoFloor);
  EXPECT_EQ(at(upper, 5, 3), kWalkFloor);
}

world::WalkMap map_of(const edit::ChunkModel& chunk) {
  return world::build_walk_map_from_heights(1328, chunk.heights, {});
}

TEST(InsideSpots, BestCellOfTheFootprint) {
  const Inside inside;
  // Floor covers cells 1 to 20 each way and the piece itself isn't in the map, so the wake edge
  // and the distances decide the spot.
  const edit::ChunkModel chunk = walk_chunk(inside, {0, 0, 2}, 0, block(0, 0, 9, 9));
  const world::WalkMap map = map_of(chunk);

  Furniture bed{0, "bed-quilt", {4, 4}, 0, Action{RestAction{Side::South}}, false};
  // The corner is (5, 5) and the extent 2 by 3, so the centre is (192, 208).
  const SpotCandidate c{&bed, 5, 5, {2, 3}, 32 * 5 + 32, 32 * 5 + 48, 1328};
  // Cells (5, 5) and (6, 5) both lie 16 and 32 units from the centre, 1280 squared, so the column
  // decides.
  const InsideSpot spot = find_inside_spot(map, c);
  EXPECT_EQ(spot.column, 5);  // south row, the smaller column of a tie
  EXPECT_EQ(spot.row, 5);
  EXPECT_EQ(spot.angle, 2048);
  EXPECT_EQ(spot.area, 1328u);

  // The candidate holds a pointer to the bed, so it sees the new action without being rebuilt.
  bed.action = Action{RestAction{Side::East}};
  // In column 6, the middle row is 256 from the centre squared, and the rows beside it 1280.
  const InsideSpot east = find_inside_spot(map, c);
  EXPECT_EQ(east.column, 6);
  EXPECT_EQ(east.row, 6);  // the middle row is nearest the centre
  EXPECT_EQ(east.angle, 1024);

  Furniture pot{0, "pot", {4, 4}, 0, Action{ExamineAction{"It's a pot."}}, false};
  const SpotCandidate p{&pot, 5, 5, {1, 1}, 32 * 5 + 16, 32 * 5 + 16, 1328};
  EXPECT_EQ(find_inside_spot(map, p).angle, 0);

  // The bed still wakes east here, so column 5 is off the edge and column 6 on it. The check asks
  // only that one of the two is better.
  const auto a = score_spot_cell(map, c, 5, 5), b = score_spot_cell(map, c, 6, 5);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(better_spot_cell(*a, *b) || better_spot_cell(*b, *a));

  // No floor anywhere: the centre cell.
  edit::ChunkModel empty = edit::new_blank_chunk(1328);
  // Without floor no cell gets a score, and the fallback gives 192 / 32 = 6 and 208 / 32 = 6.
  empty.heights.assign(16384, kWalkNoFloor);
  const InsideSpot none = find_inside_spot(map_of(empty), c);
  EXPECT_EQ(none.column, c.cx / 32);
  EXPECT_EQ(none.row, c.cz / 32);
}

TEST(InsideFurniture, PlacedRecolouredAndRefused) {
  Inside inside;
  inside.scale = 100;
  inside.rooms = {RoomSet{0, {0, 0}, "", "planks", "logs", Tint{WarmTint{}}, false, std::nullopt}};
  // The second stool belongs to storey 1 and is skipped, but it still takes a place in the list,
  // so the chest is recorded with index 2.
  inside.furniture = {Furniture{0, "stool", {2, 2}, 0, std::nullopt, false},
                      Furniture{1, "stool", {2, 2}, 0, std::nullopt, false},
                      Furniture{0, "chest", {4, 2}, 1, Action{ChestAction{3, 0x1A}}, false}};
  InsideProps props;
  props.emplace("stool", inside_test::quad_prop(1, 1, 128));
  props.emplace("chest", inside_test::quad_prop(2, 1, 128));
  InsideRoom room;
  room.named = true;
  const StoreyCells cells = block(0, 0, 3, 3);
  // The room covers the whole floor, so both pieces placed on this storey stand in it.
  room.cells = {cells.begin(), cells.end()};
  const std::vector<InsideRoom> rooms{room};
  // This holds pointers and spans only, so later edits to the inside are seen by the next call,
  // and the rooms and props must outlive it.
  StoreyFurnishing s{&inside, {0, 0, 2}, 0, 1328, rooms, {}, {}, &props};

  edit::ChunkModel chunk = walk_chunk(inside, s.grid, 0, block(0, 0, 3, 3));
  edit::normalise_texture_page(chunk);
  kit::TextureCache cache;
  std::vector<PlacedPiece> pieces;
  StoreyCounts counts;
  std::vector<SpotCandidate> candidates;
  auto r = place_storey_furniture(chunk, cache, s, pieces, counts, candidates);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], (PlacedPiece{0, 0, pieces[0].end_group}));
  EXPECT_EQ(pieces[1].index, 2u);
  EXPECT_EQ(pieces[1].first_group, pieces[0].end_group);
  // One polygon for each of the two pieces placed.
  EXPECT_EQ(counts.polygons, 2u);
  ASSERT_EQ(candidates.size(), 1u);
  // Position 4 lands on column 5, since the grid starts at cell 1.
  EXPECT_EQ(candidates[0].col, 5);
  EXPECT_EQ(candidates[0].extent, (PieceExtent{1, 2}));  // turned


  // Adding a piece may move the furniture list in memory, which would leave the candidates'
  // pointers dangling; they are cleared before the next call.
  inside.furniture.push_back(Furniture{0, "bench", {0, 0}, 0, std::nullopt, false});
  edit::ChunkModel again = walk_chunk(inside, s.grid, 0, block(0, 0, 3, 3));
  pieces.clear();
  candidates.clear();
  // The bench is last in the list, so the storey's other pieces are handled before it fails.
  r = place_storey_furniture(again, cache, s, pieces, counts, candidates);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "FURNITURE_MISSING");
  EXPECT_EQ(r.error().message, "The bench isn't loaded from the disc.");

  inside.furniture.back().item = "stool";
  // Moving the origin to (3, 3) puts the first stool, at (2, 2), before cell 0, so the call stops
  // at that piece. Its prop is loaded, so the missing-piece error doesn't come first.
  s.grid = {3, 3, 2};
  r = place_storey_furniture(again, cache, s, pieces, counts, candidates);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "FURNITURE_OFF");
  EXPECT_EQ(r.error().message, "A piece (stool) stands outside the inside area.");
}

TEST(InsideResidents, TestedOnTheBuiltFloor) {
  // Two rooms on storey 0 parted by a doorless wall along x at half-modules
  // (0..1, 2); k = 2, origin (0, 0).
  Inside inside;
  // Half-module row 2 starts at walk row 5: columns 1 and 2 are wall there, and columns 3 and 4
  // form the doorway.
  inside.walls = {InnerWall{0, {0, 2}, Axis::X, false}, InnerWall{0, {1, 2}, Axis::X, true}};
  const InsideGrid grid{0, 0, 2};
  const edit::ChunkModel chunk = walk_chunk(inside, grid, 0, block(0, 0, 1, 3));
  const world::WalkMap map = map_of(chunk);

  // The six cover a plain stand, another storey, a route through the doorway, a stand on the wall,
  // a route into the wall and a route with two stops.
  inside.residents = {Resident{0, {0, 0}, 3, 7, 2, "Hob", "Hello.", {}},
                      Resident{1, {0, 0}, 0, 7, 2, "x", "", {}},
                      Resident{0, {2, 1}, 0, 7, 2, "  ", "Hi.", {{2, 5}}},
                      Resident{0, {0, 4}, 0, 7, 2, "Mara", "", {}},
                      Resident{0, {1, 1}, 0, 7, 2, "", "", {{1, 5}}},
                      Resident{0, {1, 1}, 0, 7, 2, "Tam", "", {{2, 2}, {3, 5}}}};
  std::vector<PlacedResident> placed;
  std::vector<HouseProblem> problems;
  place_storey_residents(inside, grid, 0, 1330, map, placed, problems);
  // The upstairs resident is passed over without a problem, while the two that fail are reported
  // and not placed: 6 - 1 - 2 = 3.
  ASSERT_EQ(placed.size(), 3u);
  EXPECT_EQ(placed[0].name, "Hob");
  EXPECT_EQ(placed[0].index, 0u);
  // Facing 3 at 512 a step.
  EXPECT_EQ(placed[0].angle, 1536);
  EXPECT_EQ(placed[0].x, 32 * 1 - 2032);
  // The placed height is signed, so 0xFFDF is compared as -33.
  EXPECT_EQ(placed[0].height, static_cast<std::int16_t>(kWalkFloor));
  EXPECT_TRUE(placed[0].walk.empty());
  EXPECT_EQ(placed[1].name, "Resident 3");  // the upstairs one counts
  EXPECT_EQ(placed[1].index, 2u);
  EXPECT_FALSE(placed[1].walk.empty());     // (2, 1) to (2, 5) through the doorway
  EXPECT_EQ(placed[2].name, "Tam");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].code, "RESIDENT_OFF_FLOOR");  // Mara on the wall's row
  EXPECT_EQ(problems[0].message,
            "Mara stands where the built room has a wall or stairs: move them onto the floor.");
  // Four walk cells make a module at k = 2, so position (0, 4) falls in module (0, 1).
  EXPECT_EQ(problems[0].at, (Cell{0, 1}));
  // The straight way from (1, 1) to (1, 5) stays in walk column 2 and meets the wall at row 5.
  EXPECT_EQ(problems[1].code, "RESIDENT_ROUTE_BLOCKED");
  EXPECT_EQ(problems[1].message,
            "Resident 5's route crosses a wall or stairs in the built room: add a stop to walk round it.");
}

}  // namespace
}  // namespace tw::core::house
