/*
 * Draws small invented chunks and checks where their pixels and texture words end up: in the two
 * sheets, in video memory and in single top-down pictures; frames, reply bytes and the parallel
 * job are checked on their own. `covered_chunk` gives a chunk one flat colour, seen in pictures,
 * and a page filled with one byte, seen in video memory. `open` turns a `DiscBuilder` into a
 * `MapOpened`, tests may stage files on top, and `source()` hands both to the code under test.
 */
#include "tw-core/world/map/worldmap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/world/chunk_read.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/parallel_chunk_job.hpp"

namespace tw::core::world {
namespace {

using testing::ChunkSpec;
using testing::DiscBuilder;

// One opaque flat quad over the whole chunk, and a 4 × 4-word page at
// `page_x` whose words all read `word`.
Bytes covered_chunk(Rgb colour, std::uint16_t page_x = 640, std::uint8_t word = 0) {
  // The quad has no texture, so its picture depends on `colour` alone; the page matters to tests
  // that read video memory. 4 × 4 words of 2 bytes make the 32 image bytes.
  ChunkSpec spec;
  spec.vertices = {{-2048, -10, -2048}, {2047, -10, -2048}, {-2048, -10, 2047}, {2047, -10, 2047}};
  ChunkPolygon quad;
  quad.indices = {0, 1, 2, 3};
  quad.corners = 4;
  quad.kind = 2;
  quad.code = 0x28;
  quad.colours = {colour, colour, colour, colour};
  spec.groups.push_back({{quad}, {0, 0, 0}});
  spec.image_rect = {page_x, 0, 4, 4};
  spec.image = Bytes(32, word);
  return testing::chunk_file(spec);
}

// A 4 × 4-word TIM (16-bit) at x, every byte `word`.
Bytes small_tim(std::uint16_t x, std::uint8_t word) {
  // Flags 2 means 16-bit pixels without a palette, so byte 7 is read back from video memory as the
  // word 0x0707.
  return testing::tim_file(
      {.flags = 2, .clut_rect = {}, .clut = {}, .image_rect = {x, 0, 4, 4}, .pixels = Bytes(32, word)});
}

struct MapOpened {
  testing::BuiltDisc built;
  std::shared_ptr<const fs::OpenDisc> disc;
  overlay::StagedFiles staged;
  // Usable once `open` has set `disc`. It holds the address of `staged`, so call it on the object
  // that stays in use, not on one about to be moved.
  WorldSource source() const { return {{disc->image, *disc->table, &staged}, disc->exe}; }
};

MapOpened open(const DiscBuilder& builder) {
  MapOpened o{builder.build(), nullptr, {}};
  o.disc = testing::open_built_disc(o.built);
  return o;
}

std::array<std::uint8_t, 4> pixel(const WorldPicture& p, std::uint64_t x, std::uint64_t y) {
  // Rows run from the top with no padding and four bytes a pixel; x and y must lie inside the
  // picture, as nothing checks them here.
  const auto* at = &p.rgba[(y * p.width + x) * 4];
  return {at[0], at[1], at[2], at[3]};
}

constexpr std::array<std::uint8_t, 4> kClear{0, 0, 0, 0};

// Flat colours are dithered as the console does: each channel within 4.
bool near(std::array<std::uint8_t, 4> got, std::array<std::uint8_t, 4> want) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int{got[i]} - int{want[i]}) > 4) return false;
  }
  return true;
}

TEST(WorldMap, OverworldOrigins) {
  struct Case {
    std::uint32_t id, k;
    std::uint64_t x0, y0;
  };
  // Id 36 starts the next pair of rows: column 0, row 2, so y is 2 × 32 + 16 = 80. Id 323 has
  // column 35 and row 17, so at k 128 x is 35 × 64 and y is 17 × 128 + 64, both 2240.
  for (const Case& c : std::initializer_list<Case>{
           {0, 32, 0, 16}, {1, 32, 16, 48}, {36, 32, 0, 80}, {323, 32, 560, 560}, {323, 128, 2240, 2240}}) {
    EXPECT_EQ(overworld_chunk_origin(c.id, c.k), (std::array<std::uint64_t, 2>{c.x0, c.y0})) << c.id << " k " << c.k;
  }
}

TEST(WorldMap, OverviewPlacesAndWrapsChunks) {
  auto o = open(DiscBuilder()
                    .chunk(0, covered_chunk({0, 200, 0}))
                    .chunk(1, covered_chunk({0, 0, 200}))
                    .chunk(36, covered_chunk({200, 200, 0})));
  ASSERT_TRUE(o.disc);
  // Staged: the staged copy is read like the disc's (and keeps the test image small).
  o.staged["chunk/323"] = std::make_shared<const Bytes>(covered_chunk({200, 0, 0}));
  const auto base = load_texture_base(o.source());
  const WorldPicture sheet = overview_picture(o.source(), base, 32);
  ASSERT_EQ(sheet.width, 576u);
  ASSERT_EQ(sheet.height, 576u);
  ASSERT_EQ(sheet.rgba.size(), 576u * 576 * 4);
  struct Case {
    std::uint64_t x, y;
    std::array<std::uint8_t, 4> want;
  };
  // Wrapping on both axes splits the tile of chunk 323 into four quarters of 16 × 16, one point
  // for each. (40, 20) lies in the tile of chunk 2, from (32, 16), which was given no chunk.
  for (const Case& c : std::initializer_list<Case>{
           {5, 20, {0, 200, 0, 255}},      // chunk 0 from (0, 16)
           {20, 50, {0, 0, 200, 255}},     // chunk 1 from (16, 48)
           {5, 85, {200, 200, 0, 255}},    // chunk 36 from (0, 80)
           {570, 570, {200, 0, 0, 255}},   // chunk 323 from (560, 560) ...
           {5, 5, {200, 0, 0, 255}},       // ... wrapping to the top-left corner
           {570, 5, {200, 0, 0, 255}},     // ... and to the top edge
           {5, 570, {200, 0, 0, 255}},     // ... and to the left edge
           {300, 300, kClear},
           {40, 20, kClear}}) {
    EXPECT_TRUE(near(pixel(sheet, c.x, c.y), c.want)) << c.x << ", " << c.y;
  }
  // One worker draws the same picture.
  EXPECT_EQ(overview_picture(o.source(), base, 32, 1), sheet);
}

TEST(WorldMap, SheetsWithoutChunksAreTransparent) {
  auto o = open(DiscBuilder());
  ASSERT_TRUE(o.disc);
  const auto base = load_texture_base(o.source());
  const WorldPicture overview = overview_picture(o.source(), base, 32);
  EXPECT_EQ(overview.width, 576u);
  EXPECT_EQ(overview.rgba, std::vector<std::uint8_t>(576u * 576 * 4, 0));
  // 200 interiors in 20 columns make 10 rows: 1920 × 960 at 96 pixels a cell, even though no chunk
  // can be read.
  const WorldPicture interiors = interiors_picture(o.source(), base, 96, 20);
  EXPECT_EQ(interiors.width, 1920u);
  EXPECT_EQ(interiors.height, 960u);
  EXPECT_EQ(interiors.rgba, std::vector<std::uint8_t>(1920u * 960 * 4, 0));
  EXPECT_EQ(interiors_picture(o.source(), base, 10, 7).height, 290u);  // 29 rows for 7 columns
}

TEST(WorldMap, InteriorsFillTheirCells) {
  auto o = open(DiscBuilder().chunk(324, covered_chunk({10, 20, 30})));
  ASSERT_TRUE(o.disc);
  // 343 is interior 19, the last cell of the first row; 523 is interior 199, row 9 and column 19,
  // the last cell of the sheet.
  o.staged["chunk/343"] = std::make_shared<const Bytes>(covered_chunk({40, 50, 60}));
  o.staged["chunk/523"] = std::make_shared<const Bytes>(covered_chunk({70, 80, 90}));
  // A staged copy cut short of the geometry leaves its cell empty.
  o.staged["chunk/344"] = std::make_shared<const Bytes>(Bytes(1000, 0));
  const auto base = load_texture_base(o.source());
  const WorldPicture sheet = interiors_picture(o.source(), base, 32, 20);
  ASSERT_EQ(sheet.width, 640u);
  ASSERT_EQ(sheet.height, 320u);
  EXPECT_TRUE(near(pixel(sheet, 16, 16), {10, 20, 30, 255}));
  EXPECT_TRUE(near(pixel(sheet, 19 * 32 + 16, 16), {40, 50, 60, 255}));
  EXPECT_TRUE(near(pixel(sheet, 19 * 32 + 16, 9 * 32 + 16), {70, 80, 90, 255}));
  // (48, 16) is the cell of chunk 325, which is absent; (16, 48) is column 0 of row 1, interior
  // 20, the truncated chunk 344.
  EXPECT_EQ(pixel(sheet, 48, 16), kClear);
  EXPECT_EQ(pixel(sheet, 16, 48), kClear);
  EXPECT_EQ(interiors_picture(o.source(), base, 32, 20, 1), sheet);
}

TEST(WorldMap, TextureBaseAndChunkVram) {
  // The set table lists 325 second and 1328 fifth.
  Bytes table(2 * kTextureSetCount, 0);
  // Little-endian entries: 325 is 0x0145, so bytes 2 and 3 hold 0x45 and 0x01. Places 2 and 5 pick
  // `fe/2` and `fe/5`.
  table[2] = 325 & 0xFF;
  table[3] = 325 >> 8;
  table[8] = 1328 & 0xFF;
  table[9] = 1328 >> 8;
  DiscBuilder builder;
  // The atlas lands at x 100, the sets at 200, the pages at 700 or 720. Chunks 324 to 326 share
  // 700, so the word left there tells which page was loaded last.
  builder.exe_bytes_at(kTextureSetTable, table)
      .file("sys/7", small_tim(100, 7))
      .file("fe/0", small_tim(200, 1))
      .file("fe/2", small_tim(200, 3))
      .file("fe/5", small_tim(200, 6))
      .chunk(324, covered_chunk({1, 1, 1}, 700, 0x24))
      .chunk(325, covered_chunk({1, 1, 1}, 700, 0x25))
      .chunk(326, covered_chunk({1, 1, 1}, 700, 0x26))
      .chunk(327, covered_chunk({1, 1, 1}, 720, 0x27))
      .chunk(12, covered_chunk({1, 1, 1}, 720, 0x12));
  auto o = open(builder);
  ASSERT_TRUE(o.disc);
  const TextureBase base = load_texture_base(o.source());
  EXPECT_TRUE(base.complete());
  EXPECT_TRUE(base.sets[5].has_value());
  EXPECT_EQ(chunk_texture_set(base, 325), 2u);
  EXPECT_EQ(chunk_texture_set(base, 324), 0u);

  const auto chunk = [&](std::uint32_t id) { return *read_chunk_file(o.source().files, id); };
  struct Case {
    std::string name;
    std::uint32_t id;
    Bytes bytes;
    std::uint16_t set;   // word at (200, 0)
    std::uint16_t p700;  // word at (700, 0)
    std::uint16_t p720;  // word at (720, 0)
  };
  // For 325 the pages at 700 arrive as 0x24, 0x26, then its own 0x25, which stays. A file of
  // exactly 0x2E000 bytes has an empty page, so 0x26 remains. For 326 its own page follows 0x24
  // and 0x25. Area 1328 is fifth in the table, so it takes `fe/5`.
  const std::vector<Case> cases = {
      // Siblings 324 and 326 at 700, then its own page last; 327 at 720.
      {"interior", 325, chunk(325), 0x0303, 0x2525, 0x2727},
      // Cut before its page: the siblings' pages only.
      {"short interior", 325, Bytes(0x2E000, 0), 0x0303, 0x2626, 0x2727},
      {"interior unlisted", 326, chunk(326), 0x0101, 0x2626, 0x2727},
      // An overworld chunk: its set and own page alone.
      {"overworld", 12, chunk(12), 0x0101, 0, 0x1212},
      // A new area's group lies past 524: its own page alone.
      {"new area", 1328, covered_chunk({1, 1, 1}, 700, 0x55), 0x0606, 0x5555, 0},
  };
  for (const Case& c : cases) {
    const vram::Vram image = chunk_vram(base, o.source(), c.id, c.bytes);
    EXPECT_EQ(image.at(100, 0), 0x0707) << c.name;
    EXPECT_EQ(image.at(200, 0), c.set) << c.name;
    EXPECT_EQ(image.at(700, 0), c.p700) << c.name;
    EXPECT_EQ(image.at(720, 0), c.p720) << c.name;
  }
}

TEST(WorldMap, TextureSetVramLayers) {
  // Files the base could not read stay out of the image.
  struct Case {
    bool atlas, set0, complete;
    std::uint16_t at100, at200;
  };
  for (const Case& c : std::initializer_list<Case>{
           {true, true, true, 0x0707, 0x0101}, {true, false, false, 0x0707, 0}, {false, true, false, 0, 0x0101}}) {
    // Filled by hand, with no disc: an empty slot stands for a file that couldn't be read.
    TextureBase base;
    if (c.atlas) base.atlas = small_tim(100, 7);
    if (c.set0) base.sets[0] = small_tim(200, 1);
    EXPECT_EQ(base.complete(), c.complete);
    const vram::Vram image = texture_set_vram(base, 0);
    EXPECT_EQ(image.at(100, 0), c.at100);
    EXPECT_EQ(image.at(200, 0), c.at200);
    EXPECT_EQ(texture_set_vram(base, 57).at(200, 0), 0);  // past the slots: the atlas alone
  }
}

TEST(WorldMap, TopDownStyles) {
  auto geometry = decode_chunk_geometry(covered_chunk({0, 90, 0}));
  ASSERT_TRUE(geometry);
  // A frame over the chunk's corner: half of it lies outside the quad.
  const raster::TopDownView corner{64.0f / 512.0f, 2047.0f - 256.0f, -2048.0f + 256.0f};
  const vram::Vram image;
  const WorldPicture textured = chunk_topdown_picture(*geometry, corner, 64, TopDownStyle::Textured, &image);
  const WorldPicture groups = chunk_topdown_picture(*geometry, corner, 64, TopDownStyle::Groups, &image);
  ASSERT_EQ(textured.width, 64u);
  EXPECT_TRUE(near(pixel(textured, 10, 10), {0, 90, 0, 255}));
  EXPECT_EQ(pixel(textured, 50, 50), kClear);
  EXPECT_EQ(pixel(groups, 50, 50), (std::array<std::uint8_t, 4>{20, 20, 20, 255}));
  EXPECT_EQ(pixel(groups, 10, 10), (std::array<std::uint8_t, 4>{20, 20, 20, 255}));  // outlines only
}

TEST(WorldMap, FrameRecordAndView) {
  // An array is read by position: left, top, span. An object is read by name in any order, and a
  // name it doesn't know, such as `other`, is ignored.
  const auto ints = json::from_text<Frame>("[-1024, 1024, 2048]");
  ASSERT_TRUE(ints) << ints.error().message;
  EXPECT_EQ(*ints, (Frame{-1024.0f, 1024.0f, 2048.0f}));
  const auto object = json::from_text<Frame>(R"({"span":2.5,"top":-3,"left":7,"other":0})");
  ASSERT_TRUE(object) << object.error().message;
  EXPECT_EQ(*object, (Frame{7, -3, 2.5f}));
  struct Refused {
    const char* text;
    const char* says;
  };
  // A frame needs exactly its three fields: too few, too many, one missing, one doubled or another
  // JSON type is an error, matched by a part of its message.
  for (const Refused& c : std::initializer_list<Refused>{{"[1, 2]", "struct Frame with 3 elements"},
                                                         {"[1, 2, 3, 4]", "fewer elements in array"},
                                                         {R"({"left":1,"top":2})", "missing field `span`"},
                                                         {R"({"left":1,"top":2,"span":3,"left":4})",
                                                          "duplicate field `left`"},
                                                         {"true", "struct Frame"}}) {
    const auto read = json::from_text<Frame>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_NE(read.error().message.find(c.says), std::string::npos) << c.text << ": " << read.error().message;
  }
  struct Case {
    std::optional<Frame> frame;
    raster::TopDownView want;
  };
  // At 1024 pixels the whole chunk has scale 1024 / 4096 = 0.25, also for a span of 0 or -5. A
  // span of 512 gives 2. Both scales are powers of two, so the floats can be compared exactly.
  for (const Case& c : std::initializer_list<Case>{{std::nullopt, {0.25f, -2048, 2048}},
                                                   {Frame{1, 2, 0}, {0.25f, -2048, 2048}},
                                                   {Frame{1, 2, -5}, {0.25f, -2048, 2048}},
                                                   {Frame{-512, 256, 512}, {2.0f, -512, 256}}}) {
    const auto v = framed_view(1024, c.frame);
    EXPECT_EQ(v.scale, c.want.scale);
    EXPECT_EQ(v.x0, c.want.x0);
    EXPECT_EQ(v.z0, c.want.z0);
  }
}

TEST(WorldMap, PictureReplyBytes) {
  WorldPicture p{{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1};
  EXPECT_EQ(picture_reply_bytes(std::move(p)), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The size is written as given, without being checked against the pixels: an empty pixel list
  // leaves just the 8-byte header, lowest byte first.
  WorldPicture big{{}, 0x01020304, 0};
  EXPECT_EQ(picture_reply_bytes(std::move(big)), (Bytes{4, 3, 2, 1, 0, 0, 0, 0}));
}

TEST(ParallelChunkJob, EveryIdOnceAndFailuresAfterAllEnd) {
  EXPECT_GE(chunk_job_threads(), 1u);
  EXPECT_LE(chunk_job_threads(), 8u);
  std::vector<std::uint32_t> ids(524);
  for (std::uint32_t i = 0; i < ids.size(); ++i) ids[i] = i;
  for (std::uint32_t threads : {1u, 3u, 8u}) {
    auto out = parallel_chunk_job<std::uint32_t>(ids, [](std::uint32_t id) { return id * 2; }, threads);
    ASSERT_EQ(out.size(), ids.size()) << threads;
    // Counted per id, so the order of the results doesn't matter; an id left out or run twice
    // would show as 0 or 2.
    std::vector<int> seen(ids.size(), 0);
    for (const auto& [id, r] : out) {
      EXPECT_EQ(r, id * 2);
      ++seen[id];
    }
    EXPECT_EQ(seen, std::vector<int>(ids.size(), 1)) << threads;
  }
  // Atomic because several workers add to it. It is raised before the throw, so id 7 counts as
  // well.
  std::atomic<std::uint32_t> ran{0};
  EXPECT_THROW(parallel_chunk_job<int>(
                   ids,
                   [&](std::uint32_t id) {
                     ++ran;
                     if (id == 7) throw std::runtime_error("chunk 7");
                     return 0;
                   },
                   4),
               std::runtime_error);
  EXPECT_GE(ran.load(), ids.size() - 3);  // the other workers ran to the end of the list
}

}  // namespace
}  // namespace tw::core::world
