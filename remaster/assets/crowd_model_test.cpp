/*
 * Tests the crowd's path from a TMD in emulated RAM to its parts, points and filed native model,
 * and the blending of poses. The generated TMD file serves as the reference: what is read back
 * from RAM is compared with the file's own bytes and content key. The failing inputs are an empty
 * memory, missing parts, cut bytes and pose data that does not parse.
 */
#include "assets/crowd_model.hpp"

#include <gtest/gtest.h>

#include "testing/game_files.hpp"
#include "testing/guest_scene.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::remaster::assets {
namespace {

using core::model::Pose;

TEST(CrowdModel, TheGameModelsPartsAndPointsFromRam) {
  const std::vector<std::uint8_t> file = core::testing::tmd_every_class(false, 6);
  testing::GuestScene ram;
  ram.put_scattered_tmd(0x80100000, file, 0x80110000, 8, true);
  const auto model = read_game_model(ram.reader(), 0x80100000);
  ASSERT_TRUE(model);
  const auto objects = tmd_objects(file);
  ASSERT_TRUE(objects);
  ASSERT_EQ(model->parts.size(), objects->size());
  const auto points = game_model_points(*model);
  ASSERT_EQ(points.size(), objects->size());
  // Points are compared with the file, not with the copy from RAM, so gathering the model must
  // leave its object order and vertex values as they were.
  for (std::size_t p = 0; p < objects->size(); ++p) {
    const TmdObjectSpan& o = (*objects)[p];
    EXPECT_EQ(model->parts[p].point_count, o.n_vert);
    ASSERT_EQ(points[p].size(), o.n_vert);
    for (std::size_t i = 0; i < o.n_vert; ++i) {
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t at = o.vertex_offset + 8 * i + 2 * c;
        EXPECT_EQ(points[p][i][c], static_cast<std::int16_t>(file[at] | file[at + 1] << 8)) << p << " " << i;
      }
    }
  }
  // Not a model there: none.
  testing::GuestScene empty;
  EXPECT_FALSE(read_game_model(empty.reader(), 0x80100000));
  // Points past the bytes are cut off.
  GameModel cut = *model;
  // The extra 100,000 points would need 800,000 more bytes. Reading must stop at the end of the
  // bytes, giving fewer points than the part claims.
  cut.parts[0].point_count += 100000;
  EXPECT_LT(game_model_points(cut)[0].size(), cut.parts[0].point_count);
}

TEST(CrowdModel, TheNativeModelIsTheAssetSetsRamModel) {
  const std::vector<std::uint8_t> file = core::testing::tmd_every_class(false, 7);
  testing::GuestScene ram;
  ram.put_scattered_tmd(0x80123400, file, 0x80130000, 8, true);
  AssetSet set = new_asset_set(std::make_shared<testing::GameFiles>(), {});
  const auto model = read_game_model(ram.reader(), 0x80123400);
  ASSERT_TRUE(model);
  const auto built = build_crowd_model(set, *model, game_model_points(*model), 401);
  ASSERT_NE(built, nullptr);
  // The key of the bytes gathered from RAM equals the key of the file, so a model has one key
  // whether it is found on disc or in memory.
  EXPECT_EQ(built->asset, (AssetRef{ModelRef{*tmd_content_key(file)}}));
  EXPECT_EQ(built->label, "RAM 0x80123400");
  EXPECT_EQ(built->chunk, 401);
  EXPECT_EQ(built->parts, game_model_points(*model));
  EXPECT_TRUE(set.models.contains(*tmd_content_key(file)));
  // A model without parts, or bytes that are no model, give none.
  EXPECT_EQ(build_crowd_model(set, *model, {}, 401), nullptr);
  GameModel broken = *model;
  // Eight bytes are less than the 12 of a TMD header. The points still come from the whole model,
  // so it is the bytes, not an empty point list, that make the build fail.
  broken.bytes.resize(8);
  EXPECT_EQ(build_crowd_model(set, broken, game_model_points(*model), 401), nullptr);
}

TEST(CrowdModel, PoseSetsAndTheirBlend) {
  // Pose 1 moves vertex 1 by (256, -512, 8); pose 2 moves vertices 0 and 1 by (0, 256, -256).
  const std::vector<Pose> poses{{1, {{256, -512, 8}}, 0, {}}, {0, {{0, 256, -256}, {0, 256, -256}}, 0, {}}};
  std::vector<std::uint8_t> data = core::model::write_pose_block(poses);
  data.resize(kPoseDataBytes, 0xEE);  // game memory goes on after the block
  const auto set = parse_pose_set(data);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->poses.size(), 2u);
  const std::vector<CrowdPoint> rest{{10, 20, 30}, {-5, 0, 5}, {1, 1, 1}};
  // Each delta counts by its weight over 256. In the quarter case vertex 1 starts at (-5, 0, 5): x
  // is -5 + 256 * 192 / 256 = 187, y is -384 + 64 = -320, and z is 5 + 6 - 64 = -53. Vertex 2 is
  // moved by neither pose, so it stays (1, 1, 1) throughout.
  struct Case {
    const char* what;
    std::uint8_t a;
    std::uint16_t wa;
    std::uint8_t b;
    std::uint16_t wb;
    std::vector<CrowdPoint> want;
  } cases[] = {
      {"pose 1 whole", 1, 256, 2, 0, {{10, 20, 30}, {251, -512, 13}, {1, 1, 1}}},
      {"a quarter of the way to pose 2", 1, 192, 2, 64, {{10, 84, -34}, {187, -320, -53}, {1, 1, 1}}},
      {"pose 0 is the rest shape", 0, 256, 0, 0, rest},
      {"a pose the set lacks adds nothing", 9, 128, 2, 128, {{10, 148, -98}, {-5, 128, -123}, {1, 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(blend_pose(rest, *set, c.a, c.wa, c.b, c.wb), c.want) << c.what;
  // Data that is no pose block: none.
  EXPECT_EQ(parse_pose_set(std::vector<std::uint8_t>(2, 0)), nullptr);
  // The count is stored low byte first, so 0x01 and 0x10 make 0x1001. The data has its full size
  // here, so it is not refused for being short like the two bytes above.
  std::vector<std::uint8_t> too_many(kPoseDataBytes, 0);
  too_many[0] = 0x01;
  too_many[1] = 0x10;  // 4,097 poses
  EXPECT_EQ(parse_pose_set(too_many), nullptr);
}

}  // namespace
}  // namespace tw::remaster::assets
