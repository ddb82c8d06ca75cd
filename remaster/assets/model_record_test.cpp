/*
 * Tests the origin labels and the building of model records from synthetic TMD bytes. The build
 * test goes from one object with a polygon of every class, through two equal objects that show how
 * vertices are rebased, to small changes of the bytes that decide between a record and none.
 */
#include "assets/model_record.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::remaster::assets {
namespace {

TEST(ModelRecords, LabelsOfEveryOrigin) {
  EXPECT_EQ(model_origin_label(FileOrigin{"sys/3", 0x1A0}), "sys/3@0x1a0");
  EXPECT_EQ(model_origin_label(FileOrigin{"toy/0", 0}), "toy/0@0x0");
  // The slot number 2 is shown; the third value, 0x800, is not part of the label.
  EXPECT_EQ(model_origin_label(SlotOrigin{2, "npc/7", 0x800}), "npc/7#2");
  EXPECT_EQ(model_origin_label(RamOrigin{0x00100000}), "RAM 0x00100000");
}

TEST(ModelRecords, BuiltFromRelocatedTmds) {
  const std::vector<std::uint8_t> every = core::testing::tmd_every_class(false, 6);
  auto record = build_model_record(7, FileOrigin{"sys/3", 16}, every);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->key, 7u);
  EXPECT_EQ(record->origin, (ModelOrigin{FileOrigin{"sys/3", 16}}));
  ASSERT_EQ(record->object_signatures.size(), 1u);
  // One polygon in each class and six vertices, matching the 6 given to the TMD builder.
  ObjectSignature all;
  all.counts.fill(1);
  all.vertices = 6;
  EXPECT_EQ(record->object_signatures[0], all);
  EXPECT_FALSE(record->render_mesh.corners.empty());
  EXPECT_EQ(record->render_mesh.group_ranges.size(), 1u);
  // The decoded mesh is kept untextured: its texture coordinates are the file's.
  const auto again = core::model::decode_tmd_mesh(every);
  ASSERT_TRUE(again);
  EXPECT_EQ(record->decoded.polygons, again->polygons);

  // Two objects: the second's corners count their vertices from its own first.
  const std::vector<std::uint8_t> two = core::testing::tmd_file(core::testing::TmdSpec{
      false, {core::testing::TmdObjectSpec{3, 3, {{4, 3, 0, 0x20, {0x10, 0x00010000, 2}}}, 0},
              core::testing::TmdObjectSpec{3, 3, {{4, 3, 0, 0x20, {0x10, 0x00010000, 2}}}, 0}}});
  const auto pair = build_model_record(1, RamOrigin{0x80100000}, two);
  ASSERT_TRUE(pair);
  ASSERT_EQ(pair->object_signatures.size(), 2u);
  EXPECT_EQ(pair->object_signatures[0], pair->object_signatures[1]);
  // Each object's single polygon is counted in slot 8 of its signature.
  EXPECT_EQ(pair->object_signatures[0].counts[8], 1);
  const RenderMesh& r = pair->render_mesh;
  ASSERT_EQ(r.group_ranges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}, {3, 3}}));
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(r.corners[3 + c].relative_vertex, r.corners[c].relative_vertex);
    // The packet words 0x00010000 and 2 carry the vertex indices 1, 2 and 0 in their halves. In
    // the merged mesh the second object's become 4, 5 and 3, and its base of 3 brings them back.
    EXPECT_EQ(r.corners[c].relative_vertex, (std::array<std::uint16_t, 3>{1, 2, 0})[c]);
  }

  // Byte 4 is the low byte of the flags word, whose bit 0 refuses the file.
  std::vector<std::uint8_t> fixp = every;
  fixp[4] = 1;
  EXPECT_FALSE(build_model_record(1, RamOrigin{0}, fixp));
  // Other flag bits don't matter: 2 & 1 is 0, so the record is built.
  std::vector<std::uint8_t> bit1 = every;
  bit1[4] = 2;
  EXPECT_TRUE(build_model_record(1, RamOrigin{0}, bit1));
  // One object more than the 64 allowed.
  const std::vector<std::uint8_t> many = core::testing::tmd_file(
      core::testing::TmdSpec{false, std::vector<core::testing::TmdObjectSpec>(65, core::testing::TmdObjectSpec{1, 0, {}, 0})});
  EXPECT_FALSE(build_model_record(1, RamOrigin{0}, many));
  // One byte short of the 12-byte header, so it is refused before a field is read.
  EXPECT_FALSE(build_model_record(1, RamOrigin{0}, std::span(every).first(11)));
}

}  // namespace
}  // namespace tw::remaster::assets
