/*
 * Checks the pose block code against blocks and model files built by the testing helpers. The
 * cases cover the limits of parsing, the round trip through the writer, trimming, the error for
 * each way a model file can fail, and the JSON form of the summary. Expected bytes come from the
 * same helpers, so parser and writer are compared with a separate builder.
 */
#include "tw-core/model/anim/pose_block.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

using testing::PoseRecordSpec;

TEST(PoseBlock, CountsAndBounds) {
  EXPECT_EQ(parse_pose_block(Bytes{0, 0, 0, 0}), std::vector<Pose>{});
  EXPECT_FALSE(parse_pose_block(Bytes{0, 0, 0}));
  std::vector<testing::PoseSpec> many(256, testing::PoseSpec{{1, {{1, 2, 3}}}});
  auto block = parse_pose_block(testing::pose_block(many));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->size(), 256u);
  // All 257 records are complete here, so the pose limit alone makes this fail.
  many.push_back(many.back());
  EXPECT_FALSE(parse_pose_block(testing::pose_block(many)));
  // The count word reads 0x0101 = 257, with no records behind it.
  Bytes n257{0x01, 0x01, 0, 0};
  EXPECT_FALSE(parse_pose_block(n257));
  // A delta run past the end fails the whole block, also in a follow-on record.
  Bytes cut = testing::pose_block({{{0, {{1, 1, 1}}}}, {{0, {{1, 1, 1}}}, {3, {{2, 2, 2}, {3, 3, 3}}}}});
  EXPECT_TRUE(parse_pose_block(cut));
  // The last follow-on record needs 12 bytes of deltas and now has 11.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(parse_pose_block(cut));
}

TEST(PoseBlock, FollowOnRecordsAreKeptAndWrittenBack) {
  const Bytes bytes = testing::pose_block(
      {{{5, {{1, 0, 0}, {0, 2, 0}}}, {9, {{7, 7, 7}}}}, {{2, {{0, 0, -3}}}}}, 0x1234);
  auto poses = parse_pose_block(bytes);
  ASSERT_TRUE(poses);
  ASSERT_EQ(poses->size(), 2u);
  EXPECT_EQ((*poses)[0].first, 5u);
  EXPECT_EQ((*poses)[0].deltas, (std::vector<Delta>{{1, 0, 0}, {0, 2, 0}}));
  EXPECT_EQ((*poses)[1].first, 2u);  // the next pose starts after the second record
  EXPECT_EQ(write_pose_block(*poses), bytes);
  // A pose replaced by a new one drops its follow-on records.
  (*poses)[0] = trim_zero_anim_records({{0, 0, 0}, {4, 4, 4}});
  auto again = parse_pose_block(write_pose_block(*poses));
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)[0], (Pose{1, {{4, 4, 4}}, 0, {}}));
  EXPECT_EQ((*again)[1], (*poses)[1]);
}

TEST(PoseBlock, EmptyPoseWritesOneZeroDelta) {
  const Bytes bytes = testing::pose_block({{{7, {}}}});
  auto poses = parse_pose_block(bytes);
  ASSERT_TRUE(poses);
  EXPECT_TRUE((*poses)[0].deltas.empty());
  const Bytes written = write_pose_block(*poses);
  // The count word, then a 12-byte header and one 6-byte delta. The original first vertex 7 is not
  // kept.
  EXPECT_EQ(written.size(), 4u + 18);
  EXPECT_EQ(written, testing::pose_block({{{0, {{0, 0, 0}}}}}));
}

TEST(PoseBlock, Trimming) {
  EXPECT_EQ(trim_zero_anim_records({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {0, 0, 0}}),
            (Pose{1, {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}}, 0, {}}));
  EXPECT_EQ(trim_zero_anim_records({{0, 0, 0}, {0, 0, 0}}), (Pose{0, {{0, 0, 0}}, 0, {}}));
  EXPECT_EQ(trim_zero_anim_records({}), (Pose{0, {{0, 0, 0}}, 0, {}}));
}

TEST(PoseBlock, ReadFromModelFiles) {
  const Bytes tmd = testing::tmd_file({false, {testing::TmdObjectSpec{3, 0, {}, 0}}});
  const Bytes block = testing::pose_block({{{1, {{1, 2, 3}}}}});
  // Kind 4 is left out because it has no pose block; it is tested below.
  for (std::uint8_t kind : {0, 1, 2, 3, 5, 6}) {
    auto poses = read_pose_block(static_cast<ModelFileKind>(kind), testing::model_file(kind, {tmd, {}, {}, block, {}}));
    ASSERT_TRUE(poses) << int(kind);
    EXPECT_EQ((*poses)[0].deltas, (std::vector<Delta>{{1, 2, 3}}));
  }
  EXPECT_EQ(read_pose_block(ModelFileKind::Bf, testing::model_file(4, {tmd, {}, {}, {}, {}})).error(),
            (EditError{"NO_POSES", "This file has no pose block."}));
  Bytes cut = testing::model_file(0, {tmd, {}, {}, block, {}});
  cut.resize(20);
  EXPECT_EQ(read_pose_block(ModelFileKind::Toy, cut).error(),
            (EditError{"CONTAINER_BAD", "The file's section table doesn't parse."}));
  Bytes bad_block = block;
  // The count now claims two poses while the block holds one record, so reading the second runs
  // past the end.
  store_u32le(bad_block.data(), 2);
  EXPECT_EQ(read_pose_block(ModelFileKind::Toy, testing::model_file(0, {tmd, {}, {}, bad_block, {}})).error(),
            (EditError{"POSES_BAD", "The pose block doesn't parse."}));
}

TEST(PoseBlock, Summary) {
  // The largest delta comes from -300 by magnitude. The 7s sit in a follow-on record and raise the
  // record count without touching count or maxDelta.
  const Bytes bytes = testing::pose_block({{{5, {{1, -300, 0}}}, {9, {{7, 7, 7}}}}, {{2, {}}}});
  auto s = summarise_pose_block(bytes);
  ASSERT_TRUE(s);
  EXPECT_EQ(json::to_text(*s),
            fmt::format(R"({{"poses":[{{"pose":1,"firstVertex":5,"count":1,"records":2,"maxDelta":300}},)"
                        R"({{"pose":2,"firstVertex":2,"count":0,"records":1,"maxDelta":0}}],"len":{}}})",
                        bytes.size()));
}

}  // namespace
}  // namespace tw::core::model
