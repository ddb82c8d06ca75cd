/*
 * Paints a synthetic chunk with a flat walk height of -100 and checks the result, the refusals and
 * the layer budget. The same bytes serve as retail and project chunk, except where a short retail
 * file is wanted. Painted chunks are read back from their encoded bytes, so the encoder is
 * exercised along with the paint.
 */
#include "tw-core/edit/area/chunk_cells.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::edit {
namespace {

// The column is the first argument although the row weighs more: cell_at(5, 5) is 645 and
// cell_at(5, 6) is 773, the same column one row on.
constexpr std::uint32_t cell_at(std::uint32_t col, std::uint32_t row) { return row * 128 + col; }

// A chunk whose every walk height is -100, painted; read back through the
// world's own layer readers.
struct PaintCase {
  const char* name;
  std::vector<CellWrite> heights;
  std::vector<CellWrite> zones;
  // Compared as a whole list, so an extra cell or another order fails the case.
  std::vector<std::uint32_t> clamped;
  // Only the cells named here are looked at; an empty list checks nothing of the layer.
  std::vector<std::pair<std::uint32_t, std::int16_t>> heights_after;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> zones_after;
};

TEST(ChunkCells, PaintsClampsAndReadsBack) {
  // The floor is negative, so none of its own cells is clamped and each one reported comes from a
  // paint.
  const Bytes floor = testing::walk_layer_chunk(testing::height_layer(-100));
  // The greatest height is painted as a pair, cells 200 and 201, because a lone positive value
  // would come back as 0. Negative heights need no partner, as the lone -300 shows.
  const PaintCase cases[] = {
      {"a lone 12 is clamped", {{cell_at(5, 5), 12}}, {}, {cell_at(5, 5)}, {{cell_at(5, 5), 0}, {cell_at(6, 5), -100}}, {}},
      {"two 12s side by side are kept",
       {{cell_at(5, 5), 12}, {cell_at(6, 5), 12}},
       {},
       {},
       {{cell_at(5, 5), 12}, {cell_at(6, 5), 12}},
       {}},
      {"a 12 with its equal above, not beside, is clamped",
       {{cell_at(5, 5), 12}, {cell_at(5, 6), 12}},
       {},
       {cell_at(5, 5), cell_at(5, 6)},
       {{cell_at(5, 5), 0}, {cell_at(5, 6), 0}},
       {}},
      {"the row's ends have one neighbour", {{cell_at(0, 3), 7}, {cell_at(127, 3), 7}}, {}, {cell_at(0, 3), cell_at(127, 3)}, {}, {}},
      {"a cell named twice takes the later value",
       {{cell_at(9, 9), 12}, {cell_at(9, 9), -300}},
       {},
       {},
       {{cell_at(9, 9), -300}},
       {}},
      {"the whole height range", {{0, -32768}, {1, -32768}, {200, 32767}, {201, 32767}}, {}, {}, {{0, -32768}, {201, 32767}}, {}},
      {"zones", {}, {{cell_at(3, 4), 68}, {cell_at(4, 4), 255}, {cell_at(4, 4), 0}}, {}, {}, {{cell_at(3, 4), 68}, {cell_at(4, 4), 0}}},
      {"nothing painted", {}, {}, {}, {{cell_at(5, 5), -100}}, {}},
  };
  for (const PaintCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto painted = apply_chunk_cells(floor, floor, c.heights, c.zones);
    ASSERT_TRUE(painted.has_value()) << painted.error().message;
    ASSERT_EQ(painted->bytes.size(), world::kChunkBytes);
    EXPECT_EQ(painted->clamped, c.clamped);
    const std::vector<std::uint16_t> heights = world::decode_walk_heights(painted->bytes);
    const std::vector<std::uint8_t> zones = world::decode_zones(painted->bytes);
    // The decoder gives unsigned words; without the cast, 65436 would be compared with -100.
    for (const auto& [cell, h] : c.heights_after) EXPECT_EQ(static_cast<std::int16_t>(heights.at(cell)), h) << cell;
    for (const auto& [cell, z] : c.zones_after) EXPECT_EQ(zones.at(cell), z) << cell;
    // The sizes must also hold for the encoded file when it is parsed and measured afresh.
    EXPECT_EQ(painted->sizes, measure_chunk(parse_chunk(painted->bytes).value()).value());
  }
}

TEST(ChunkCells, RefusesCellsAndValuesOutsideTheirRange) {
  const Bytes floor = testing::walk_layer_chunk(testing::height_layer(-100));
  struct Refusal {
    std::vector<CellWrite> heights;
    std::vector<CellWrite> zones;
    EditError error;
  };
  const EditError past_grid{"CHUNK_CELL", "Cell 16384 is outside the 128 \u00d7 128 grid."};
  const Refusal cases[] = {
      {{{16384, 0}}, {}, past_grid},
      {{}, {{16384, 0}}, past_grid},
      {{{4294967295u, 0}}, {}, {"CHUNK_CELL", "Cell 4294967295 is outside the 128 \u00d7 128 grid."}},
      {{{0, 40000}}, {}, {"CHUNK_CELL_VALUE", "Height 40000 is outside -32768\u201332767."}},
      {{{0, -32769}}, {}, {"CHUNK_CELL_VALUE", "Height -32769 is outside -32768\u201332767."}},
      {{}, {{0, 256}}, {"CHUNK_CELL_VALUE", "Zone 256 is outside 0\u2013255."}},
      {{}, {{0, -1}}, {"CHUNK_CELL_VALUE", "Zone -1 is outside 0\u2013255."}},
      // Heights are checked before zones, each list in order.
      {{{1, 5}, {2, 40000}}, {{16384, 0}}, {"CHUNK_CELL_VALUE", "Height 40000 is outside -32768\u201332767."}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.error.message);
    // Each case runs through the check alone and then through the whole edit, which must pass the
    // same code and sentence on unchanged.
    EXPECT_EQ(check_cell_writes(c.heights, c.zones).error(), c.error);
    EXPECT_EQ(apply_chunk_cells(floor, floor, c.heights, c.zones).error(), c.error);
  }
  // With nothing to paint the cell checks have nothing to refuse, so the error can only come from
  // the retail file's length.
  const Bytes short_retail(1000, 0);
  EXPECT_EQ(apply_chunk_cells(short_retail, floor, {}, {}).error().code, "CHUNK_SIZE");
}

TEST(ChunkCells, BrokenRunsReachTheBudget) {
  // Every other cell of every row different: the rows share nothing and the
  // layer outgrows its room.
  const Bytes floor = testing::walk_layer_chunk(testing::height_layer(-100));
  std::vector<CellWrite> stripes;
  for (std::uint32_t cell = 0; cell < world::kCells; ++cell) {
    // Even cells get -1 to -999 and odd cells -2001 to -2999, so neighbours always differ, and no
    // value is positive and open to clamping to 0.
    stripes.push_back({cell, -static_cast<std::int32_t>(cell % 2 == 0 ? cell % 1000 + 1 : cell % 1000 + 2000)});
  }
  EXPECT_EQ(apply_chunk_cells(floor, floor, stripes, {}).error().code, "CHUNK_LAYER_A_BUDGET");
}

}  // namespace
}  // namespace tw::core::edit
