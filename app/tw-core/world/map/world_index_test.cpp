/*
 * Checks the rows of the world index against hand-built game data: one chunk's row from full and
 * truncated bytes, the index of a small disc plus staged files, and the JSON reply. The chunk from
 * `indexed_spec` feeds both the direct row check and the disc, so its geometry, heights and zones
 * decide the expected numbers. `IndexOpened` owns the disc and the staged files and needs an
 * opened disc before `source()` is called.
 */
#include "tw-core/world/map/world_index.hpp"

#include <gtest/gtest.h>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::core::world {
namespace {

using testing::ChunkSpec;

constexpr std::uint16_t kTypeTalkWord = 10;  // a talk trigger: an 8-byte record

// Three corners, so the fourth index is filler. Calls differ in the texture page alone.
ChunkPolygon textured(std::uint16_t tpage) {
  ChunkPolygon p;
  p.indices = {0, 1, 2, 0};
  p.corners = 3;
  p.kind = 1;
  p.code = 0x24;
  p.tpage = tpage;
  return p;
}

// Two groups of textured triangles over pages 8, 9, 24 and 8 (+ 0x20, the
// blend bits), heights -8 and -40 in a block, zones 0 and 3.
ChunkSpec indexed_spec() {
  ChunkSpec spec;
  spec.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
  spec.groups.push_back({{textured(8), textured(9 | 0x20)}, {0, 0, 0}});
  spec.groups.push_back({{textured(24), textured(8)}, {0, 0, 0}});
  spec.heights = testing::height_layer(-8, 0, 0, 4, 4, -40);
  // Ten cells get zone 3 and others keep 0, so the row must list {0, 3}: distinct values,
  // ascending.
  for (std::uint32_t c = 0; c < 10; ++c) spec.zones[c] = 3;
  return spec;
}

TEST(WorldIndex, ChunkRows) {
  const Bytes whole = testing::chunk_file(indexed_spec());
  const auto summary = summarize_chunk(330, whole);
  ASSERT_TRUE(summary);
  struct Case {
    const char* name;
    Bytes bytes;
    ChunkIndexEntry want;
  };
  // The page's byte count is that of a 4-bit TIM: 8 for the header, 12 + 32 for the palette block
  // and 12 + 32 for the pixel block, 96 in all.
  const std::vector<Case> cases = {
      {"whole",
       whole,
       {.id = 330, .groups = 2, .vertices = summary->vertices, .polygons = 4, .meshEnd = summary->meshBytes,
        .tim = TimSummary{4, 640, 0, 8 + 12 + 32 + 12 + 32}, .heights = {2, -40, -8}, .attrs = {0, 3},
        .texset = 7, .atlasPages = 2, .textured = true}},
      // Cut at the page: the rest reads, no page.
      {"cut at the page",
       Bytes(whole.begin(), whole.begin() + kPageOffset),
       {.id = 330, .groups = 2, .vertices = 3, .polygons = 4, .meshEnd = summary->meshBytes, .tim = std::nullopt,
        .heights = {2, -40, -8}, .attrs = {0, 3}, .texset = 7, .atlasPages = 2, .textured = true}},
      // Cut inside the geometry: nothing decodes, the height rows read as absent.
      {"cut short",
       Bytes(whole.begin(), whole.begin() + 1000),
       {.id = 330, .tim = std::nullopt, .heights = {1, -1, -1}, .attrs = {0}, .texset = 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(chunk_index_row(330, c.bytes, 7), c.want) << c.name;
}

struct IndexOpened {
  testing::BuiltDisc built;
  std::shared_ptr<const fs::OpenDisc> disc;
  overlay::StagedFiles staged;
  // Points at this object's `staged` map and dereferences `disc`: open the disc first, and keep
  // the object in place while the source is used. Files staged later are seen through it too.
  WorldSource source() const { return {{disc->image, *disc->table, &staged}, disc->exe}; }
};

TEST(WorldIndex, BuildsChunkAndPackRows) {
  testing::PackSpec pack;
  pack.actors = {testing::PackActor{}, testing::PackActor{}};
  pack.table1 = {{.chunk = 5,
                  .lists = {{.flag = 0,
                             .records = {testing::door_words(1, 2, 0, 6, 3, 4),
                                         testing::short_words(0, 0, kTypeTalkWord, 9)}}}},
                 {.chunk = 6, .lists = {{.flag = 0, .records = {testing::door_words(1, 2, 0, 5, 3, 4)}}}}};
  const Bytes pack_bytes = testing::build_npc_pack(pack).bytes;
  // The filler must not be zero: an entry of 0 would list chunk 0 and give its row a slot other
  // than the 0 expected below.
  Bytes table(2 * kTextureSetCount, 0xEE);  // ids 0xEEEE: none of ours
  // Ids are little-endian 16-bit, so bytes 4 and 5 are the third entry; places count from 1, hence
  // `texset` 3 for chunk 2.
  table[4] = 2;  // chunk 2 is third
  table[5] = 0;
  IndexOpened o{testing::DiscBuilder()
               .exe_bytes_at(kTextureSetTable, table)
               .chunk(0, testing::chunk_file(indexed_spec()))
               .chunk(2, testing::chunk_file(indexed_spec()))
               .file("npc/3", pack_bytes)
               .build(),
           nullptr,
           {}};
  o.disc = testing::open_built_disc(o.built);
  ASSERT_TRUE(o.disc);
  o.staged["chunk/523"] = std::make_shared<const Bytes>(testing::chunk_file(indexed_spec()));
  // Too short to be a pack: its row keeps id and size, with no actors, doors or triggers.
  o.staged["npc/4"] = std::make_shared<const Bytes>(Bytes{1, 2, 3});

  const WorldIndex index = build_world_index(o.source());
  std::vector<std::uint32_t> ids;
  for (const auto& row : index.chunks) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 1, 2, 523}));  // slot 1 lies inside the world file
  EXPECT_EQ(index.chunks[2].texset, 3u);
  EXPECT_EQ(index.chunks[0].texset, 0u);
  ASSERT_EQ(index.packs.size(), 50u);
  for (std::uint32_t n = 0; n < 50; ++n) EXPECT_EQ(index.packs[n].entry.id, n);
  // The order is id, actors, doors, bytes. Three records were written, but the talk trigger is no
  // door, which leaves 2.
  EXPECT_EQ(index.packs[3].entry, (PackIndexEntry{3, 2, 2, static_cast<std::uint32_t>(pack_bytes.size())}));
  EXPECT_EQ(index.packs[3].triggers.size(), 2u);
  EXPECT_EQ(index.packs[4].entry, (PackIndexEntry{4, 0, 0, 3}));
  EXPECT_TRUE(index.packs[4].triggers.empty());
  EXPECT_TRUE(index.chunk_packs.empty());  // the disc's ovr/2 holds no table

  EXPECT_EQ(build_world_index(o.source(), 1), index);
  // Only packs changed: the rows given are kept as they are.
  o.staged["npc/4"] = std::make_shared<const Bytes>(pack_bytes);
  // Four chunks are readable, yet the result has the one row handed in: chunks are not scanned
  // again, while pack 4 is read anew and now shows its two doors.
  const WorldIndex again = reindex_packs(o.source(), {index.chunks[1]});
  ASSERT_EQ(again.chunks.size(), 1u);
  EXPECT_EQ(again.chunks[0].id, 1u);
  EXPECT_EQ(again.packs[4].entry.doors, 2u);
}

TEST(WorldIndex, ReplyJson) {
  WorldIndex index;
  index.chunks.push_back({.id = 9, .tim = std::nullopt, .heights = {1, -1, -1}, .attrs = {0, 4}});
  index.chunks.push_back({.id = 10, .tim = TimSummary{8, 1, 2, 3}});
  index.packs.push_back({{1, 2, 3, 4}, {}});
  // The text is compared whole, so field order counts, an absent page is written as null and the
  // pack's trigger list stays out of the reply.
  EXPECT_EQ(json::to_text(world_index_reply(index, true)),
            R"({"chunks":[{"id":9,"groups":0,"vertices":0,"polygons":0,"meshEnd":0,"tim":null,)"
            R"("heights":{"distinct":1,"min":-1,"max":-1},"attrs":[0,4],"texset":0,"atlasPages":0,"textured":false},)"
            R"({"id":10,"groups":0,"vertices":0,"polygons":0,"meshEnd":0,"tim":{"bpp":8,"x":1,"y":2,"bytes":3},)"
            R"("heights":{"distinct":0,"min":0,"max":0},"attrs":[],"texset":0,"atlasPages":0,"textured":false}],)"
            R"("packs":[{"id":1,"actors":2,"doors":3,"bytes":4}],"texturesComplete":true})");
}

}  // namespace
}  // namespace tw::core::world
