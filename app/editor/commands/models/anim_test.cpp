/*
 * Runs the animation commands through their JSON calls on small discs built in memory, and
 * compares the answers as text. `AnimCommands` covers the battle side: it opens a disc, then a
 * project, and checks at each stage which error comes first, what is staged and what the file
 * holds afterwards. `AnimFieldCommands` has a disc of its own, with pose lists written into the
 * executable and packs whose actors each stand for one rule of the field set listing. The expected
 * strings spell out field order and nulls, so a change to a reply's JSON shows up here too.
 */
#include "editor/commands/models/anim.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "editor/commands/models/model_commands_testing.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/scene/tables.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using dispatch::testing::Answer;
namespace ct = core::testing;
namespace cm = core::model;

// Pose i moves vertex 1 by i + 1 along x, so no two poses are equal and a pose that is lost or
// shifted shows in a comparison.
std::vector<cm::Pose> anim_numbered_poses(std::size_t n) {
  std::vector<cm::Pose> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(cm::Pose{1, {{static_cast<std::int16_t>(i + 1), 0, 0}}, 0, {}});
  return out;
}

// A toy of 8 vertices and ten poses whose six sequence slots all play [7, 8], [2, 0].
Bytes anim_toy_file() { return ct::posed_toy_file(cm::write_pose_block(anim_numbered_poses(10))); }

// The disc holds a good toy (toy/3), a toy with a lone loop marker (toy/6), and a "pb" and an
// enemy file whose 100 bytes of sequences are too short for a table.
class AnimCommands : public testing::ModelFileCommandsTest {
 protected:
  void SetUp() override {
    ct::ModelFileSpec small;
    small.model = ct::tmd_every_class(false, 8);
    small.pose_block = cm::write_pose_block(anim_numbered_poses(3));
    small.sequences = Bytes(100, 0);  // shorter than an enemy's sequence table
    // A toy whose sequences are a lone loop marker, which no new sequence may be.
    ct::ModelFileSpec past = small;
    past.sequences = ct::one_sequence_section({255, 0});
    built = ct::DiscBuilder()
                .file("toy/3", anim_toy_file())
                .file("toy/6", ct::model_file(0, past))
                .file("pb/0", ct::model_file(3, small))
                .file("enemy/5", ct::model_file(1, small))
                .build();
  }
  // Taken after a command, this shows what was staged, not only what the reply claims.
  Bytes toy_now() { return file_now("toy/3"); }
  // An OBJ frame of the toy's rest shape with vertex `moved` raised by `by` (model y is down).
  std::string frame_file(const std::string& name, std::size_t moved, int by) {
    // Starts from the built toy, not the project's copy, so frames written after an import still
    // measure from the same rest shape.
    auto model = cm::read_model_file(cm::ModelFileKind::Toy, anim_toy_file());
    std::ofstream out(dir / name);
    const auto& vertices = model->model.objects[0].vertices;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const int lift = i == moved ? by : 0;
      // The OBJ has y up, hence the sign change. A vertex at model y 10 raised by 3 is written as
      // -7 and reads back as model y 7, a delta of -3.
      out << fmt::format("v {} {} {}\n", vertices[i][0], -(vertices[i][1] - lift), vertices[i][2]);
    }
    out << "f 1 2 3\n";
    return (dir / name).string();
  }
  // Puts the paths into the JSON as they are, without escaping, so they must not contain quotes or
  // backslashes.
  std::string import_args(const std::vector<std::string>& paths, bool dry) {
    std::string list;
    for (const auto& p : paths) list += (list.empty() ? "\"" : ",\"") + p + "\"";
    return fmt::format(R"({{"id":"toy/3","paths":[{}],"dryRun":{}}})", list, dry);
  }
};

// Every file that can be opened gives an answer: either a table, or a reason in `readOnly` with
// the pose count still filled in. Only the missing disc and the unknown id are errors.
TEST_F(AnimCommands, SequencesAnswerTablesOrWhyNot) {
  EXPECT_EQ(call("anim_sequences", R"({"id":"toy/3"})").text, R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  // As staged: the disc's copy would end in sector padding.
  ct::ModelFileSpec short_table;
  short_table.model = ct::tmd_every_class(false, 8);
  short_table.pose_block = cm::write_pose_block(anim_numbered_poses(3));
  short_table.sequences = Bytes(100, 0);
  // Replaces the disc's enemy file, so the 100 bytes of sequences really are the end of the
  // section's data.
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
  // Only the start of each answer is compared, since the toy's table goes on for all its slots;
  // the check after the loop covers the end of that one.
  for (const Case& c : cases) {
    const std::string text = call("anim_sequences", fmt::format(R"({{"id":"{}"}})", c.id)).text;
    EXPECT_TRUE(text.starts_with(c.text)) << c.id << ": " << text;
  }
  EXPECT_NE(call("anim_sequences", R"({"id":"toy/3"})").text.find(R"("poses":10,"readOnly":null})"), std::string::npos);
}

// Goes from the outer refusals inwards: no project, read-only id, bad values, then an edit that
// changes nothing and one that does.
TEST_F(AnimCommands, SetSequence) {
  open_disc();
  // Exactly what the toy already plays in slot 0, so writing it makes the same bytes.
  const std::string same = R"({"id":"toy/3","slot":0,"pairs":[[7,8],[2,0]]})";
  const std::string no_project = R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})";
  EXPECT_EQ(call("anim_set_sequence", same).text, no_project);
  // A read-only id with no pairs still answers NO_PROJECT: the project is checked before the id
  // and the pairs.
  EXPECT_EQ(call("anim_set_sequence", R"({"id":"sys/6#knight","slot":0,"pairs":[]})").text, no_project);
  open_project();
  EXPECT_EQ(call("anim_set_sequence", R"({"id":"sys/6#knight","slot":0,"pairs":[[1,0]]})").text,
            R"({"code":"SEQ_READ_ONLY","message":"Field sets live in the EXE."})");
  // Nothing was staged, so `project` is null, yet `written` still describes the slot.
  const Answer unchanged = call("anim_set_sequence", same);
  EXPECT_TRUE(unchanged.text.starts_with(R"({"project":null,"written":{"slot":0,"inPlace":true,)")) << unchanged.text;
  // 300 is more than a byte can hold. Only the refusal is checked, not its wording.
  EXPECT_NE(call("anim_set_sequence", R"({"id":"toy/3","slot":0,"pairs":[[300,0]]})").kind, Answer::Kind::Resolve);
  // Saving a sequence again as the file has it succeeds even where a new one would be refused.
  const Answer again = call("anim_set_sequence", R"({"id":"toy/6","slot":2,"pairs":[[255,0]]})");
  EXPECT_TRUE(again.text.starts_with(R"({"project":null,"written":{"slot":2,"inPlace":true,)")) << again.text;
  // The same pair that toy/6 could keep is refused here, because slot 2 of toy/3 holds something
  // else and this would be a new sequence.
  EXPECT_EQ(call("anim_set_sequence", R"({"id":"toy/3","slot":2,"pairs":[[255,0]]})").text,
            R"({"code":"SEQ_LOOP","message":"The loop goes back to entry 0; there are 0 entries before it."})");
  // All six slots share one stored sequence, so changing slot 1 has to give it data of its own.
  // The check on slot 0 below fails if the shared bytes were overwritten.
  const Answer changed = call("anim_set_sequence", R"({"id":"toy/3","slot":1,"pairs":[[9,0]]})");
  ASSERT_TRUE(changed.text.starts_with(R"({"project":{)")) << changed.text;
  auto table = cm::read_sequence_table(cm::ModelFileKind::Toy, toy_now());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->slots[1].pairs, (std::vector<cm::SequencePair>{{9, 0}}));
  EXPECT_EQ(table->slots[0].pairs, (std::vector<cm::SequencePair>{{7, 8}, {2, 0}}));
}

// Covers a dry run, a refused real run, a real run and a repeated one with the same three frames.
TEST_F(AnimCommands, ImportPoses) {
  // Picked out of order on purpose. Sorted as plain text pose10 would come before pose2; the
  // expected order is 2, 3, 10, by number.
  const std::vector<std::string> frames{frame_file("toy_3_pose10.obj", 2, 5), frame_file("toy_3_pose2.obj", 1, 3),
                                        frame_file("toy_3_pose3.obj", 0, 0)};
  EXPECT_EQ(call("anim_import_poses", import_args(frames, true)).text,
            R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  const Answer dry = call("anim_import_poses", import_args(frames, true));
  const std::string expected_order = fmt::format(R"("order":["{}","{}","{}"],"unmatched":0)", frames[1], frames[2], frames[0]);
  // The largest raise is 5, from pose10, and pose3 moves nothing, so `still` is 1. The file keeps
  // ten poses although three are imported, and the highest pose its sequences use is 7.
  EXPECT_TRUE(dry.text.starts_with(R"({"project":null,"frames":{"poses":3,"maxDelta":5,"clamped":0,"still":1},)"
                                   R"("replaced":{"poses":10,"posesBefore":10,"highestUsed":7,)"))
      << dry.text;
  EXPECT_NE(dry.text.find(expected_order + R"(,"saved":false})"), std::string::npos) << dry.text;
  // The dry run above worked without a project; the same call as a real run doesn't.
  EXPECT_EQ(call("anim_import_poses", import_args(frames, false)).text,
            R"({"code":"NO_PROJECT","message":"Open or create a project to save edits."})");
  open_project();
  // Kept to show further down that the poses after the imported ones are untouched.
  const Bytes before = toy_now();
  const Answer real = call("anim_import_poses", import_args(frames, false));
  EXPECT_TRUE(real.text.starts_with(R"({"project":{)")) << real.text;
  EXPECT_NE(real.text.find(expected_order + R"(,"saved":true})"), std::string::npos) << real.text;
  auto poses = cm::read_pose_block(cm::ModelFileKind::Toy, toy_now());
  ASSERT_TRUE(poses);
  ASSERT_EQ(poses->size(), 10u);
  EXPECT_EQ((*poses)[0], (cm::Pose{1, {{0, -3, 0}}, 0, {}}));  // toy_3_pose2 raised vertex 1
  // pose10 lands at index 2, not 9: the numbers in the names only give the order, and the frames
  // fill the block from its start.
  EXPECT_EQ((*poses)[2], (cm::Pose{2, {{0, -5, 0}}, 0, {}}));
  auto old = cm::read_pose_block(cm::ModelFileKind::Toy, before);
  EXPECT_TRUE(std::equal(poses->begin() + 3, poses->end(), old->begin() + 3));
  // The same frames again change nothing: nothing staged.
  EXPECT_TRUE(call("anim_import_poses", import_args(frames, false)).text.starts_with(R"({"project":null,)"));
  // k.glb is never written, so the mix is refused from the names alone, before the file would be
  // missed.
  EXPECT_EQ(call("anim_import_poses", import_args({frames[0], (dir / "k.glb").string()}, false)).text,
            R"({"code":"POSE_MIXED","message":"Pick either OBJ frames or a single glTF, not both."})");
}

// A pose import and sequence edits of the same toy from two pages at once: every edit is kept.
TEST_F(AnimCommands, OverlappingImportAndSequenceEditsAllLand) {
  // Both kinds of edit stage the whole toy file, so one that started from an old copy would put
  // back what the other had just changed.
  open_disc();
  open_project();
  constexpr std::uint32_t kEdits = 12;
  std::vector<std::string> frames;
  // Frame n raises vertex n % 8 by n + 1, so each of the twelve leaves a different pose 0 and the
  // last one can be told from the rest.
  for (std::uint32_t n = 0; n < kEdits; ++n) frames.push_back(frame_file(fmt::format("o{}.obj", n), n % 8, int(n) + 1));
  Calls first, second;
  for (std::uint32_t n = 0; n < kEdits; ++n) {
    first.emplace_back("anim_import_poses", import_args({frames[n]}, false));
    // Slots 1 to 4 are written three times each, always with the slot's own number as the pose:
    // slot 4 gets [4, 0] at n = 3, 7 and 11. The result doesn't depend on how the two lists
    // interleave.
    second.emplace_back("anim_set_sequence", fmt::format(R"({{"id":"toy/3","slot":{},"pairs":[[{},0]]}})", n % 4 + 1, n % 4 + 1));
  }
  side_by_side(first, second);
  const Bytes now = toy_now();
  auto poses = cm::read_pose_block(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(poses);
  const std::uint32_t last = kEdits - 1;
  // The imports run in list order, so pose 0 must come from n = 11: vertex 3, raised by 12.
  EXPECT_EQ((*poses)[0], (cm::Pose{last % 8, {{0, -static_cast<std::int16_t>(last + 1), 0}}, 0, {}}));
  auto table = cm::read_sequence_table(cm::ModelFileKind::Toy, now);
  ASSERT_TRUE(table);
  for (std::uint32_t s = 1; s <= 4; ++s) EXPECT_EQ(table->slots[s].pairs, (std::vector<cm::SequencePair>{{std::uint8_t(s), 0}})) << s;
}

// Field sets: the party's lists in the executable (Knight list i holds i % 3 + 1
// steps of pose i and speed k), npc/9 served by chunk 12 in ovr/2, npc/8 the
// same pack served by no chunk, npc/7 only its two first records, npc/6 no pack.
class AnimFieldCommands : public testing::ModelFileCommandsTest {
 protected:
  // The low `n` bytes of `v`, lowest first: 0x0102 with n = 2 gives 02 01.
  static Bytes field_le(std::uint32_t v, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return out;
  }
  // Builds a pack with the first `actors` of eleven records: 11 keeps every case, 3 stops after
  // the named actor, 2 leaves only the records the listing passes over.
  static Bytes field_pack(std::size_t actors) {
    ct::PackSpec spec;
    spec.texts = {Bytes{'M', 'i', 'r', 'a'}};
    // The first program is a placeholder of four bytes. The real one needs the address of the
    // text, which is known only once the pack is laid out.
    spec.programs = {Bytes(4, 0), Bytes{0x00}};
    // Set 0 is one animation, read back as [[2,1],[3,2]]; set 1 is two, [[5,4]] and [[1,0],[2,0]].
    spec.pose_sets = {{{0x0102, 0x0203}}, {{0x0405}, {0x0001, 0x0002}}};
    spec.pose_blocks = {Bytes(8, 1), Bytes(8, 2)};
    const auto actor = [](std::uint8_t model, std::uint8_t set, std::size_t program, std::uint16_t home = 0,
                          std::uint32_t d = 0) {
      return ct::PackActor{.home = home, .model = model, .pose_set = set, .d = d, .program = program};
    };
    spec.actors = {actor(0, 1, 1), actor(0, 1, 1),
                   actor(0, 1, 0),             // 2: "Mira", the pack's chunk
                   actor(1, 0, 1, 45),         // 3: a chunk of its own
                   actor(0, 1, 1, 46),         // 4: joins slot 2's set
                   actor(1, 0xFF, 1),          // 5: no set
                   actor(0xFF, 0, 1),          // 6: no model
                   actor(2, 0, 1, 0, 0x400),   // 7: an examine spot
                   actor(2, 0, 1, 0, 0x500),   // 8: chimney smoke
                   actor(2, 0, 1, 0, 0x100),   // 9: look kind 1
                   actor(2, 0, 1, 0x7FFF, 0x300)};  // 10: a chest, its home not a chunk
    spec.actors.resize(actors);
    spec.table2_place = ct::Table2Place::None;
    // Builds once to learn where the text lies, then again with a program that holds that address
    // in its second and third bytes, low byte first. It must be as long as the placeholder, or the
    // text would move and the address would be wrong.
    return ct::build_with_programs(spec, [](const ct::BuiltPack& first) {
             const std::uint32_t t = first.text_at[0];
             return std::vector<Bytes>{Bytes{0x1F, static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(t >> 8), 0x00},
                                       Bytes{0x00}};
           })
        .bytes;
  }
  void SetUp() override {
    namespace sc = core::scene;
    ct::DiscBuilder d;
    d.table_offset(0x50000);  // the executable reaches down to the sine table
    std::uint32_t at = 0x801B8000;
    Bytes knight, baby;
    // One running index numbers the knight's lists and then the baby's, so the baby's poses go on
    // from where the knight's end.
    for (std::uint32_t i = 0; i < sc::kKnightPoseLists + sc::kBabyPoseLists; ++i) {
      // A list is a count byte followed by that many 16-bit steps. List 2 is 3, then 0x0002,
      // 0x0102 and 0x0202.
      Bytes list{static_cast<std::uint8_t>(i % 3 + 1)};
      for (std::uint32_t k = 0; k <= i % 3; ++k) {
        const Bytes step = field_le(0x100 * k + i, 2);
        list.insert(list.end(), step.begin(), step.end());
      }
      d.exe_bytes_at(at, list);
      Bytes& table = i < sc::kKnightPoseLists ? knight : baby;
      const Bytes pointer = field_le(at, 4);
      table.insert(table.end(), pointer.begin(), pointer.end());
      // The longest list takes 1 + 3 * 2 = 7 bytes, so steps of 8 keep the lists from overlapping.
      at += 8;
    }
    d.exe_bytes_at(sc::exe_address::knight_poses, knight).exe_bytes_at(sc::exe_address::baby_poses, baby);
    // Chunks 12 and 13 both name pack 9, so the test also settles that the first pair counts. Pack
    // 8 has the same contents but no pair.
    built = d.file("npc/9", field_pack(11))
                .file("npc/8", field_pack(11))
                .file("npc/7", field_pack(2))
                .file("npc/6", Bytes(2048, 0xFF))
                .file("toy/3", anim_toy_file())
                .file("ovr/2", ct::ovr2_with_chunk_packs({{11, 4}, {12, 9}, {13, 9}}))
                .build();
  }
  std::string field(std::string_view id) { return call("anim_field", fmt::format(R"({{"id":"{}"}})", id)).text; }
};

// Eleven records come down to three sets: slots 0 and 1 are passed over, 4 joins 2, and 5 to 9
// each fail one condition.
TEST_F(AnimFieldCommands, PackSetsByModelAndSet) {
  EXPECT_EQ(field("npc/9"), R"({"code":"NO_DISC","message":"No disc is open."})");
  open_disc();
  // Stops before the chunk value, since npc/9 and npc/8 differ in nothing else.
  const std::string mira = R"({"label":"Mira","model":0,"set":1,"slot":2,"actors":[2,4],"chunk":)";
  const std::string mira_animations = R"(,"animations":[[[5,4]],[[1,0],[2,0]]]})";
  const std::string actor3 = R"({"label":"Actor 3","model":1,"set":0,"slot":3,"actors":[3],"chunk":45,)"
                             R"("animations":[[[2,1],[3,2]]]})";
  // Kind 3 is listed like any other actor, and without a speaker it is labelled by its slot. Its
  // home isn't a chunk, so it takes the pack's.
  const std::string chest = R"({"label":"Actor 10","model":2,"set":0,"slot":10,"actors":[10],"chunk":)";
  const std::string chest_animations = R"(,"animations":[[[2,1],[3,2]]]})";
  EXPECT_EQ(field("npc/9"), "[" + mira + "12" + mira_animations + "," + actor3 + "," + chest + "12" + chest_animations + "]");
  EXPECT_EQ(field("npc/+9"), field("npc/9"));
  // A pack no chunk serves: only an actor's own chunk is given.
  EXPECT_EQ(field("npc/8"), "[" + mira + "null" + mira_animations + "," + actor3 + "," + chest + "null" + chest_animations + "]");
  // A pack with nothing to list is an empty answer, while one that can't be parsed, next, is an
  // error.
  EXPECT_EQ(field("npc/7"), "[]");
  EXPECT_EQ(field("npc/6"), R"({"code":"NPC_BAD","message":"npc/6 did not parse"})");
  // The project's copy is what is read.
  open_project();
  // The third record is only in the project's copy, so seeing it proves the disc's two-record pack
  // wasn't the one read.
  testing::put_in_overlay(app_state(), "npc/7", field_pack(3));
  EXPECT_EQ(field("npc/7"), R"([{"label":"Mira","model":0,"set":1,"slot":2,"actors":[2],"chunk":null)" + mira_animations + "]");
}

// The expected text is built from the same rule that `SetUp` used to write the lists, not read
// from the tables.
TEST_F(AnimFieldCommands, PartySetsAndRefusals) {
  open_disc();
  // Knight list i: i % 3 + 1 steps [i, k].
  const auto steps = [](std::uint32_t i) {
    std::string out = "[";
    for (std::uint32_t k = 0; k <= i % 3; ++k) out += fmt::format("{}[{},{}]", k ? "," : "", i, k);
    return out + "]";
  };
  std::string knight = "[";
  // 18 lists in groups of six make three sets; set 1 covers lists 6 to 11.
  for (std::uint32_t set = 0; set < 3; ++set) {
    knight += fmt::format(R"({}{{"label":"Set {}","model":null,"set":null,"slot":null,"actors":[0],"chunk":null,"animations":[)",
                          set ? "," : "", set);
    for (std::uint32_t i = set * 6; i < set * 6 + 6; ++i) knight += (i % 6 ? "," : "") + steps(i);
    knight += "]}";
  }
  EXPECT_EQ(field("sys/6#knight"), knight + "]");
  std::string baby = R"([{"label":"Field set","model":null,"set":null,"slot":null,"actors":[1],"chunk":null,"animations":[)";
  // The baby's eight lists are numbers 18 to 25 of the running index, so its first animation plays
  // pose 18.
  for (std::uint32_t i = 18; i < 26; ++i) baby += (i > 18 ? "," : "") + steps(i);
  EXPECT_EQ(field("sys/6#baby"), baby + "]}]");
  // Each id fails in its own way: a model without field sets, an unknown party name, no digits, a
  // sign or space that isn't allowed, a trailing letter, and 4294967296, one more than 32 bits can
  // hold.
  for (const char* id : {"toy/3", "sys/6#toy", "npc/", "npc/+", "npc/-1", "npc/9a", "npc/4294967296", "npc/ 9", "pb/0"}) {
    EXPECT_EQ(field(id), fmt::format(R"({{"code":"MODEL_UNKNOWN","message":"{} has no field animations"}})", id)) << id;
  }
}

}  // namespace
}  // namespace tw::editor::commands
