/*
 * Checks turning OBJ frames and glTF shape keys into poses, and putting those poses into a model
 * file's pose block. Most tests build meshes in memory from a small rest shape, so each expected
 * delta can be worked out by hand; PickedFiles goes through real files in a temporary directory.
 * The PoseReplace tests run the later half: poses are written into a built model file, and the
 * result is read back or refused by exact code and message. Model space has y negated against the
 * mesh files, which is why signs differ between inputs and expected poses.
 */
#include "tw-core/model/anim/pose_import.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/meshes.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::model {
namespace {

namespace mi = edit::meshin;

// Four distinct positions, with y both negative and positive, so a missed y flip or a match to the
// wrong vertex shows up in the deltas.
const std::vector<RestVertex> kPoseRest{{0, 0, 0}, {10, -20, 5}, {-30, 40, 0}, {100, 0, -100}};

// An OBJ-read frame: the rest shape moved by (dx, dy, dz) in model axes per vertex.
mi::ImportedMesh pose_frame(std::span<const RestVertex> rest, std::vector<Delta> moves = {}) {
  // Y is negated after the move is added, so rest vertex 1 (10, -20, 5) comes out as (10, 20, 5)
  // in the frame. Moves may be shorter than the rest shape; the vertices after them stay at rest.
  mi::ImportedMesh m;
  m.keep_vertex_order = true;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const Delta d = i < moves.size() ? moves[i] : Delta{0, 0, 0};
    m.positions.push_back({float(rest[i][0] + d[0]), -float(rest[i][1] + d[1]), float(rest[i][2] + d[2])});
  }
  return m;
}

// Pose i holds one delta (i + 1, 0, 0) at vertex 1, so each pose is distinct and a misplaced one
// fails an equality check. The number goes into a signed 16-bit field, which limits n to 32767.
std::vector<Pose> numbered_poses(std::size_t n) {
  std::vector<Pose> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(Pose{1, {{static_cast<std::int16_t>(i + 1), 0, 0}}, 0, {}});
  return out;
}

TEST(PoseImport, ObjFramesMakeTrimmedPoses) {
  // Frame 1 moves vertices 1 and 3 only. The zero before them is trimmed by starting the pose at
  // vertex 1, but the zero at vertex 2 lies between two moves and has to stay, since deltas run
  // over consecutive vertices.
  const std::vector<mi::ImportedMesh> frames{pose_frame(kPoseRest, {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {0, 0, -4}}),
                                             pose_frame(kPoseRest)};
  auto made = poses_from_obj_frames(kPoseRest, frames, 1.0f, {});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->poses.size(), 2u);
  EXPECT_EQ(made->poses[0], (Pose{1, {{1, 2, 3}, {0, 0, 0}, {0, 0, -4}}, 0, {}}));
  // The rest shape: one zero delta at vertex 0.
  EXPECT_EQ(made->poses[1], (Pose{0, {{0, 0, 0}}, 0, {}}));
  // Two poses, a largest delta of 4 (the magnitude of -4 on z), nothing clamped and one still
  // pose. The JSON line below also fixes the key names and their order.
  EXPECT_EQ(made->report, (PoseImportReport{2, 4, 0, 1}));
  EXPECT_EQ(json::to_text(made->report), R"({"poses":2,"maxDelta":4,"clamped":0,"still":1})");
}

TEST(PoseImport, ObjFramesKeepAnOldPoseTheyRepeat) {
  // Old pose 1 moves nothing from vertex 3 on; old pose 2 carries a delta past
  // the model's vertices and follow-on bytes.
  const std::vector<Pose> old{Pose{3, {{0, 0, 0}}, 0, {}}, Pose{2, {{5, 0, 0}, {0, 0, 0}, {9, 9, 9}}, 1, {1, 2, 3}}};
  // Each frame describes the same visible movement as the old pose at its position. Frame 1 is the
  // rest shape, which old pose 1 also gives, so its start at vertex 3 must survive instead of
  // becoming the usual start at 0. Frame 2 moves vertex 2 by 5; the old delta for vertex 4 has no
  // vertex in this model and must not count as a difference.
  const std::vector<mi::ImportedMesh> frames{pose_frame(kPoseRest),
                                             pose_frame(kPoseRest, {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}})};
  auto made = poses_from_obj_frames(kPoseRest, frames, 1.0f, old);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->poses, old);
  // A kept pose still counts as still when its frame moves nothing.
  EXPECT_EQ(made->report.still, 1u);
  // A changed frame drops the old pose's records.
  const std::vector<mi::ImportedMesh> moved{pose_frame(kPoseRest, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}})};
  made = poses_from_obj_frames(kPoseRest, moved, 1.0f, old);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->poses[0], (Pose{3, {{0, 1, 0}}, 0, {}}));
}

TEST(PoseImport, DeltasRoundClampAndCount) {
  struct Case {
    float x;  // frame x of vertex 0 (rest 0)
    std::int16_t stored;
    std::uint32_t clamped;
    // Unsigned, because the largest magnitude is 32768, from a stored -32768, and that does not
    // fit a signed 16-bit value.
    std::uint16_t max_delta;
  } cases[] = {
      {2.5f, 3, 0, 3},           {-2.5f, -3, 0, 3},        {40000.0f, 32767, 1, 32767},
      {-40000.0f, -32768, 1, 32768}, {32767.4f, 32767, 0, 32767}, {0.49f, 0, 0, 0},
  };
  for (const Case& c : cases) {
    mi::ImportedMesh frame = pose_frame(kPoseRest);
    // Vertex 0 rests at x 0, so the coordinate set here is the delta itself. Deltas[0] exists even
    // for 0.49, because a still pose keeps one zero delta at vertex 0.
    frame.positions[0][0] = c.x;
    auto made = poses_from_obj_frames(kPoseRest, std::span(&frame, 1), 1.0f, {});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->poses[0].deltas[0][0], c.stored) << c.x;
    EXPECT_EQ(made->report.clamped, c.clamped) << c.x;
    EXPECT_EQ(made->report.maxDelta, c.max_delta) << c.x;
  }
}

TEST(PoseImport, FrameRefusals) {
  mi::ImportedMesh short_frame = pose_frame(kPoseRest);
  short_frame.positions.pop_back();
  mi::ImportedMesh gltf_frame = pose_frame(kPoseRest);
  // The order flag alone decides this refusal; the positions are still a full match for the rest
  // shape.
  gltf_frame.keep_vertex_order = false;
  struct Case {
    std::vector<mi::ImportedMesh> frames;
    std::string code, message;
  } cases[] = {
      {{pose_frame(kPoseRest), short_frame}, "POSE_FRAME_VERTICES",
       "Frame 2 has 3 vertices; the model has 4. Export frames from the same mesh."},
      {{gltf_frame}, "POSE_FRAME_FORMAT", "Frame 1 isn't an OBJ: frames must keep the model's vertex order."},
  };
  for (const Case& c : cases) {
    auto made = poses_from_obj_frames(kPoseRest, c.frames, 1.0f, {});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), (EditError{c.code, c.message}));
  }
}

TEST(PoseImport, ShapeKeysMatchByRestPosition) {
  mi::ImportedMesh mesh;
  // Vertex 0 of the model twice (the first wins), vertex 2 nowhere.
  mesh.positions = {{0, 0, 0}, {0, 0, 0}, {10, 20, 5}, {100, 0, -100}};
  mesh.shape_keys = {
      {{1, 1, 1}, {7, 7, 7}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, {0.5f, -2, 0}},  // short: vertex 3's match is past its end
  };
  auto made = poses_from_shape_keys(kPoseRest, mesh, 1.0f);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->unmatched, 1u);
  ASSERT_EQ(made->poses.size(), 3u);
  // The first match supplies (1, 1, 1), which becomes (1, -1, 1) with y flipped; the (7, 7, 7) of
  // the duplicate is ignored.
  EXPECT_EQ(made->poses[0], (Pose{0, {{1, -1, 1}}, 0, {}}));
  EXPECT_EQ(made->poses[1], (Pose{0, {{0, 0, 0}}, 0, {}}));
  // Rest vertex 1 matches mesh vertex 2, so (0.5, -2, 0) rounds and flips to (1, 2, 0). Vertex 3
  // has no entry in this short key and counts as unmoved.
  EXPECT_EQ(made->poses[2], (Pose{1, {{1, 2, 0}}, 0, {}}));
  EXPECT_EQ(made->report, (PoseImportReport{3, 2, 0, 1}));

  mesh.shape_keys = {{{40000, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
  made = poses_from_shape_keys(kPoseRest, mesh, 1.0f);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->poses[0].deltas[0][0], 32767);
  EXPECT_EQ(made->report.clamped, 1u);

  // The positions still match, so the refusal comes from the missing keys alone.
  mesh.shape_keys.clear();
  EXPECT_EQ(poses_from_shape_keys(kPoseRest, mesh, 1.0f).error(),
            (EditError{"POSE_NO_SHAPE_KEYS", "The glTF has no shape keys (morph targets)."}));
}

TEST(PoseImport, PosesBehindAreKept) {
  const auto old = numbered_poses(10);
  std::vector<Pose> made = numbered_poses(3);
  // Makes the new pose 0 differ from the old one, so the check on kept[0] proves that new poses
  // win at the front.
  made[0].deltas[0][1] = 9;
  const auto kept = keep_poses_behind(made, old);
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept[0], made[0]);
  EXPECT_TRUE(std::equal(kept.begin() + 3, kept.end(), old.begin() + 3));
  // With more new poses than old ones nothing is left to append, and the list isn't cut to the old
  // length.
  EXPECT_EQ(keep_poses_behind(numbered_poses(12), old).size(), 12u);
}

TEST(PoseImport, FileOrderReadsNumbers) {
  // Digit runs compare as numbers, so 2 comes before 10, but letters compare by case: the capital
  // F puts Frame3 ahead of frame2. The equal numbers 2 and 02 keep both files in the list.
  EXPECT_EQ(pose_file_order({"d/frame10.obj", "d/frame2.obj", "d/Frame3.obj", "d/frame02.obj"}),
            (std::vector<std::string>{"d/Frame3.obj", "d/frame2.obj", "d/frame02.obj", "d/frame10.obj"}));
  EXPECT_EQ(pose_file_order({"toy_3_pose10.obj", "toy_3_pose03.obj", "toy_3.obj"}),
            (std::vector<std::string>{"toy_3.obj", "toy_3_pose03.obj", "toy_3_pose10.obj"}));
}

TEST(PoseImport, PickedFiles) {
  testing::TempDir dir;
  auto write = [&](std::string name, std::string_view text) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to a reader.
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  const std::string rest_obj = write("f1.obj", "v 0 0 0\nv 10 20 5\nv -30 -40 0\nv 100 0 -100\nf 1 2 3\n");
  // Only vertex 3 differs from f1.obj: y is -3 in the file, which makes a delta of +3 in model
  // axes.
  const std::string moved_obj = write("f10.obj", "v 0 0 0\nv 10 20 5\nv -30 -40 0\nv 100 -3 -100\nf 1 2 3\n");
  struct Case {
    std::vector<std::string> paths;
    std::string code;
  } refusals[] = {
      {{}, "POSE_NO_FILES"},
      {{rest_obj, (dir / "m.GLB").string()}, "POSE_MIXED"},
      {{(dir / "missing.obj").string()}, "IO"},
  };
  for (const Case& c : refusals) {
    auto r = poses_from_files(kPoseRest, c.paths, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code);
  }
  // Picked in the wrong order on purpose: f1 must come before f10. Two frames over five old poses
  // leave old poses 3 to 5 in place, while the report counts just the two made.
  auto r = poses_from_files(kPoseRest, {moved_obj, rest_obj}, numbered_poses(5));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->order, (std::vector<std::string>{rest_obj, moved_obj}));
  ASSERT_EQ(r->made.poses.size(), 5u);
  EXPECT_EQ(r->made.poses[0], (Pose{0, {{0, 0, 0}}, 0, {}}));
  EXPECT_EQ(r->made.poses[1], (Pose{3, {{0, 3, 0}}, 0, {}}));
  EXPECT_EQ(r->made.poses[4], numbered_poses(5)[4]);
  EXPECT_EQ(r->made.report.poses, 2u);
  // A single glTF (any letter case) is read as shape keys.
  testing::GltfBuilder morphs = testing::gltf_morphs();
  const auto glb = morphs.glb();
  std::ofstream(dir / "keys.GLB", std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), glb.size());
  r = poses_from_files(kPoseRest, {(dir / "keys.GLB").string()}, {});
  ASSERT_TRUE(r) << r.error().message;
  auto keys = mi::read_mesh_file(dir / "keys.GLB");
  ASSERT_TRUE(keys);
  // Compared with the file's own key count, so the check follows the shared asset if it changes.
  EXPECT_EQ(r->made.report.poses, keys->shape_keys.size());
}

TEST(PoseReplace, ThreeFramesIntoTenPoses) {
  const auto old = numbered_poses(10);
  const Bytes file = testing::posed_toy_file(write_pose_block(old));
  auto model = read_model_file(ModelFileKind::Toy, file);
  ASSERT_TRUE(model);
  const auto rest = rest_vertices(model->model);
  ASSERT_EQ(rest.size(), 8u);
  std::vector<mi::ImportedMesh> frames(3, pose_frame(rest, {{0, 0, 0}, {4, 4, 4}}));
  auto made = poses_from_obj_frames(rest, frames, 1.0f, old);
  ASSERT_TRUE(made);
  // The frames give three poses, and the seven behind them must be carried over first, because the
  // list passed here becomes the whole block.
  auto replaced = replace_pose_block(ModelFileKind::Toy, file, keep_poses_behind(made->poses, old),
                                     static_cast<std::uint32_t>(file.size()));
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(replaced->report.poses, 10u);
  EXPECT_EQ(replaced->report.posesBefore, 10u);
  // The highest pose the toy file's battle sequences stand on; a block with fewer poses is
  // refused, as the next test shows.
  EXPECT_EQ(replaced->report.highestUsed, 7u);
  EXPECT_EQ(replaced->report.fileBytes, replaced->file.size());
  EXPECT_EQ(made->report.poses, 3u);
  auto back = read_pose_block(ModelFileKind::Toy, replaced->file);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0], (Pose{1, {{4, 4, 4}}, 0, {}}));
  EXPECT_TRUE(std::equal(back->begin() + 3, back->end(), old.begin() + 3));
  EXPECT_EQ(write_pose_block(*back).size(), replaced->report.blockBytes);
  // Poses equal to the block's change nothing (once the file is in the game's padding).
  auto same = replace_pose_block(ModelFileKind::Toy, replaced->file, *back, static_cast<std::uint32_t>(file.size()));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->file, replaced->file);
}

TEST(PoseReplace, Refusals) {
  const Bytes file = testing::posed_toy_file(write_pose_block(numbered_poses(10)));
  const auto base = static_cast<std::uint32_t>(file.size());
  // A pose reaching past vertex 8 is refused when it is new, kept when the block already had it.
  std::vector<Pose> reach = numbered_poses(10);
  // Starts at vertex 7 with two deltas, so it touches vertices 7 and 8 counted from 0, and needs
  // nine vertices where the model has eight.
  reach[9] = Pose{7, {{1, 1, 1}, {2, 2, 2}}, 0, {}};
  const Bytes reaching = testing::posed_toy_file(write_pose_block(reach));
  struct Case {
    // Points at the local files above, which must outlive the table. An empty code marks a case
    // that has to succeed.
    const Bytes* file;
    std::vector<Pose> poses;
    std::string code, message;
  } cases[] = {
      {&file, reach, "POSE_RANGE", "Pose 10 reaches vertex 9; the model has 8."},
      {&reaching, reach, "", ""},
      {&file, numbered_poses(255), "", ""},
      {&file, numbered_poses(256), "POSE_COUNT", "256 poses; sequences address 255 at most."},
      {&file, numbered_poses(5), "POSE_COUNT", "A battle sequence stands on pose 7, but only 5 poses would be left."},
  };
  for (const Case& c : cases) {
    auto r = replace_pose_block(ModelFileKind::Toy, *c.file, c.poses, base);
    if (c.code.empty()) {
      EXPECT_TRUE(r) << r.error().message;
    } else {
      ASSERT_FALSE(r) << c.message;
      EXPECT_EQ(r.error(), (EditError{c.code, c.message}));
    }
  }
}

TEST(PoseReplace, RetailSizeIsTheBaseFileLength) {
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  spec.pose_block = write_pose_block(numbered_poses(2));
  const Bytes file = testing::model_file(1, spec);
  // Integer division gives 22 + 200 = 222 poses, which stays under the limit of 255, so size alone
  // can refuse it.
  const auto grown = numbered_poses(400 / 18 + 200);  // a block past the file's 2048-byte padding
  for (std::uint32_t extra : {0u, 1u}) {
    // The huge base size lets the first call succeed and report the real file length. The second
    // call then uses that length as the cap, which must pass, or one byte less, which must fail.
    auto probe = replace_pose_block(ModelFileKind::Enemy, file, grown, 1u << 30);
    ASSERT_TRUE(probe) << probe.error().message;
    const auto cap = probe->report.fileBytes - extra;
    auto r = replace_pose_block(ModelFileKind::Enemy, file, grown, cap);
    if (extra == 0) {
      ASSERT_TRUE(r);
      EXPECT_EQ(r->report.budgets,
                (std::vector<Budget>{{"Retail file size (heap headroom unmeasured)", probe->report.fileBytes, cap}}));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, "POSE_BUDGET");
      EXPECT_EQ(r.error().message, fmt::format("Retail file size (heap headroom unmeasured): {} B used, the game stops at {} B.",
                                               probe->report.fileBytes, cap));
    }
  }
}

}  // namespace
}  // namespace tw::core::model
