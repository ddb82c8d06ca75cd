/*
 * Runs the animation commands through the command table on a small built disc and compares their
 * JSON answers and the bytes left in the project. The fixture prepares the disc without opening
 * it, so a test can first check the refusals for no disc and no project. Poses and lifts are
 * numbered, which lets an assertion tell exactly which pose or edit ended up where.
 */
#include "editor/commands/anim.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "editor/commands/model_commands_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
namespace ct = core::testing;
namespace cm = core::model;

// Pose `i` moves vertex 1 by `i + 1` along x: pose 0 by 1, pose 9 by 10. As no two are equal, a
// pose that was moved or overwritten shows up in a comparison.
std::vector<cm::Pose> anim_numbered_poses(std::size_t n) {
  std::vector<cm::Pose> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(cm::Pose{1, {{static_cast<std::int16_t>(i + 1), 0, 0}}, 0, {}});
  return out;
}

// A toy of 8 vertices and ten poses whose six sequence slots all play [7, 8], [2, 0].
Bytes anim_toy_file() { return ct::posed_toy_file(cm::write_pose_block(anim_numbered_poses(10))); }

class AnimCommands : public testing::ModelFileCommandsTest {
 protected:
  // Builds the disc but leaves it closed; the tests call `open_disc` themselves. The toy has ten
  // poses and a sequence table, the other two files three poses and no table that is answered.
  void SetUp() override {
    ct::ModelFileSpec small;
    small.model = ct::tmd_every_class(false, 8);
    small.pose_block = cm::write_pose_block(anim_numbered_poses(3));
    small.sequences = Bytes(100, 0);  // shorter than an enemy's sequence table
    built = ct::DiscBuilder()
                .file("toy/3", anim_toy_file())
                .file("pb/0", ct::model_file(3, small))
                .file("enemy/5", ct::model_file(1, small))
                .build();
  }
  Bytes toy_now() { return file_now("toy/3"); }
  // An OBJ frame of the toy's rest shape with vertex `moved` raised by `by` (model y is down).
  std::string frame_file(const std::string& name, std::size_t moved, int by) {
    // Starts from the toy as first built, not from the project's copy, so frames made later still
    // differ from the rest shape by their own lift alone.
    auto model = cm::read_model_file(cm::ModelFileKind::Toy, anim_toy_file());
    std::ofstream out(dir / name);
    const auto& vertices = model->model.objects[0].vertices;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const int lift = i == moved ? by : 0;
      // OBJ y is up and model y is down, hence the sign. A vertex at y 10 raised by 5 is written
      // as -5 instead of -10, and an importer gets a model delta of -5.
      out << fmt::format("v {} {} {}\n", vertices[i][0], -(vertices[i][1] - lift), vertices[i][2]);
    }
    out << "f 1 2 3\n";
    return (dir / name).string();
  }
  std::string import_args(const std::vector<std::string>& paths, bool dry) {
    std::string list;
    for (const auto& p : paths) list += (list.empty() ? "\"" : ",\"") + p + "\"";
    // Doubled braces are literal ones to the formatter, and the bool prints as `true` or `false`,
    // which is valid JSON.
    return fmt::format(R"({{"id":"toy/3","paths":[{}],"dryRun":{}}})", list, dry);
  }
};

TEST_F(AnimCommands, SequencesAnswerTablesOrWhyNot) {
  EXPECT_EQ(call("anim_sequences", R"({"id":"toy/3"})").text, R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  // As staged: the disc's copy would end in sector padding.
  ct::ModelFileSpec short_table;
  short_table.model = ct::tmd_every_class(false, 8);
  short_table.pose_block = cm::write_pose_block(anim_numbered_poses(3));
  short_table.sequences = Bytes(100, 0);
  testing::put_in_overlay(app_state(), "enemy/5", ct::model_file(1, short_table));
  struct Case {
    const char* id;
    std::string text;
  } cases[] = {
      {"zz/1", R"({"code":"MODEL_UNKNOWN","message":"zz/1 has no model reader"})"},
      {"pb/0", R"({"table":null,"poses":3,"readOnly":"Baby forms: the player table's script offsets aren't pinned down yet."})"},
      {"enemy/5", R"({"table":null,"poses":3,"readOnly":"This file has no battle sequence table."})"},
      {"toy/3", R"({"table":{"slots":[{"index":0,"offset":20,"pairs":[[7,8],[2,0]],"shared":true},)"},
  };
  // Compared by prefix because the toy's answer goes on with its other slots; its end is checked
  // separately below.
  for (const Case& c : cases) {
    const std::string text = call("anim_sequences", fmt::format(R"({{"id":"{}"}})", c.id)).text;
    EXPECT_TRUE(text.starts_with(c.text)) << c.id << ": " << text;
  }
  EXPECT_NE(call("anim_sequences", R"({"id":"toy/3"})").text.find(R"("poses":10,"readOnly":null})"), std::string::npos);
}

TEST_F(AnimCommands, SetSequence) {
  open_disc();
  const std::string same = R"({"id":"toy/3","slot":0,"pairs":[[7,8],[2,0]]})";
  const std::string no_project = R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})";
  EXPECT_EQ(call("anim_set_sequence", same).text, no_project);
  // A read-only id gets the same refusal, which fixes the order of the checks: the project first,
  // then the reason.
  EXPECT_EQ(call("anim_set_sequence", R"({"id":"sys/6#knight","slot":0,"pairs":[]})").text, no_project);
  open_project();
  EXPECT_EQ(call("anim_set_sequence", R"({"id":"sys/6#knight","slot":0,"pairs":[[1,0]]})").text,
            R"({"code":"SEQ_READ_ONLY","message":"Field sets live in the EXE."})");
  // Slot 0 already plays these pairs, so the file comes out the same: the write is reported but
  // the project is null.
  const Answer unchanged = call("anim_set_sequence", same);
  EXPECT_TRUE(unchanged.text.starts_with(R"({"project":null,"written":{"slot":0,"inPlace":true,)")) << unchanged.text;
  // 300 is more than a byte holds. The test asks just that the call doesn't resolve and leaves the
  // wording open.
  EXPECT_NE(call("anim_set_sequence", R"({"id":"toy/3","slot":0,"pairs":[[300,0]]})").kind, Answer::Kind::Resolve);
  const Answer changed = call("anim_set_sequence", R"({"id":"toy/3","slot":1,"pairs":[[9,0]]})");
  ASSERT_TRUE(changed.text.starts_with(R"({"project":{)")) << changed.text;
  auto table = cm::read_sequence_table(cm::ModelFileKind::Toy, toy_now());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->slots[1].pairs, (std::vector<cm::SequencePair>{{9, 0}}));
  // Slots 0 and 1 start out sharing one script, so this shows that writing slot 1 didn't change
  // what slot 0 plays.
  EXPECT_EQ(table->slots[0].pairs, (std::vector<cm::SequencePair>{{7, 8}, {2, 0}}));
}

TEST_F(AnimCommands, ImportPoses) {
  // Given out of order on purpose. As text `pose10` sorts before `pose2`; the expected order 2, 3,
  // 10 goes by the number. The third frame lifts nothing and must be counted as still.
  const std::vector<std::string> frames{frame_file("toy_3_pose10.obj", 2, 5), frame_file("toy_3_pose2.obj", 1, 3),
                                        frame_file("toy_3_pose3.obj", 0, 0)};
  EXPECT_EQ(call("anim_import_poses", import_args(frames, true)).text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  const Answer dry = call("anim_import_poses", import_args(frames, true));
  const std::string expected_order = fmt::format(R"("order":["{}","{}","{}"],"unmatched":0)", frames[1], frames[2], frames[0]);
  // The largest lift, 5, gives `maxDelta`. Three frames over ten poses leave ten, and the highest
  // pose the sequences play is 7, from the pair [7,8].
  EXPECT_TRUE(dry.text.starts_with(R"({"project":null,"frames":{"poses":3,"maxDelta":5,"clamped":0,"still":1},)"
                                   R"("replaced":{"poses":10,"posesBefore":10,"highestUsed":7,)"))
      << dry.text;
  EXPECT_NE(dry.text.find(expected_order + R"(,"saved":false})"), std::string::npos) << dry.text;
  EXPECT_EQ(call("anim_import_poses", import_args(frames, false)).text,
            R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})");
  open_project();
  // Taken before the import, to compare the poses past the three frames afterwards.
  const Bytes before = toy_now();
  const Answer real = call("anim_import_poses", import_args(frames, false));
  EXPECT_TRUE(real.text.starts_with(R"({"project":{)")) << real.text;
  EXPECT_NE(real.text.find(expected_order + R"(,"saved":true})"), std::string::npos) << real.text;
  auto poses = cm::read_pose_block(cm::ModelFileKind::Toy, toy_now());
  ASSERT_TRUE(poses);
  ASSERT_EQ(poses->size(), 10u);
  EXPECT_EQ((*poses)[0], (cm::Pose{1, {{0, -3, 0}}, 0, {}}));  // toy_3_pose2 raised vertex 1
  // The frame named pose10 becomes the third pose, not the tenth: the numbers in the names set the
  // order, not the place. Raising vertex 2 by 5 is y -5.
  EXPECT_EQ((*poses)[2], (cm::Pose{2, {{0, -5, 0}}, 0, {}}));
  auto old = cm::read_pose_block(cm::ModelFileKind::Toy, before);
  // Poses 3 to 9 lie past the imported frames and must be unchanged.
  EXPECT_TRUE(std::equal(poses->begin() + 3, poses->end(), old->begin() + 3));
  // The same frames again change nothing: nothing staged.
  EXPECT_TRUE(call("anim_import_poses", import_args(frames, false)).text.starts_with(R"({"project":null,)"));
  // `k.glb` is not written by this test, so the refusal can't depend on what it holds.
  EXPECT_EQ(call("anim_import_poses", import_args({frames[0], (dir / "k.glb").string()}, false)).text,
            R"({"code":"POSE_MIXED","message":"Pick either OBJ frames or a single glTF, not both."})");
}

// A pose import and sequence edits of the same toy from two pages at once: every edit is kept.
TEST_F(AnimCommands, OverlappingImportAndSequenceEditsAllLand) {
  open_disc();
  open_project();
  constexpr std::uint32_t kEdits = 12;
  std::vector<std::string> frames;
  // The toy has 8 vertices, hence the modulo. The lifts run from 1 to 12, so the pose left at the
  // end names the import that wrote it.
  for (std::uint32_t n = 0; n < kEdits; ++n) frames.push_back(frame_file(fmt::format("o{}.obj", n), n % 8, int(n) + 1));
  Calls first, second;
  for (std::uint32_t n = 0; n < kEdits; ++n) {
    first.emplace_back("anim_import_poses", import_args({frames[n]}, false));
    // Slots 1 to 4 take turns and each gets its own number, so repeats agree: n of 1, 5 and 9 all
    // write [2,0] to slot 2. The end state is then the same however the two lists interleave.
    second.emplace_back("anim_set_sequence", fmt::format(R"({{"id":"toy/3","slot":{},"pairs":[[{},0]]}})", n % 4 + 1, n % 4 + 1));
  }
  side_by_side(first, second);
  const Bytes now = toy_now();
  auto poses = cm::read_pose_block(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(poses);
  const std::uint32_t last = kEdits - 1;
  // The last import is n = 11, which raises vertex 11 % 8 = 3 by 12. A sequence edit that staged
  // an older copy of the file would bring back an earlier pose.
  EXPECT_EQ((*poses)[0], (cm::Pose{last % 8, {{0, -static_cast<std::int16_t>(last + 1), 0}}, 0, {}}));
  auto table = cm::read_sequence_table(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(table);
  for (std::uint32_t s = 1; s <= 4; ++s) EXPECT_EQ(table->slots[s].pairs, (std::vector<cm::SequencePair>{{std::uint8_t(s), 0}})) << s;
}

}  // namespace
}  // namespace tw::editor::commands
