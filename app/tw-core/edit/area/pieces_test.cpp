/*
 * Pins the edges of the piece tools on small meshes built in code: which polygons count as
 * terrain, decal or prop, how they join into pieces, and how points, cells and actors are matched
 * to those pieces. Most tests run one mesh or one value on both sides of a limit, so a shifted
 * threshold or a changed tie-break fails by name. Polygons are addressed as {group, index}, so the
 * order of the builder calls fixes the keys that the checks use. Smaller y is higher throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/pieces_footprint.hpp"
#include "tw-core/edit/area/pieces_kinds.hpp"
#include "tw-core/edit/area/pieces_props.hpp"
#include "tw-core/edit/area/pieces_query.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::edit {
namespace {

using testing::ChunkMeshBuilder;
using testing::MeshStyle;

// Walk cells are 32 units wide and start at -2048, so the 128 by 128 grid covers one chunk.
// Position 100 falls in column (100 + 2048) / 32 = 67.
std::uint32_t cell(std::int32_t column, std::int32_t row) { return static_cast<std::uint32_t>(row * 128 + column); }

TEST(PolygonKinds, TerrainTest) {
  ChunkMeshBuilder b;
  const auto g = b.group();
  const MeshStyle own{true, 0x7800, b.own_tpage()};
  // Flipping the lowest bit gives a page that is sure to differ from the chunk's own.
  const MeshStyle other{true, 0x7800, static_cast<std::uint16_t>(b.own_tpage() ^ 1)};
  const auto level = [&](std::int16_t x0, const MeshStyle& s) {
    // Corners run in Z order, two at the near z and then two at the far z, so corners 1 and 2 form
    // the quad's diagonal.
    b.quad(g, {Vertex{x0, -200, 0}, Vertex{static_cast<std::int16_t>(x0 + 128), -200, 0}, Vertex{x0, -200, 128},
               Vertex{static_cast<std::int16_t>(x0 + 128), -200, 128}}, s);
  };
  const auto sloped = [&](const MeshStyle& s) {
    b.quad(g, {Vertex{-128, 0, -2048}, Vertex{0, 0, -2048}, Vertex{-128, -64, -1920}, Vertex{0, -64, -1920}}, s);
  };
  level(0, own);       // 0: level on the grid, own page: terrain
  sloped(own);         // 1: sloped, own page: not terrain
  sloped({});          // 2: sloped, untextured: terrain
  sloped(other);       // 3: sloped, another page: terrain
  // Level like polygon 0, but 64 is not a multiple of 128, so being level is not enough to make
  // terrain.
  b.quad(g, {Vertex{64, -200, 0}, Vertex{128, -200, 0}, Vertex{64, -200, 128}, Vertex{128, -200, 128}});  // 4: x = 64
  const auto m = b.take();
  const bool expected[] = {true, false, true, true, false};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(is_terrain_polygon(m, m.groups[0].polygons[i]), expected[i]) << i;
}

TEST(PolygonKinds, Classification) {
  // A sloped own-page quad on the grid is a prop; a decal lies within 4 of the ground.
  const auto m = testing::prop_on_grid_chunk();
  auto kinds = classify_chunk_polygons(m);
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(kinds.at({0, 0}), PolygonKind::Terrain);
  EXPECT_EQ(kinds.at({1, 0}), PolygonKind::Prop);
  EXPECT_EQ(kinds.at({1, 1}), PolygonKind::Terrain);

  ChunkMeshBuilder b;
  b.ground(b.group(), -100);
  const auto g = b.group();
  const auto flat = [&](std::int16_t y0, std::int16_t y1) {
    // The first height goes to the two corners at z = 10, the second to those at z = 50. A span of
    // 10 to 50 is off the 128 grid, which keeps these quads from being terrain.
    b.quad(g, {Vertex{10, y0, 10}, Vertex{50, y0, 10}, Vertex{10, y1, 50}, Vertex{50, y1, 50}});
  };
  flat(-104, -100);  // spread 4, both within 4: decal
  // The spread is 4 here as well, so this quad fails on its distance from the ground at -100
  // alone.
  flat(-105, -101);  // lowest 5 above: prop
  flat(-105, -100);  // spread 5: prop
  // Lies exactly at ground height but one unit outside the chunk. The column must be rounded down:
  // -1 / 32 truncated would give column 0, find ground there and turn this into a decal.
  b.quad(g, {Vertex{-2049, -100, 10}, Vertex{-2049, -100, 10}, Vertex{-2049, -100, 50}, Vertex{-2049, -100, 50}});
  auto k2 = classify_chunk_polygons(b.model());
  EXPECT_EQ(k2.at({1, 0}), PolygonKind::Decal);
  EXPECT_EQ(k2.at({1, 1}), PolygonKind::Prop);
  EXPECT_EQ(k2.at({1, 2}), PolygonKind::Prop);
  EXPECT_EQ(k2.at({1, 3}), PolygonKind::Prop);  // column -1

  // Without terrain there is no ground: every other polygon is a prop.
  ChunkMeshBuilder c;
  const auto h = c.group();
  c.quad(h, {Vertex{10, 0, 10}, Vertex{50, 0, 10}, Vertex{10, 0, 50}, Vertex{50, 0, 50}});
  EXPECT_EQ(classify_chunk_polygons(c.model()).at({0, 0}), PolygonKind::Prop);
  for (const auto& cellv : ground_grid(c.model()).cells) EXPECT_FALSE(cellv);
}

TEST(GroundGrid, HoleFillingSpreadsOneCellPerPass) {
  GroundCells cells(16384);
  // Steps go to the four side neighbours, so the distance is columns plus rows: cell (127, 1) is
  // 127 + 1 = 128 steps away. The checks below therefore also pin the limit of 128 passes; with
  // diagonal steps the far corner would be reached in 127.
  cells[cell(0, 0)] = 5.0f;
  auto filled = fill_ground_holes(cells);
  EXPECT_EQ(filled[cell(127, 1)], 5.0f);   // 128 steps away
  EXPECT_FALSE(filled[cell(127, 2)]);      // 129 steps away
  EXPECT_FALSE(filled[cell(127, 127)]);
  // The smallest neighbour wins; a grid without heights stays empty.
  GroundCells two(16384);
  two[cell(10, 10)] = 7.0f;
  two[cell(12, 10)] = 3.0f;
  // The hole touches 7 on one side and 3 on the other in the same pass. Taking the smaller keeps
  // the result independent of the order in which neighbours are visited.
  EXPECT_EQ(fill_ground_holes(two)[cell(11, 10)], 3.0f);
  const GroundCells none(16384);
  EXPECT_EQ(fill_ground_holes(none), none);
}

TEST(Footprints, PolygonsBoxesBorders) {
  std::vector<Vertex> v = {{-2048, 0, -2048}, {-2048, -50, -2048}, {-2000, 0, -2048},  // vertical: corners only
                           {-2048 + 16, 0, -2048 + 16}, {-2048 + 48, 0, -2048 + 16}, {-2048 + 16, 0, -2048 + 48}};
  // Seen from above this triangle is a line with no area, so no cell centre can lie within it. The
  // corner cells still count: offsets 0 and 48 give columns 0 and 1.
  ChunkPolygon wall{};
  wall.corners = 3;
  wall.indices = {0, 1, 2, 0};
  CellSet cells;
  polygon_footprint_cells(v, wall, cells);
  EXPECT_EQ(cells, (CellSet{cell(0, 0), cell(1, 0)}));
  // Corners on cell centres: the centres on its edges count.
  ChunkPolygon tri{};
  tri.corners = 3;
  tri.indices = {3, 4, 5, 0};
  cells.clear();
  polygon_footprint_cells(v, tri, cells);
  // The centre of cell (1, 1) is at offset (48, 48), beyond the slanted edge where the two offsets
  // add up to 64, so that cell stays out.
  EXPECT_EQ(cells, (CellSet{cell(0, 0), cell(1, 0), cell(0, 1)}));

  ChunkPiece box;
  box.min = {100, 0, 100};
  box.max = {100, 0, 100};
  // A box of zero size still covers the cell it stands in.
  EXPECT_EQ(piece_box_cells(box), (CellSet{cell(67, 67)}));
  box.min = {2000, 0, 0};
  box.max = {2100, 0, 0};
  // 2000 falls in column 126, while 2100 would be column 129 and is clamped to 127. A box wholly
  // outside, as in the next case, must give no cells instead of being clamped onto the edge
  // column.
  EXPECT_EQ(piece_box_cells(box), (CellSet{cell(126, 64), cell(127, 64)}));
  box.min = {2100, 0, 0};
  box.max = {2200, 0, 0};
  EXPECT_TRUE(piece_box_cells(box).empty());

  // The border is the ring of eight neighbours without the cell itself; at the grid's corner three
  // of them remain.
  EXPECT_EQ(cell_border({cell(5, 5)}).size(), 8u);
  EXPECT_EQ(cell_border({cell(0, 0)}), (CellSet{cell(1, 0), cell(0, 1), cell(1, 1)}));
}

TEST(Footprints, GroundLevels) {
  GroundGrid grid{GroundCells(16384)};
  grid.cells[0] = 10.4f;
  grid.cells[1] = 10.6f;
  grid.cells[2] = 11.0f;
  grid.cells[3] = 10.0f;
  grid.cells[4] = 12.0f;
  // Heights are rounded before they are counted: 10.4 gives 10, while 10.6 and 11.0 both give 11,
  // which wins two to one.
  EXPECT_EQ(mode_ground_height(grid, CellSet{0, 1, 2}), 11);
  // One vote each for 10 and 12: the tie goes to the smaller y.
  EXPECT_EQ(mode_ground_height(grid, CellSet{3, 4}), 10);
  EXPECT_EQ(mode_ground_height(grid, CellSet{5, 6}), std::nullopt);
  grid.cells[7] = -2.5f;
  // A half rounds away from zero here; adding 0.5 and rounding down would give -2.
  EXPECT_EQ(mode_ground_height(grid, CellSet{7}), -3);

  // A piece with no ground around rests at its own largest y.
  auto m = testing::furnished_room_chunk();
  auto split = split_chunk_pieces_default(m);
  ASSERT_FALSE(split.pieces.empty());
  const GroundGrid empty{GroundCells(16384)};
  const auto rest = piece_rest_height(m, split.pieces, empty, {ResolvedMove{0, 1, 0, 0, false, false, false}});
  EXPECT_EQ(rest, (std::vector<std::int32_t>{split.pieces[0].max[1]}));

  CellSet set{1, 2, 3};
  std::vector<bool> flags(16384, false);
  flags[2] = true;
  EXPECT_EQ(unflagged_members(set, flags), (std::vector<std::uint32_t>{1, 3}));
}

TEST(Split, StackedAndFloatingPieces) {
  // One unit of gap decides whether the upper part stays a piece of its own. The 23 prop polygons
  // are the same in both runs; at 65 they are held as 13 + 10.
  for (const auto& [gap, pieces] : {std::pair{std::int16_t{64}, 3u}, std::pair{std::int16_t{65}, 2u}}) {
    const auto m = testing::stacked_pieces_chunk(gap);
    const auto split = split_chunk_pieces_default(m);
    ASSERT_EQ(split.pieces.size(), pieces) << gap;
    // The two boxes 5 apart made one piece of 10 polygons.
    const auto boxes = std::find_if(split.pieces.begin(), split.pieces.end(),
                                    [](const ChunkPiece& p) { return p.min[0] == -500; });
    ASSERT_NE(boxes, split.pieces.end());
    EXPECT_EQ(boxes->polygons.size(), 10u);
    EXPECT_EQ(boxes->max, (Position{-395, 0, -395}));
    EXPECT_EQ(split.pieces[0].polygons.size(), gap == 65 ? 13u : 10u);
    EXPECT_EQ(split.kinds.at("terrain"), 1u);
    EXPECT_EQ(split.kinds.at("prop"), 23u);
    for (const auto& p : split.pieces) EXPECT_TRUE(std::is_sorted(p.polygons.begin(), p.polygons.end()));
  }
}

TEST(Split, SharedEdgesDecalsCutsAndFixed) {
  const auto m = testing::shared_decal_chunk();
  auto split = split_chunk_pieces_default(m);
  ASSERT_EQ(split.pieces.size(), 2u);
  EXPECT_EQ(split.pieces[0].min[0], -600);  // the box with the decal: 6 polygons
  EXPECT_EQ(split.pieces[0].polygons.size(), 6u);
  EXPECT_EQ(split.pieces[0].decals, 1u);
  EXPECT_EQ(split.pieces[1].polygons.size(), 5u);
  // The first decal lies between the two boxes and the third belongs to neither, so both are
  // reported as loose instead of being given to a piece.
  EXPECT_EQ(split.loose, (std::vector<PolygonKey>{{2, 0}, {2, 2}}));
  EXPECT_EQ(split.kinds.at("decal"), 3u);

  // A cut takes polygons whose corner mean is strictly inside in x and z,
  // on the faces in y; the earlier cut wins.
  const std::vector<Cut> cuts = {Cut{{-700, -50, -700}, {-450, 0, -400}}, Cut{{-2048, -100, -2048}, {0, 100, 0}}};
  split = split_chunk_pieces(m, cuts);
  ASSERT_EQ(split.pieces.size(), 2u);
  EXPECT_EQ(split.pieces[0].cut, std::uint16_t{1});  // the second box and two decals
  EXPECT_EQ(split.pieces[0].polygons.size(), 7u);
  EXPECT_EQ(split.pieces[1].cut, std::uint16_t{0});  // the first box and its decal
  EXPECT_EQ(split.pieces[1].polygons.size(), 6u);
  EXPECT_FALSE(split.pieces[0].fixed);
  EXPECT_EQ(split.kinds.at("terrain"), 1u);
  // Terrain can be cut; the ground reaches the chunk's edge.
  split = split_chunk_pieces(m, {Cut{{-100, -10, -100}, {100, 10, 100}}});
  // The piece with the fewest polygons comes last, so the single ground quad is found at the back
  // although its cut has index 0.
  ASSERT_EQ(split.pieces.back().cut, std::uint16_t{0});
  EXPECT_EQ(split.pieces.back().polygons, (std::vector<PolygonKey>{{0, 0}}));
  EXPECT_TRUE(split.pieces.back().fixed);

  // The shared decal's mean is x = -450: strictly inside takes it, on the face does not.
  split = split_chunk_pieces(m, {Cut{{-451, 0, -500}, {-350, 0, -450}}});
  ASSERT_EQ(split.pieces.back().cut, std::uint16_t{0});
  EXPECT_EQ(split.pieces.back().polygons, (std::vector<PolygonKey>{{2, 0}}));
  split = split_chunk_pieces(m, {Cut{{-450, 0, -500}, {-350, 0, -450}}});
  for (const auto& p : split.pieces) EXPECT_FALSE(p.cut);
}

TEST(Split, QuadsJoinThroughTheirDiagonal) {
  // At x = 100 the second quad's corners 1 and 2 match both ends of the first quad's diagonal. At
  // 101 one common position is left, and that does not join them.
  for (const auto& [x, pieces] : {std::pair{std::int16_t{100}, 1u}, std::pair{std::int16_t{101}, 2u}}) {
    ChunkMeshBuilder b;
    b.ground(b.group());
    const auto g = b.group();
    b.quad(g, {Vertex{0, -50, 0}, Vertex{100, -50, 0}, Vertex{0, -50, 100}, Vertex{100, -40, 100}});
    // Its diagonal (corners 1 and 2) is the first quad's diagonal; no outer edge is shared.
    b.quad(g, {Vertex{300, -80, 300}, Vertex{x, -50, 0}, Vertex{0, -50, 100}, Vertex{250, -20, 280}});
    EXPECT_EQ(split_chunk_pieces_default(b.model()).pieces.size(), pieces) << x;
  }
}

TEST(Split, NoPropsNoPieces) {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const auto split = split_chunk_pieces_default(b.model());
  EXPECT_TRUE(split.pieces.empty());
  // Comparing the whole map shows that a kind without polygons has no entry, so a caller must not
  // use at() for "prop" or "decal" unchecked.
  EXPECT_EQ(split.kinds, (std::map<std::string, std::uint64_t>{{"terrain", 1}}));
}

TEST(Props, JoinedByPositionsAndOrdered) {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const auto g = b.group();
  b.box(g, Vertex{0, -50, 0}, Vertex{100, 0, 100});
  b.box(g, Vertex{100, -50, 100}, Vertex{200, 0, 200});  // touches the first at one corner position
  b.box(g, Vertex{-300, -50, 0}, Vertex{-200, 0, 100});
  b.box(g, Vertex{-199, -50, 0}, Vertex{-100, 0, 100});  // 1 unit apart from the third
  const auto props = find_chunk_props(b.model());
  // The two touching boxes merge into a prop of 5 + 5 polygons, which comes first; the other two
  // have 5 each. Unlike the piece split, props do not bridge a gap of even one unit.
  ASSERT_EQ(props.size(), 3u);
  EXPECT_EQ(props[0].polygons.size(), 10u);
  EXPECT_EQ(props[0].bounds, (std::array<std::int16_t, 6>{0, -50, 0, 200, 0, 200}));
  EXPECT_EQ(props[1].bounds[0], -300);
  EXPECT_EQ(props[2].bounds[0], -199);
  // The smaller footprint wins under a point; an edge point is inside.
  b.box(g, Vertex{-350, -50, -50}, Vertex{-50, 0, 150});
  const auto under = prop_under_point(b.model(), -250, 50);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->bounds[0], -300);
  EXPECT_TRUE(prop_under_point(b.model(), 200, 200));
  EXPECT_FALSE(prop_under_point(b.model(), 1000, 1000));
  EXPECT_EQ(prop_polygons_of(b.model(), b.model().groups[0].polygons).size(), 0u);
  // Five boxes of five faces, counting the one added above.
  EXPECT_EQ(prop_polygons_of(b.model(), b.model().groups[1].polygons).size(), 25u);
}

TEST(RoomPieces, FurnitureComesBackWithoutWalls) {
  const auto m = testing::furnished_room_chunk();
  const auto pieces = find_room_pieces(m);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].bounds, (std::array<std::int16_t, 6>{-192, -60, -192, -64, 0, -64}));  // table
  EXPECT_EQ(pieces[1].bounds, (std::array<std::int16_t, 6>{0, -40, 64, 192, 0, 192}));      // bed
  EXPECT_EQ(pieces[0].polygons.size(), 5u);
  // Too short a room gives nothing.
  EXPECT_TRUE(find_room_pieces(testing::furnished_room_chunk(159)).empty());
  EXPECT_FALSE(find_room_pieces(testing::furnished_room_chunk(160)).empty());
}

TEST(RoomPieces, WallAreas) {
  ChunkMeshBuilder b;
  const auto g = b.group();
  // Legs of 10 along z and 7 along y give 10 * 7 / 2 = 35. The quad below spans the same lengths
  // in the other plane and counts as two such triangles, 70.
  b.triangle(g, {Vertex{5, 0, 0}, Vertex{5, 0, 10}, Vertex{5, -7, 0}});
  b.quad(g, {Vertex{0, -7, 5}, Vertex{10, -7, 5}, Vertex{0, 0, 5}, Vertex{10, 0, 5}});
  const auto& m = b.model();
  EXPECT_EQ(wall_polygon_area(m, m.groups[0].polygons[0], WallAxis::X), 35);
  EXPECT_EQ(wall_polygon_area(m, m.groups[0].polygons[1], WallAxis::Z), 70);
}

TEST(RoomPieces, PolygonThreshold) {
  // 64 floor and 64 ceiling quads, 64 wall quads, two boxes of 5: 202. Drop
  // ceiling quads from the back (the walls keep the height) down to 150 and 149.
  for (const auto& [keep, found] : {std::pair{std::size_t{150}, true}, std::pair{std::size_t{149}, false}}) {
    auto m = testing::furnished_room_chunk();
    auto& polygons = m.groups[0].polygons;
    ASSERT_EQ(polygons.size(), 202u);
    // Floor and ceiling quads alternate at the front of the list, with the ceiling at the odd
    // indices. Erasing from index 127 downwards leaves the lower indices in place; reaching 149
    // takes 53 removals and ends at index 23, so k never wraps below zero.
    for (std::size_t k = 63; polygons.size() > keep; --k) {
      polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(2 * k + 1));
    }
    // The thinned room must still be one connected prop, otherwise the next check would not be
    // testing the polygon count.
    ASSERT_EQ(find_chunk_props(m).front().polygons.size(), keep);
    EXPECT_EQ(!find_room_pieces(m).empty(), found) << keep;
  }
}

TEST(PointQueries, NearestPiece) {
  const auto piece = [](std::int16_t x0, std::int16_t z0, std::int16_t x1, std::int16_t z1) {
    ChunkPiece p;
    p.min = {x0, 0, z0};
    p.max = {x1, 0, z1};
    return p;
  };
  EXPECT_FALSE(nearest_piece_to_point({}, 0, 0));
  const std::vector<ChunkPiece> one = {piece(0, 0, 100, 100)};
  // The point is 64 units from the edge at x = 100, the farthest whole distance that still finds
  // the piece.
  EXPECT_EQ(nearest_piece_to_point(one, 164, 50), 0u);
  EXPECT_FALSE(nearest_piece_to_point(one, 165, 50));
  const std::vector<ChunkPiece> nested = {piece(0, 0, 400, 400), piece(10, 10, 50, 50)};
  // Both boxes contain the point, so the distance is zero twice and the smaller box wins. Size
  // matters only after distance, as the next case shows.
  EXPECT_EQ(nearest_piece_to_point(nested, 20, 20), 1u);
  const std::vector<ChunkPiece> near = {piece(0, 0, 400, 400), piece(-100, 0, -30, 50)};
  EXPECT_EQ(nearest_piece_to_point(near, -10, 20), 0u);  // 10 from the large, 20 from the small
  const std::vector<ChunkPiece> twins = {piece(0, 0, 10, 10), piece(30, 0, 40, 10)};
  // Distance and size are both equal, so the earlier piece in the list is kept.
  EXPECT_EQ(nearest_piece_to_point(twins, 20, 5), 0u);
}

TEST(PointQueries, ActorStays) {
  ChunkPiece a, b;
  a.min = {0, 0, 0};
  a.max = {100, 0, 100};
  b.min = {1000, 0, 1000};
  b.max = {1100, 0, 1100};
  const std::vector<ChunkPiece> pieces = {a, b, a, b};
  PairedActor actor;
  actor.slot = 4;
  actor.same_as_base = true;
  actor.spots = {{50, 50}};
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {}), StaysReason::Moves);
  actor.removed = true;
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {}), StaysReason::Removed);
  // A choice for the actor's slot overrides the removed flag in both directions: false lets the
  // actor move, true keeps it in place.
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {ActorChoice{9, 4, false}}), StaysReason::Moves);
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {ActorChoice{9, 4, true}}), StaysReason::Kept);
  actor.removed = false;
  actor.same_as_base = false;
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {}), StaysReason::Edited);
  actor.added = true;
  // The actor is added, differs from the base and has a matching choice; Added outranks the other
  // two.
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {ActorChoice{9, 4, true}}), StaysReason::Added);
  actor.added = false;
  actor.same_as_base = true;
  // The second spot is inside the other piece. Spots on different pieces, or no spots at all,
  // leave no single piece to follow.
  actor.spots = {{50, 50}, {1050, 1050}};
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {}), StaysReason::Spread);
  actor.spots.clear();
  EXPECT_EQ(actor_stays_reason(actor, pieces, 0, {}), StaysReason::Spread);
  const auto choice = json::from_text<ActorChoice>(R"({"pack": 3, "slot": 4, "letGo": true})");
  ASSERT_TRUE(choice);
  EXPECT_TRUE(choice->let_go);
}

TEST(PointQueries, GroundHeight) {
  const auto tri = [](float y) {
    // Three corners as x, y, z, then the bounds in plan: min x, min z, max x, max z. The bounds
    // are given by hand and must match the corners.
    return GroundTriangle{0, y, 0, 100, y, 0, 0, y, 100, 0, 0, 100, 100};
  };
  EXPECT_FALSE(ground_height_at({}, 0, 0));
  // Where surfaces overlap, the smaller y is returned, which is the upper one.
  EXPECT_EQ(ground_height_at({tri(-100), tri(-300)}, 10, 10), -300);
  // The result is clamped to a 16-bit range that stops at -32767, not at -32768.
  EXPECT_EQ(ground_height_at({tri(-40000)}, 10, 10), -32767);
  // A point 0.4 units outside a triangle's footprint still finds it, 0.6 does not.
  const auto edge = [](float e) { return GroundTriangle{0, -7, 0, e, -7, 0, 0, -7, e, 0, 0, e, e}; };
  EXPECT_EQ(ground_height_at({edge(9.6f)}, 10, 0), -7);
  EXPECT_FALSE(ground_height_at({edge(9.4f)}, 10, 0));
  // Degenerate in plan: skipped.
  EXPECT_FALSE(ground_height_at({GroundTriangle{0, -7, 0, 10, -7, 0, 20, -7, 0, 0, 0, 20, 0}}, 10, 0));
}

}  // namespace
}  // namespace tw::core::edit
