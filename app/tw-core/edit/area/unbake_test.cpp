/*
 * Runs chunk rebuilds on small built scenes and compares the results with worked numbers. Most
 * tests lay level ground tiles, put boxes on them, split the chunk into pieces and pass those
 * pieces with a list of moves to unbake_chunk. They then look at the report, the walk heights and
 * the geometry, and several confirm that the input model is unchanged. A seeded test repeats this
 * with varied boxes and moves, and the last test covers the mapping to the reply's JSON. Up is
 * negative y throughout.
 */
#include "tw-core/edit/area/unbake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/pieces_split.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::edit {
namespace {

using testing::ChunkMeshBuilder;
using testing::MeshStyle;

// Level textured ground tiles over the whole chunk, at y = 0.
void tiled_ground(ChunkMeshBuilder& b) {
  // Tiles are added row by row into one group, so tile (i, j) is polygon j * 32 + i; the refill
  // test relies on that to cut a hole. Each tile brings four vertices of its own.
  const std::size_t g = b.group();
  const MeshStyle style{true, 0x7800, 0x0008};
  for (std::int16_t j = 0; j < 32; ++j) {
    for (std::int16_t i = 0; i < 32; ++i) {
      const auto x = static_cast<std::int16_t>(i * 128 - 2048), z = static_cast<std::int16_t>(j * 128 - 2048);
      const auto x1 = static_cast<std::int16_t>(x + 128), z1 = static_cast<std::int16_t>(z + 128);
      b.quad(g, {Vertex{x, 0, z}, Vertex{x1, 0, z}, Vertex{x, 0, z1}, Vertex{x1, 0, z1}}, style);
    }
  }
}

struct Scene {
  ChunkModel model;
  std::vector<ChunkPiece> pieces;
};

// Ground and one box over walk cells (64, 64) and (65, 64).
Scene one_box() {
  ChunkMeshBuilder b;
  tiled_ground(b);
  // The box is inset by one unit from the cell lines, so snapping widens it to exactly two cells,
  // x 0 to 64 and z 0 to 32. It gets a group of its own after the ground's.
  b.box(b.group(), Vertex{1, -40, 1}, Vertex{63, 0, 31});
  Scene s{b.take(), {}};
  s.pieces = split_chunk_pieces_default(s.model).pieces;
  return s;
}

TEST(Unbake, ValidationMessages) {
  const Scene s = one_box();
  ASSERT_EQ(s.pieces.size(), 1u);
  // The same piece with just the flag set, so differing outcomes come from `fixed` alone.
  auto fixed = s.pieces;
  fixed[0].fixed = true;
  struct Case {
    std::vector<ChunkPiece> pieces;
    ResolvedMove move;
    std::string code;  // empty: accepted
    std::string message;
  };
  // The move's fields are piece, dc, dr, turns, remove, copy, hold. The box starts at x 0 and is
  // 64 wide: 62 cells put its right edge on 1984 + 64 = 2048, 63 cells on 2080. Going 65 cells
  // back puts z at -2080, and being a copy does not excuse it.
  const Case cases[] = {
      {s.pieces, {1, 0, 0, 0, false, false, false}, "UNBAKE_PIECE", "There is no piece 1."},
      {fixed, {0, 0, 0, 0, true, true, false}, "UNBAKE_COPY", "A copy of piece 0 can't be a delete."},
      {fixed, {0, 0, 0, 0, true, false, false}, "", ""},
      {fixed, {0, 1, 0, 0, false, false, false}, "UNBAKE_FIXED", "Piece 0 runs into the next chunk; it can't move."},
      {fixed, {0, 0, 0, 4, false, false, false}, "", ""},  // four quarter turns are none
      {fixed, {0, 3, 2, 1, false, true, false}, "", ""},   // a copy of a fixed piece may move
      {s.pieces, {0, 62, 0, 0, false, false, false}, "", ""},  // right edge on 2048
      {s.pieces, {0, 63, 0, 0, false, false, false}, "UNBAKE_OUTSIDE", "Piece 0 would leave the chunk; keep it inside."},
      {s.pieces, {0, 0, -65, 0, false, true, false}, "UNBAKE_OUTSIDE", "Piece 0 would leave the chunk; keep it inside."},
  };
  for (const Case& c : cases) {
    // Taken before the call so that rejected and accepted moves alike are checked for leaving the
    // input alone.
    const ChunkModel before = s.model;
    const auto r = unbake_chunk(s.model, c.pieces, {c.move});
    EXPECT_EQ(s.model, before);
    if (c.code.empty()) {
      EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    } else {
      ASSERT_FALSE(r.has_value()) << c.code;
      // Compares code and text together, so a change to the wording of a message fails here.
      EXPECT_EQ(r.error(), (EditError{c.code, c.message}));
    }
  }
}

TEST(Unbake, TransformAndMoveCell) {
  ChunkPiece p;
  p.min = {0, -40, 0};
  p.max = {40, 0, 31};  // two cells wide, one deep
  // Five turns count as one. The x maximum of 40 rounds up to 64 and the z maximum of 31 to 32,
  // giving w 64 and h 32; the offsets are 1 * 32 and 2 * 32.
  const PieceTransform t = piece_transform(p, ResolvedMove{0, 1, 2, 5, false, false, false});
  EXPECT_EQ(std::tie(t.x0, t.z0, t.w, t.h, t.ox, t.oz, t.q), std::make_tuple(0, 0, 64, 32, 32, 64, 1));
  EXPECT_EQ(t.apply(0, 0), (std::array<std::int32_t, 2>{32 + 32, 64}));  // u = h - dz, v = dx
  // Cell (64, 64) is the square at x, z 0..32; after a quarter turn it sits at x 32..64, z 64..96.
  EXPECT_EQ(move_cell(t, 64 * 128 + 64), std::optional<std::uint32_t>{66 * 128 + 65});
  // A shift of 64 cells puts the square at x 2048, column 128, one past the last. unbake_chunk
  // would refuse such a move, but move_cell has to cope with it by itself.
  const PieceTransform far = piece_transform(p, ResolvedMove{0, 64, 0, 0, false, false, false});
  EXPECT_EQ(move_cell(far, 64 * 128 + 64), std::nullopt);
}

// A held move checks that heights travel with the piece, then a delete checks that the ground is
// left as it was.
TEST(Unbake, DeleteAndHeights) {
  Scene s = one_box();
  // Box cells carry their heights; 0 and 0xFFFF stay unshifted.
  s.model.heights[64 * 128 + 64] = static_cast<std::uint16_t>(-40);
  s.model.heights[64 * 128 + 65] = 0xFFFF;
  // Two cells to the right and held, so the lift is 0 and the heights of columns 64 and 65 turn up
  // unchanged in columns 66 and 67.
  const auto moved = unbake_chunk(s.model, s.pieces, {ResolvedMove{0, 2, 0, 0, false, false, true}});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  EXPECT_EQ(moved->report.lifts, std::vector<std::int16_t>{0});
  // A box from the builder is five polygons.
  EXPECT_EQ(moved->report.moved_polygons, 5u);
  EXPECT_EQ(moved->model.heights[64 * 128 + 66], static_cast<std::uint16_t>(-40));
  EXPECT_EQ(moved->model.heights[64 * 128 + 67], 0xFFFF);
  EXPECT_EQ(moved->model.zones, s.model.zones);

  const auto gone = unbake_chunk(s.model, s.pieces, {ResolvedMove{0, 0, 0, 0, true, false, false}});
  ASSERT_TRUE(gone.has_value());
  EXPECT_EQ(gone->report.deleted_polygons, 5u);
  EXPECT_EQ(gone->report.lifts, std::vector<std::int16_t>{0});
  // The box's group is gone; the ground keeps its place at the front.
  EXPECT_EQ(gone->model.groups[0], s.model.groups[0]);
  for (const auto& g : gone->model.groups) EXPECT_FALSE(g.polygons.empty());
  EXPECT_TRUE(encode_chunk_sections(gone->model).has_value());
}

// The first scene checks the lift for three moves of one box, the second the order in which
// carried heights are written.
TEST(Unbake, LiftsOntoTheGroundAndCarriedOrder) {
  {  // Raised ground east of x = 128: a plain move lands on it, a held one keeps its height.
    ChunkMeshBuilder b;
    const std::size_t g = b.group();
    for (std::int16_t j = 0; j < 32; ++j) {
      for (std::int16_t i = 0; i < 32; ++i) {
        const auto x = static_cast<std::int16_t>(i * 128 - 2048), z = static_cast<std::int16_t>(j * 128 - 2048);
        const auto x1 = static_cast<std::int16_t>(x + 128), z1 = static_cast<std::int16_t>(z + 128);
        // Column 17 starts at x = 17 * 128 - 2048 = 128, so tiles from there on are 64 units
        // higher.
        const auto y = static_cast<std::int16_t>(i >= 17 ? -64 : 0);
        b.quad(g, {Vertex{x, y, z}, Vertex{x1, y, z}, Vertex{x, y, z1}, Vertex{x1, y, z1}}, MeshStyle{true, 0x7800, 8});
      }
    }
    b.box(b.group(), Vertex{1, -40, 1}, Vertex{63, 0, 31});
    const ChunkModel m = b.take();
    const auto pieces = split_chunk_pieces_default(m).pieces;
    ASSERT_EQ(pieces.size(), 1u);
    // One cell over, the box covers x 32 to 96. The ring of cells around it ends at x 128, still
    // on the low ground.
    const auto near = unbake_chunk(m, pieces, {ResolvedMove{0, 1, 0, 0, false, false, false}});
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(near->report.lifts, std::vector<std::int16_t>{0});  // the border is at its base
    // Eight cells over, the box starts at x 256 with raised ground on all sides, so the most
    // common border height is -64.
    const auto up = unbake_chunk(m, pieces, {ResolvedMove{0, 8, 0, 0, false, false, false}});
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->report.lifts, std::vector<std::int16_t>{-64});
    std::int16_t top = 0;
    for (const Vertex& v : up->model.vertices) top = std::min(top, v.y);
    // The box's top was at -40 and the lift adds -64. The raised ground itself is only at -64, so
    // the minimum comes from the box.
    EXPECT_EQ(top, -104);
    const auto held = unbake_chunk(m, pieces, {ResolvedMove{0, 8, 0, 0, false, false, true}});
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->report.lifts, std::vector<std::int16_t>{0});
  }
  {  // Two pieces landing on one cell: between equally covered sources the later move wins.
    ChunkMeshBuilder b;
    tiled_ground(b);
    b.box(b.group(), Vertex{1, -40, 1}, Vertex{31, 0, 31});
    b.box(b.group(), Vertex{65, -30, 1}, Vertex{95, 0, 31});
    ChunkModel m = b.take();
    m.heights[64 * 128 + 64] = static_cast<std::uint16_t>(-10);
    m.heights[64 * 128 + 66] = static_cast<std::uint16_t>(-20);
    const auto pieces = split_chunk_pieces_default(m).pieces;
    ASSERT_EQ(pieces.size(), 2u);
    // The boxes stand on columns 64 and 66; one step right and one step left bring both to column
    // 65. Both are held, so their heights arrive without a shift.
    const ResolvedMove a{0, 1, 0, 0, false, false, true}, c{1, -1, 0, 0, false, false, true};
    const auto ab = unbake_chunk(m, pieces, {a, c});
    // The same moves in reverse order: the winner has to change with the order of the list, not
    // with the piece's number.
    const auto ba = unbake_chunk(m, pieces, {c, a});
    ASSERT_TRUE(ab.has_value());
    ASSERT_TRUE(ba.has_value());
    EXPECT_EQ(ab->model.heights[64 * 128 + 65], static_cast<std::uint16_t>(-20));
    EXPECT_EQ(ba->model.heights[64 * 128 + 65], static_cast<std::uint16_t>(-10));
    // Two writes to one cell count once.
    EXPECT_EQ(ab->report.carried_cells, 1u);
  }
}

TEST(Unbake, VacatedGroundIsRefilled) {
  // A box with its own floor over a hole in the ground (the tile at cell (16, 16) is missing).
  ChunkMeshBuilder b;
  tiled_ground(b);
  const std::size_t g = b.group();
  b.box(g, Vertex{1, -40, 1}, Vertex{63, 0, 31});
  b.quad(g, {Vertex{1, 0, 1}, Vertex{63, 0, 1}, Vertex{1, 0, 31}, Vertex{63, 0, 31}});
  ChunkModel m = b.take();
  // Tile (16, 16) covers x and z 0 to 128, so once the box and its floor are gone nothing is left
  // under their two cells.
  m.groups[0].polygons.erase(m.groups[0].polygons.begin() + 16 * 32 + 16);
  const auto pieces = split_chunk_pieces_default(m).pieces;
  ASSERT_EQ(pieces.size(), 1u);
  const auto r = unbake_chunk(m, pieces, {ResolvedMove{0, 0, 0, 0, true, false, false}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The floor patch covers only cells left bare, so one refill quad over both replaces it.
  EXPECT_EQ(r->report.refilled_cells, 2u);
  // The patch for the box's floor is dropped in favour of the refill, and the two neighbouring
  // cells become a single quad.
  EXPECT_EQ(r->report.patch_polygons, 1u);
  const auto& fill = r->model.groups.back().polygons;
  ASSERT_EQ(fill.size(), 1u);
  EXPECT_EQ(fill[0].kind, 7);
  // The same tpage as the ground tiles, although the box and its floor were built with other
  // styles.
  EXPECT_EQ(fill[0].tpage, 8);
  // Starts inside out, so the first vertex sets all four limits.
  std::array<std::int16_t, 4> extent{32767, -32768, 32767, -32768};
  for (std::size_t k = 0; k < 4; ++k) {
    const Vertex& v = r->model.vertices[fill[0].indices[k]];
    extent = {std::min(extent[0], v.x), std::max(extent[1], v.x), std::min(extent[2], v.z), std::max(extent[3], v.z)};
    EXPECT_EQ(v.y, 0);
  }
  // The quad fills whole cells; the box's own floor only ran from 1 to 63 and from 1 to 31.
  EXPECT_EQ(extent, (std::array<std::int16_t, 4>{0, 64, 0, 32}));
  // 1023 tiles with four vertices each plus four for the refill. The vertices of the missing tile,
  // the box and its floor are gone.
  EXPECT_EQ(r->model.vertices.size(), 4u * (32 * 32 - 1) + 4u);  // the pool is compacted
  EXPECT_TRUE(encode_chunk_sections(r->model).has_value());
}

using PolygonShape = std::tuple<std::vector<Position>, std::array<std::uint16_t, 4>, std::uint8_t, std::uint16_t>;

// Replaces indices by positions, so polygons from different vertex pools can be compared and
// sorted. Colours and clut are not part of the comparison.
PolygonShape shape(const std::vector<Vertex>& pool, const ChunkPolygon& p) {
  std::vector<Position> at;
  for (std::size_t k = 0; k < p.corners; ++k) {
    const Vertex& v = pool[p.indices[k]];
    at.push_back({v.x, v.y, v.z});
  }
  return {at, p.uv, p.kind, p.tpage};
}

// Rebuilds 30 scenes with three moves each. The result must encode and the input stay unchanged;
// where nothing was welded, each placed polygon must also be found at its computed position.
TEST(Unbake, SeededChunksEncodeAndPlaceTheirPieces) {
  std::uint32_t unsettled_checks = 0;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    ChunkMeshBuilder b;
    tiled_ground(b);
    // The engine's numbers are fixed by the standard but the distributions' are not, so the scenes
    // for a seed can differ between standard libraries. The checks must therefore not depend on a
    // particular layout.
    std::uniform_int_distribution<int> cell(-12, 11), size(1, 6), tall(20, 150);
    for (int k = 0; k < 5; ++k) {  // boxes in separate 320-unit slots, off the 128 grid
      const auto x = static_cast<std::int16_t>(150 * cell(rng) + 5);
      // Boxes are at most 180 deep, so slots 320 apart keep them from touching.
      const auto z = static_cast<std::int16_t>(320 * k - 700 + 3);
      b.box(b.group(), Vertex{x, static_cast<std::int16_t>(-tall(rng)), z},
            Vertex{static_cast<std::int16_t>(x + 30 * size(rng)), 0, static_cast<std::int16_t>(z + 30 * size(rng))},
            MeshStyle{true, 0x7840, b.own_tpage()});
    }
    const ChunkModel model = b.take();
    const auto pieces = split_chunk_pieces_default(model).pieces;
    ASSERT_FALSE(pieces.empty());
    std::vector<ResolvedMove> moves;
    for (int k = 0; k < 3; ++k) {
      ResolvedMove m;
      m.piece = rng() % pieces.size();
      // Shifts run from -5 to 5 cells, at most 160 units. The rightmost box snaps to x 1632 to
      // 1856 and so reaches 2016 at most; no move should be refused for leaving the chunk.
      m.dc = static_cast<std::int16_t>(static_cast<int>(rng() % 11) - 5);
      m.dr = static_cast<std::int16_t>(static_cast<int>(rng() % 11) - 5);
      m.turns = static_cast<std::uint8_t>(rng() % 4);
      // One in four is a delete, one in four a copy and the rest plain moves, so a move can't be
      // both delete and copy. A piece may be drawn more than once.
      const auto kind = rng() % 4;
      m.remove = kind == 0;
      m.copy = kind == 1;
      m.hold = rng() % 2 == 0;
      moves.push_back(m);
    }
    const ChunkModel before = model;
    const auto r = unbake_chunk(model, pieces, moves);
    EXPECT_EQ(model, before);
    ASSERT_TRUE(r.has_value()) << "seed " << seed << ": " << r.error().message;
    EXPECT_TRUE(encode_chunk_sections(r->model).has_value()) << "seed " << seed;
    ASSERT_EQ(r->report.lifts.size(), moves.size());
    // Welding splits polygons, and a split polygon no longer matches its source's shape.
    if (r->report.settle_count != 0) continue;

    // Without welding, every placed polygon is its source moved and lifted.
    std::vector<PolygonShape> result;
    for (const auto& g : r->model.groups)
      for (const auto& p : g.polygons) result.push_back(shape(r->model.vertices, p));
    // binary_search below needs the list sorted by the same tuple order.
    std::sort(result.begin(), result.end());
    for (std::size_t m = 0; m < moves.size(); ++m) {
      if (moves[m].remove) continue;
      const PieceTransform t = piece_transform(pieces[moves[m].piece], moves[m]);
      for (const PolygonKey& key : pieces[moves[m].piece].polygons) {
        const ChunkPolygon& src = polygon_at(model, key);
        std::vector<Vertex> pool;
        ChunkPolygon want = src;
        for (std::size_t k = 0; k < src.corners; ++k) {
          const Vertex& v = model.vertices[src.indices[k]];
          const auto xz = t.apply(v.x, v.z);
          // The lift is taken from the report, so this checks that the reported lift was applied,
          // not that it was the right one.
          pool.push_back(Vertex{static_cast<std::int16_t>(xz[0]),
                                static_cast<std::int16_t>(v.y + r->report.lifts[m]), static_cast<std::int16_t>(xz[1])});
          // The expected polygon gets its own small pool in corner order, with indices 0, 1, 2 and
          // so on.
          want.indices[k] = static_cast<std::uint16_t>(k);
        }
        EXPECT_TRUE(std::binary_search(result.begin(), result.end(), shape(pool, want))) << "seed " << seed;
        ++unsettled_checks;
      }
    }
  }
  // Welded scenes are skipped, so without this count the test could pass having compared nothing.
  EXPECT_GT(unsettled_checks, 50u);
}

TEST(Unbake, FullPoolFailsWithoutChangingTheModel) {
  Scene s = one_box();
  // Pads the pool to the limit with vertices no polygon uses. They still count, because compaction
  // comes after the new vertices are added, so the copy's first vertex is refused.
  s.model.vertices.resize(kMaxVertices, Vertex{5, 5, 5});
  const ChunkModel before = s.model;
  const auto r = unbake_chunk(s.model, s.pieces, {ResolvedMove{0, 1, 0, 0, false, true, false}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (EditError{"CHUNK_VERTICES", "The chunk would hold more than 65536 vertices."}));
  EXPECT_EQ(s.model, before);
}

// Each count of the rebuild lands under its own reply key, in the reply's
// order; counts past 32 bits and negative lifts are written in full.
TEST(Unbake, RebakeReportCarriesEachCountUnderItsKey) {
  // The counts all differ, so two swapped fields would show up in the text.
  UnbakeReport u;
  u.lifts = {-32768, 0, 32767};
  u.refilled_cells = 1;
  u.patch_polygons = 2;
  u.covered_ground_removed = 3;
  u.moved_polygons = 4;
  u.copied_polygons = 5;
  u.deleted_polygons = 6;
  u.settle_count = 7;
  u.rederived_cells = 8;
  // 2^32 + 9, which would be written as 9 if the value passed through 32 bits.
  u.carried_cells = 4294967296ULL + 9;
  EXPECT_EQ(json::to_text(rebake_report(u)),
            R"({"filledCells":1,"fillPolygons":2,"cutPolygons":3,"movedPolygons":4,"copiedPolygons":5,)"
            R"("deletedPolygons":6,"weldedPolygons":7,"clearedCells":8,"writtenCells":4294967305,)"
            R"("lifts":[-32768,0,32767]})");
  // A default report must still write each key, with zeros and an empty list.
  EXPECT_EQ(json::to_text(rebake_report(UnbakeReport{})),
            R"({"filledCells":0,"fillPolygons":0,"cutPolygons":0,"movedPolygons":0,"copiedPolygons":0,)"
            R"("deletedPolygons":0,"weldedPolygons":0,"clearedCells":0,"writtenCells":0,"lifts":[]})");
}

}  // namespace
}  // namespace tw::core::edit
