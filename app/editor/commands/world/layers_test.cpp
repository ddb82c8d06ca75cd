// Painting cells of a chunk through edits_chunk_layers: the checks in their
// order, the chunk staged as painted (read back by the world's own layer
// reader), a chunk with a kit scene painted through the kit, refusals and a
// project that can't be written staging nothing, two paints at once kept.

#include "editor/commands/world/layers.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/world/kit_seam.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::editor::commands::edits {
namespace {

using core::CommandError;
using core::edit::CellWrite;

// Cells run row by row: column 5 of row 5 is 5 * 128 + 5 = 645. The last cell, 127 in both, is
// 16383, so 16384 is the first one outside the grid.
constexpr std::uint32_t paint_cell(std::uint32_t col, std::uint32_t row) { return row * 128 + col; }

// The decoded cells are read as signed 16-bit numbers, so 65436 comes back as -100. A wrong cell
// index throws through at() rather than reading past the layer.
std::int16_t height_of(const core::Bytes& chunk, std::uint32_t cell) {
  return static_cast<std::int16_t>(core::world::decode_walk_heights(chunk).at(cell));
}

class ChunkLayers : public test::AreaEditsTest {
 protected:
  // The seam outlives a test, and the kit test's callback refers to a local counter, so it is
  // emptied before another test can call it.
  void TearDown() override { set_chunk_kit_seam({}); }
  core::CommandResult<ChunkLayersReply> paint(std::uint32_t chunk, std::vector<CellWrite> heights,
                                              std::vector<CellWrite> zones = {}) {
    // Goes straight to the body, past the command table; the vectors turn into spans that last for
    // the call.
    return chunk_layers_body(app, cache, chunk, heights, zones);
  }
};

TEST_F(ChunkLayers, RefusesInOrderAndStagesNothing) {
  state::AppState bare;
  // Chunk 600 is out of range as well, but the missing disc is reported first.
  EXPECT_EQ(chunk_layers_body(bare, cache, 600, {}, {}).error(), (CommandError{"NO_DISC", "No disc is open."}));
  // Chunk and cell are both wrong here, and the missing project still comes first.
  EXPECT_EQ(paint(600, {{16384, 0}}).error(),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project();
  const std::string before = manifest_text();
  struct Case {
    std::uint32_t chunk;
    std::vector<CellWrite> heights;
    std::vector<CellWrite> zones;
    CommandError error;
  };
  // The first case has a bad chunk and a bad cell, which shows that the chunk is checked first.
  // The others use chunk 12, so the cell checks are reached: a cell one past the grid, a zone one
  // past a byte, and a height above 32767.
  const Case cases[] = {
      {600, {{16384, 0}}, {}, {"CHUNK_RANGE", "chunk/600 is out of range (0\u2013523, new areas 1328\u20132499)"}},
      {12, {{16384, 0}}, {}, {"CHUNK_CELL", "Cell 16384 is outside the 128 \u00d7 128 grid."}},
      {12, {}, {{0, 256}}, {"CHUNK_CELL_VALUE", "Zone 256 is outside 0\u2013255."}},
      {12, {{3, 40000}}, {}, {"CHUNK_CELL_VALUE", "Height 40000 is outside -32768\u201332767."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_EQ(paint(c.chunk, c.heights, c.zones).error(), c.error);
  }
  EXPECT_TRUE(staged("chunk/12").empty());
  EXPECT_EQ(manifest_text(), before);
}

TEST_F(ChunkLayers, StagesThePaintedChunk) {
  open_project();
  // The lone 12 at cell 645 is expected back as 0, while the neighbours 916 and 917 keep their 12.
  // The later tests paint positive heights in pairs where they expect them to stay.
  auto painted = paint(12, {{paint_cell(5, 5), 12}, {paint_cell(20, 7), 12}, {paint_cell(21, 7), 12}},
                       {{paint_cell(1, 1), 68}});
  ASSERT_TRUE(painted.has_value()) << painted.error().message;
  EXPECT_EQ(painted->clamped, std::vector<std::uint32_t>{paint_cell(5, 5)});
  ASSERT_TRUE(painted->project.has_value());
  const core::Bytes chunk = staged("chunk/12");
  ASSERT_EQ(chunk.size(), core::world::kChunkBytes);
  EXPECT_EQ(height_of(chunk, paint_cell(5, 5)), 0);
  EXPECT_EQ(height_of(chunk, paint_cell(20, 7)), 12);
  EXPECT_EQ(height_of(chunk, paint_cell(21, 7)), 12);
  EXPECT_EQ(height_of(chunk, paint_cell(22, 7)), -100);
  EXPECT_EQ(core::world::decode_zones(chunk).at(paint_cell(1, 1)), 68);
  // The sizes are measured again from the staged bytes, so the reply has to describe what was
  // really stored.
  EXPECT_EQ(painted->sizes, core::edit::measure_chunk(core::edit::parse_chunk(chunk).value()).value());
  // The next paint starts from the project's copy.
  ASSERT_TRUE(paint(12, {{paint_cell(40, 40), -7}}).has_value());
  // The second paint names cell 5160 alone; had it started from the disc's chunk, the 12 at cell
  // 917 would be gone.
  EXPECT_EQ(height_of(staged("chunk/12"), paint_cell(21, 7)), 12);
  EXPECT_EQ(height_of(staged("chunk/12"), paint_cell(40, 40)), -7);
}

TEST_F(ChunkLayers, AChunkWithAKitSceneIsPaintedThroughTheKit) {
  open_project();
  int kit_runs = 0;
  set_chunk_kit_seam(ChunkKitSeam{
      [](state::AppState&, std::uint32_t chunk) { return chunk == 12; },
      [&](state::AppState&, const state::EditLock&, const core::fs::OpenDisc&, world::WorldCache&, std::uint32_t,
          std::span<const CellWrite> heights, std::span<const CellWrite>) -> core::CommandResult<KitPaint> {
        ++kit_runs;
        KitPaint out;
        out.heights = core::testing::height_layer(-100);
        // The index needs no check of its own, since the cells were checked before this callback
        // ran.
        for (const CellWrite& w : heights) out.heights[w.cell] = static_cast<std::uint16_t>(w.value);
        core::Bytes chunk = core::testing::walk_layer_chunk(out.heights);
        // Measured before the next line moves the bytes away.
        out.sizes = core::edit::measure_chunk(core::edit::parse_chunk(chunk).value()).value();
        out.files.push_back({"chunk/12", std::move(chunk)});
        return out;
      }});
  // The cells are checked before the kit runs.
  EXPECT_EQ(paint(12, {{16384, 1}}).error().code, "CHUNK_CELL");
  EXPECT_EQ(paint(12, {}, {{0, -1}}).error().code, "CHUNK_CELL_VALUE");
  // Both refusals above came before the callback was reached.
  EXPECT_EQ(kit_runs, 0);
  auto painted = paint(12, {{paint_cell(9, 9), 12}, {paint_cell(30, 30), 5}, {paint_cell(31, 30), 5}});
  ASSERT_TRUE(painted.has_value()) << painted.error().message;
  EXPECT_EQ(kit_runs, 1);
  // The callback reports no clamping itself; cell 9 * 128 + 9 = 1161 is found from the heights it
  // returned.
  EXPECT_EQ(painted->clamped, std::vector<std::uint32_t>{paint_cell(9, 9)});
  EXPECT_EQ(height_of(staged("chunk/12"), paint_cell(30, 30)), 5);
}

TEST_F(ChunkLayers, AProjectThatCantBeWrittenKeepsItsManifestAndOverlay) {
  open_project();
  // A first paint that succeeds gives the test a staged chunk and a manifest to compare with, so a
  // half-done write would show.
  ASSERT_TRUE(paint(12, {{paint_cell(50, 50), 9}, {paint_cell(51, 50), 9}}).has_value());
  const std::string manifest = manifest_text();
  const core::Bytes chunk = staged("chunk/12");
  block_project_writes();
  auto refused = paint(12, {{paint_cell(60, 60), 4}, {paint_cell(61, 60), 4}});
  ASSERT_FALSE(refused.has_value());
  // The wording isn't compared, just that there is some.
  EXPECT_FALSE(refused.error().message.empty());
  EXPECT_EQ(manifest_text(), manifest);
  EXPECT_EQ(staged("chunk/12"), chunk);
}

TEST_F(ChunkLayers, TwoPaintsAtOnceAreBothKept) {
  open_project();
  core::CommandResult<ChunkLayersReply> first, second;
  // The two calls share no cell, so the outcome is the same whichever gets the edit lock first.
  // Each lambda writes its own result, and these are read after both have run.
  core::testing::run_at_once([&] { first = paint(12, {{paint_cell(10, 10), 3}, {paint_cell(11, 10), 3}}); },
                             [&] { second = paint(12, {{paint_cell(90, 90), -5}}, {{paint_cell(2, 2), 7}}); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  // One staged chunk must hold the cells of both calls, heights and zone alike; a paint begun from
  // stale bytes would lose one side.
  const core::Bytes chunk = staged("chunk/12");
  EXPECT_EQ(height_of(chunk, paint_cell(10, 10)), 3);
  EXPECT_EQ(height_of(chunk, paint_cell(90, 90)), -5);
  EXPECT_EQ(core::world::decode_zones(chunk).at(paint_cell(2, 2)), 7);
}

}  // namespace
}  // namespace tw::editor::commands::edits
