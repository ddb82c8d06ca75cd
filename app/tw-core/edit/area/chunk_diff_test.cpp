/*
 * Checks diff_chunk_models by comparing a source chunk with copies that were changed in known
 * ways. The changed copy is passed first and the source second, and an expected ChunkDiff gives
 * the two polygon counts in that order, followed by the differences. The last test compares pages
 * of different shapes, whose texels and palettes must still match up.
 */
#include "tw-core/edit/area/chunk_diff.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::edit {
namespace {

// Chunk 7 with two textured boxes (ten quads) on a ground quad.
ChunkModel boxes() { return testing::kit_source_chunk(2, 1); }

TEST(ChunkDiff, AChunkAgainstItselfDiffersInNothing) {
  const ChunkModel m = boxes();
  EXPECT_EQ(diff_chunk_models(m, m), (ChunkDiff{11, 11, 0, 0, 0, 0, 0}));
}

TEST(ChunkDiff, CountsEachPartOnItsOwn) {
  const ChunkModel retail = boxes();
  struct Case {
    const char* what;
    void (*change)(ChunkModel&);
    ChunkDiff expected;
  };
  const Case cases[] = {
      {"a box's quad dropped", [](ChunkModel& m) { m.groups.back().polygons.pop_back(); }, {10, 11, 0, 1, 0, 0, 0}},
      {"a quad copied into another group",
       [](ChunkModel& m) { m.groups.front().polygons.push_back(m.groups.back().polygons.back()); },
       {12, 11, 1, 0, 0, 0, 0}},
      {"a quad's corner moved",
       [](ChunkModel& m) {
         // The new corner is appended instead of changing a vertex in place, so no other polygon
         // that uses the old one moves. The quad then counts once as added and once as removed.
         m.vertices.push_back({1000, 0, 1000});
         m.groups.back().polygons.back().indices[0] = static_cast<std::uint16_t>(m.vertices.size() - 1);
       },
       {11, 11, 1, 1, 0, 0, 0}},
      {"a quad drawn from other texels",
       [](ChunkModel& m) { m.groups.back().polygons.back().uv[0] ^= 0x0101; }, {11, 11, 0, 0, 1, 0, 0}},
      {"six texels painted", [](ChunkModel& m) { testing::paint_page_rect(m, 100, 100, 3, 2, 9); },
       {11, 11, 0, 0, 0, 6, 0}},
      {"a palette filled", [](ChunkModel& m) { testing::fill_palette_slot(m, 5, 3); }, {11, 11, 0, 0, 0, 0, 1}},
      {"cells set, which the layers' readers count", [](ChunkModel& m) { m.heights[3] ^= 1, m.zones[4] ^= 1; },
       {11, 11, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy per case keeps the changes from adding up.
    ChunkModel now = clone_chunk_model(retail);
    c.change(now);
    EXPECT_EQ(diff_chunk_models(now, retail), c.expected);
  }
}

TEST(ChunkDiff, APageGrownWithEmptyRoomDiffersInNothing) {
  // The kit doubles a page's height and widens its palettes before placing;
  // the texels and colours stay where they were in video memory.
  ChunkModel retail = boxes();
  ChunkModel grown = clone_chunk_model(retail);
  normalise_texture_page(grown);
  // If the page had stayed as it was, the two zeros below would prove nothing.
  ASSERT_NE(grown.page, retail.page);
  EXPECT_EQ(diff_chunk_models(grown, retail).texels, 0u);
  EXPECT_EQ(diff_chunk_models(grown, retail).palettes, 0u);
  // A 4 × 1 rectangle must count as four texels, so the zeros above don't come from skipping pages
  // whose shapes differ.
  testing::paint_page_rect(grown, 0, 300, 4, 1, 2);
  EXPECT_EQ(diff_chunk_models(grown, retail).texels, 4u);
}

}  // namespace
}  // namespace tw::core::edit
