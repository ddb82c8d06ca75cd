#include "tw-core/model/mesh/posed_mesh.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

Pose pose(std::uint32_t first, std::vector<Delta> deltas) {
  Pose p;
  p.first = first;
  p.deltas = std::move(deltas);
  return p;
}

// A mesh of one triangle over vertices 0-2 in group `group`.
ViewMesh triangle_mesh(std::vector<Vec3> vertices, std::uint16_t group = 0) {
  ViewMesh m;
  m.vertices = std::move(vertices);
  ViewPolygon p;
  p.n = 3;
  p.vertex = {0, 1, 2, 0};
  p.group = group;
  m.polygons.push_back(p);
  return m;
}

TEST(PosedMesh, ApplyPoseFrames) {
  const std::vector<Vec3> rest = {{0, 0, 0}, {10, 10, 10}, {32767, 0, 0}};
  const std::vector<Pose> poses = {pose(1, {{-3, 4, 256}, {1, 0, 0}}), pose(5, {{9, 9, 9}}), pose(0, {{100, 0, 0}})};
  // Half weight: -3 moves by -2 (towards minus infinity), 4 by 2; the wrap of
  // x at 32767 + 0 stays; vertex 2 takes pose 1's second delta at half: 0.
  auto half = apply_pose_frames(rest, poses, 1, 128, 0, 0);
  EXPECT_EQ(half[1], (Vec3{8, 12, 138}));
  EXPECT_EQ(half[2], (Vec3{32767, 0, 0}));
  // A pose starting past the vertices changes nothing; index past the poses
  // or weight 0 neither.
  EXPECT_EQ(apply_pose_frames(rest, poses, 2, 256, 4, 256), rest);
  EXPECT_EQ(apply_pose_frames(rest, poses, 1, 0, 0, 256), rest);
  // Two poses add up; results wrap to 16 bits.
  auto both = apply_pose_frames(rest, poses, 1, 256, 3, 256);
  EXPECT_EQ(both[0], (Vec3{100, 0, 0}));
  EXPECT_EQ(both[1], (Vec3{7, 14, 266}));
  EXPECT_EQ(both[2], (Vec3{-32768, 0, 0}));
}

TEST(PosedMesh, SettlePoseRefusesACollapse) {
  const std::vector<Vec3> rest = {{0, 0, 0}, {100, 0, 0}, {0, 50, 0}};
  // Pose 1 squeezes all three into a 5-unit box; pose 2 stretches the model.
  const std::vector<Pose> poses = {pose(1, {{-97, 0, 0}, {2, -48, 0}}), pose(1, {{100, 0, 0}})};
  auto m = triangle_mesh(rest);
  settle_pose(m, poses, 1);
  EXPECT_EQ(m.vertices[1], (Vec3{200, 0, 0}));  // the widest of rest and poses: pose 2
  const std::vector<Pose> one = {poses[0]};
  m = triangle_mesh(rest);
  settle_pose(m, one, 1);
  EXPECT_EQ(m.vertices, rest);  // the rest shape is larger than the collapse
  m = triangle_mesh(rest);
  settle_pose(m, poses, 2);
  EXPECT_EQ(m.vertices[1], (Vec3{200, 0, 0}));
}

TEST(PosedMesh, ShiftGroupHeightSaturatesAndMovesSharedVerticesOnce) {
  auto m = triangle_mesh({{0, -32760, 0}, {0, 5, 0}, {0, 100, 0}, {0, 7, 0}}, 1);
  ViewPolygon second = m.polygons[0];
  second.vertex = {1, 2, 3, 0};
  m.polygons.push_back(second);
  ViewPolygon other = m.polygons[0];
  other.group = 2;
  m.polygons.push_back(other);
  shift_group_height(m, 1, -40);
  EXPECT_EQ(m.vertices[0][1], -32768);
  EXPECT_EQ(m.vertices[1][1], -35);
  EXPECT_EQ(m.vertices[3][1], -33);
}

class FakePack : public NpcPackModels {
 public:
  std::vector<Bytes> entries;
  std::size_t stored = 0;
  std::size_t entry_count() const override { return entries.size(); }
  std::size_t stored_model_count() const override { return stored; }
  std::optional<ByteSpan> entry_bytes(std::size_t i) const override {
    if (i >= entries.size()) return std::nullopt;
    return ByteSpan(entries[i]);
  }
};

TEST(PosedMesh, NpcModelMesh) {
  FakePack pack;
  pack.entries.push_back(testing::tmd_every_class(false, 8));
  pack.entries.push_back(testing::pose_block({{{0, {{0, 0, 0}, {50, 60, 70}}}}}));
  pack.stored = 5;  // more than the entries: the entry count decides (2)
  const auto rest = decode_tmd_mesh(pack.entries[0]);
  ASSERT_TRUE(rest);
  ActorModelRequest actor;
  actor.model = 0;
  auto plain = npc_model_mesh(pack, actor);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->vertices, rest->vertices);
  // Pose mode 1 with the switch on: pose 1 of block 0 (entry models + 0 = 2:
  // there is none, so the mesh stays at rest).
  actor.pose_mode = 1;
  actor.pose_switch = 1;
  actor.pose_index = 1;
  EXPECT_EQ(npc_model_mesh(pack, actor)->vertices, rest->vertices);
  pack.stored = 1;  // now the block is entry 1
  auto posed = npc_model_mesh(pack, actor);
  ASSERT_TRUE(posed);
  Vec3 want = rest->vertices[1];
  want = {static_cast<std::int16_t>(want[0] + 50), static_cast<std::int16_t>(want[1] + 60),
          static_cast<std::int16_t>(want[2] + 70)};
  EXPECT_EQ(posed->vertices[1], want);
  // The switch off leaves the rest shape.
  actor.pose_switch = 0;
  EXPECT_EQ(npc_model_mesh(pack, actor)->vertices, rest->vertices);
  // A model number equal to the number of models, or bytes that are no TMD.
  actor.model = 1;
  EXPECT_FALSE(npc_model_mesh(pack, actor));
  pack.stored = 2;
  EXPECT_FALSE(npc_model_mesh(pack, actor));
}

}  // namespace
}  // namespace tw::core::model
