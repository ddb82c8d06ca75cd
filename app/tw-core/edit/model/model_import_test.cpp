/*
 * Builds small model files and fan-shaped meshes in memory, imports one into the other and checks
 * both the returned report and the new file's bytes. The helpers make poses and positions that can
 * be told apart, so a test can see whether poses were kept, reset or made from shape keys. The
 * size test first imports under a huge cap to learn the resulting length, then uses that length as
 * the cap.
 */
#include "tw-core/edit/model/model_import.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::core::edit::model {
namespace {

namespace cm = ::tw::core::model;
using meshin::ImportedMesh;

// A fan of triangles over `n` positions on a circle-ish outline, OBJ-like.
ImportedMesh fan_mesh(std::size_t n, std::size_t keys = 0) {
  ImportedMesh m;
  m.keep_vertex_order = true;
  // X grows by 10 per position, so no two coincide; i = 4 gives (40, 1, 2).
  for (std::size_t i = 0; i < n; ++i) m.positions.push_back({float(i * 10), float(i % 3), float(i * i % 7)});
  // n = 4 gives the triangles 0-1-2 and 0-2-3; fewer than three positions give no face.
  for (std::size_t i = 1; i + 1 < n; ++i) m.faces.push_back({std::nullopt, {{0}, {i}, {i + 1}}});
  for (std::size_t k = 0; k < keys; ++k) {
    std::vector<meshin::Vec3> key(n, meshin::Vec3{0, 0, 0});
    // Key k moves a single position, k % n, by (1, k + 1, 0); the modulo lets a mesh have more
    // keys than positions.
    key[k % n] = {1, float(k + 1), 0};
    m.shape_keys.push_back(std::move(key));
  }
  return m;
}

std::vector<cm::Pose> import_numbered_poses(std::size_t n) {
  std::vector<cm::Pose> out;
  // X deltas 1, 2, 3 and so on at vertex 1 make the poses differ from one another and from the
  // rest pose, so kept, reordered and reset blocks can't be mistaken for each other.
  for (std::size_t i = 0; i < n; ++i) out.push_back(cm::Pose{1, {{static_cast<std::int16_t>(i + 1), 0, 0}}, 0, {}});
  return out;
}

// A model file of the kind with an 8-vertex single-object model and `poses` poses.
Bytes import_target(std::uint8_t kind, std::size_t poses = 8) {
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  spec.pose_block = cm::write_pose_block(import_numbered_poses(poses));
  return testing::model_file(kind, spec);
}

std::vector<cm::Pose> poses_of(cm::ModelFileKind kind, const Bytes& file) {
  auto poses = cm::read_pose_block(kind, file);
  // An unreadable block comes back as an empty list, which the caller's size check then reports.
  return poses ? *poses : std::vector<cm::Pose>{};
}

TEST(ModelImport, PosesKeptResetOrFromShapeKeys) {
  const Bytes toy = import_target(0);
  const auto retail = static_cast<std::uint32_t>(1u << 20);
  struct Case {
    ImportedMesh mesh;
    bool kept;
    std::uint32_t poses;
    std::optional<std::uint32_t> morphs;
  } cases[] = {
      {fan_mesh(8), true, 8, std::nullopt},    // the same vertex count keeps the poses
      {fan_mesh(9), false, 8, std::nullopt},   // one more resets them
      {fan_mesh(9, 3), false, 8, 3u},          // three shape keys, then five rest poses
      {fan_mesh(9, 10), false, 10, 10u},       // more keys than poses
  };
  for (const Case& c : cases) {
    auto r = import_model_into_file(cm::ModelFileKind::Toy, toy, c.mesh, {}, retail);
    ASSERT_TRUE(r) << r.error().message;
    const auto& res = r->result;
    EXPECT_EQ(res.posesKept, c.kept) << c.mesh.positions.size();
    EXPECT_EQ(res.poses, c.poses);
    EXPECT_EQ(res.morphs ? std::optional(res.morphs->poses) : std::nullopt, c.morphs);
    EXPECT_EQ(res.report.vertices_before, 8u);
    EXPECT_EQ(res.fileBytes, r->file.size());
    const auto poses = poses_of(cm::ModelFileKind::Toy, r->file);
    ASSERT_EQ(poses.size(), c.poses);
    if (c.kept) {
      EXPECT_EQ(poses, import_numbered_poses(8));
    }
    if (!c.kept && !c.morphs) {
      // A rest pose is stored as one zero delta on vertex 0, not as an empty list.
      for (const auto& p : poses) EXPECT_EQ(p, (cm::Pose{0, {{0, 0, 0}}, 0, {}}));
    }
    if (c.morphs == 3u) {
      // Key 1 moves position 1 by (1, 2, 0); Y changes sign on the way in, so the pose starts at
      // vertex 1 with (1, -2, 0).
      EXPECT_EQ(poses[1], (cm::Pose{1, {{1, -2, 0}}, 0, {}}));
      EXPECT_EQ(poses[5], (cm::Pose{0, {{0, 0, 0}}, 0, {}}));
    }
    auto model = cm::read_model_file(cm::ModelFileKind::Toy, r->file);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->model.objects.size(), 1u);
    EXPECT_EQ(model->model.objects[0].vertices.size(), c.mesh.positions.size());
  }
}

TEST(ModelImport, ShapeKeyLimitAndTarget) {
  const Bytes toy = import_target(0);
  EXPECT_TRUE(import_model_into_file(cm::ModelFileKind::Toy, toy, fan_mesh(9, 255), {}, 1u << 20));
  auto r = import_model_into_file(cm::ModelFileKind::Toy, toy, fan_mesh(9, 256), {}, 1u << 20);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (EditError{"POSE_COUNT", "256 shape keys; sequences address 255 poses at most."}));
  Bytes bf(4096, 0);
  // The cap of 0 bytes would also refuse the import, so the expected code shows that the kind is
  // refused ahead of the budget.
  EXPECT_EQ(import_model_into_file(cm::ModelFileKind::Bf, bf, fan_mesh(9), {}, 0).error(),
            (EditError{"MODEL_TARGET", "Bf files can't take an imported model."}));
}

TEST(ModelImport, FieldModelsAreUnlit) {
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  spec.pose_block = cm::write_pose_block(import_numbered_poses(2));
  const Bytes sys6 = testing::model_file(5, spec);
  ImportedMesh mesh = fan_mesh(9);
  // Normals on the corners let the Toy import produce lit polygons, so the unlit result of the
  // field import comes from the file kind and not from the mesh.
  for (auto& f : mesh.faces)
    for (auto& c : f.corners) c.normal = meshin::Vec3{0, 1, 0};
  auto lit = import_model_into_file(cm::ModelFileKind::Toy, import_target(0), mesh, {}, 1u << 20);
  ASSERT_TRUE(lit);
  auto field = import_model_into_file(cm::ModelFileKind::Sys6Knight, sys6, mesh, {}, 1u << 20);
  ASSERT_TRUE(field) << field.error().message;
  auto unlit = [](const ImportReport& r) {
    // The class key is a two-character prefix and a hexadecimal number; its low bit set counts as
    // unlit here.
    return std::ranges::all_of(r.classes, [](const auto& kv) { return (std::stoi(kv.first.substr(2), nullptr, 16) & 1) != 0; });
  };
  EXPECT_FALSE(unlit(lit->result.report));
  EXPECT_TRUE(unlit(field->result.report)) << json::to_text(field->result.report);
}

TEST(ModelImport, RetailSizeCapIsTheBaseLength) {
  const Bytes enemy = import_target(1);
  auto probe = import_model_into_file(cm::ModelFileKind::Enemy, enemy, fan_mesh(40), {}, 1u << 30);
  ASSERT_TRUE(probe);
  const std::uint32_t size = probe->result.fileBytes;
  // The cap is inclusive: a file of exactly size bytes passes, and size - 1 refuses the same file.
  auto equal = import_model_into_file(cm::ModelFileKind::Enemy, enemy, fan_mesh(40), {}, size);
  ASSERT_TRUE(equal);
  EXPECT_EQ(equal->result.retailBytes, size);
  EXPECT_EQ(equal->result.budgets,
            (std::vector<cm::Budget>{{"Retail file size (heap headroom unmeasured)", size, size}}));
  auto longer = import_model_into_file(cm::ModelFileKind::Enemy, enemy, fan_mesh(40), {}, size - 1);
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(),
            (EditError{"MODEL_BUDGET", fmt::format("Retail file size (heap headroom unmeasured): {} B used, the game "
                                                   "stops at {} B. Use fewer polygons or vertices.",
                                                   size, size - 1)}));
  // A file an earlier import shrank still takes an import as long as the base's file.
  auto small = import_model_into_file(cm::ModelFileKind::Enemy, enemy, fan_mesh(4), {}, size);
  ASSERT_TRUE(small);
  auto grown = import_model_into_file(cm::ModelFileKind::Enemy, small->file, fan_mesh(60), {}, 1u << 30);
  ASSERT_TRUE(grown);
  const std::uint32_t base = grown->result.fileBytes;
  // Without this gap the next import would pass even if the cap were the shrunk file's own length.
  ASSERT_GT(base, small->file.size());
  auto again = import_model_into_file(cm::ModelFileKind::Enemy, small->file, fan_mesh(60), {}, base);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again->result.retailBytes, base);
}

TEST(ModelImport, ShapeKeyPosesFirstPositionWins) {
  const std::vector<std::vector<meshin::Vec3>> keys{
      {{1, 1, 1}, {9, 9, 9}, {0, 0, 0}, {40000, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}},
  };
  const std::vector<std::uint16_t> vertex_of{0, 0, 1, 2, 7};  // positions 0 and 1 on vertex 0; 7 out of range
  const ShapeKeyPoses made = shape_key_poses(keys, vertex_of, 3, 1.0f);
  ASSERT_EQ(made.poses.size(), 2u);
  // Vertex 0 takes position 0 and ignores the 9s of position 1, vertex 1 stays as a zero inside
  // the run, and 40000 is clamped to 32767.
  EXPECT_EQ(made.poses[0], (cm::Pose{0, {{1, -1, 1}, {0, 0, 0}, {32767, 0, 0}}, 0, {}}));
  // A key that moves nothing still gives a pose, so pose numbers stay in step with key numbers.
  EXPECT_EQ(made.poses[1], (cm::Pose{0, {{0, 0, 0}}, 0, {}}));
  EXPECT_EQ(made.report, (cm::PoseImportReport{2, 32767, 1, 1}));
}

}  // namespace
}  // namespace tw::core::edit::model
