/*
 * Builds small packs in memory, puts scenes into them, moves and deletes them, and reads the
 * outcome back by deriving it from the bytes. Each step hands the pack of the step before to the
 * next one as the project, against the same retail bytes, so slots and actor numbers carry over.
 * Some tests add directors straight through the edit layers with with_director, which keeps
 * listing and deleting apart from create_scene; later tests go through create_scene and
 * ensure_scene_at themselves. Expected slots follow from the fixture: ten retail records fill
 * slots 0 to 9, so the first added actor is slot 10.
 */
#include "tw-core/edit/scene/project_scenes.hpp"

#include <gtest/gtest.h>

#include <array>

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::scene {
namespace {

using test::Director;
using test::scene_retail;
using test::with_director;


// Unwraps a result for use inside an expression. A failure is recorded without ending the test,
// which then goes on with an empty T, so T must be default constructible.
template <class T>
T ok(EditResult<T> r) {
  // The streamed part is evaluated only when the check fails, so error() isn't read on a result
  // that holds a value.
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(T{});
}

TEST(ProjectScenes, DirectorsAreListedByTheirTalkRecords) {
  const Bytes retail = scene_retail();
  EXPECT_TRUE(ok(list_project_scenes(retail, retail)).empty());
  // Slot 10 takes number 9: the examine spot at slot 5 takes none.
  const Bytes made = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  // The fields run slot, actor number, chunk, x, z, cue. The two leading values differ by one
  // because an examine spot counts as a slot but not as a number.
  EXPECT_EQ(ok(list_project_scenes(retail, made)), (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}}));
  // Deleting it gives the disc's pack back.
  EXPECT_EQ(ok(delete_scene(retail, made, 10)), ok(text::rebuild_pack_text_section(retail, retail, {})).bytes);
}

TEST(ProjectScenes, MovedAndDeletedScenesKeepTheOthersNumbers) {
  const Bytes retail = scene_retail();
  const Bytes first = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  // The number is given by hand because with_director writes it into the talk record unchecked. It
  // must be the number the new record really gets, here the one after 9.
  const Bytes second = with_director(retail, first, {.x = 32, .z = 48, .cue = 0x31, .number = 10});
  EXPECT_EQ(ok(list_project_scenes(retail, second)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}, {11, 10, 12, 32, 48, 0x31}}));

  // To cue 0: the talk record in every list of the chunk, listed once.
  const Bytes everywhere = ok(retrigger_scene(retail, second, 11, 40, -100, 40, 0));
  EXPECT_EQ(ok(list_project_scenes(retail, everywhere)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}, {11, 10, 12, 40, 40, 0}}));

  // The first deleted: the second moves down a slot and a number.
  const Bytes one = ok(delete_scene(retail, everywhere, 10));
  // Slot 11 becomes 10 and number 10 becomes 9. The talk record has to be rewritten from 10 to 9
  // along with it, or it would name a number that no actor has any more.
  EXPECT_EQ(ok(list_project_scenes(retail, one)), (std::vector<ProjectScene>{{10, 9, 12, 40, 40, 0}}));
}

TEST(ProjectScenes, OnlyTheProjectsScenesMoveOrGo) {
  const Bytes retail = scene_retail();
  const Bytes made = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  // Adds a plain visible copy behind the scene, so that the pack holds an added actor that is no
  // scene: slot 10 is the director, slot 11 the visible copy.
  auto visible = text::rebuild_pack_text_section(retail, made, [&] {
    auto layers = ok(text::diff_pack_edits(retail, made));
    layers.added_actors.push_back({.source = 3, .chunk = 12});
    return layers;
  }());
  ASSERT_TRUE(visible.has_value()) << visible.error().message;
  // Slot 2 is a retail actor, 11 is added but not hidden, and 12 lies past the last record. The
  // same error is expected for each, from moving and from deleting.
  for (std::uint32_t slot : {2u, 11u, 12u}) {
    SCOPED_TRACE(slot);
    const EditError not_added{"SCENE_NOT_ADDED", "Actor " + std::to_string(slot) + " isn't a scene the project added."};
    EXPECT_EQ(retrigger_scene(retail, visible->bytes, slot, 0, 0, 0, 0).error(), not_added);
    EXPECT_EQ(delete_scene(retail, visible->bytes, slot).error(), not_added);
  }

  // Eight zero bytes don't parse as a header. They stand in for the retail pack first and for the
  // project after that, since the message says which of the two was bad.
  const Bytes junk(8, 0);
  EXPECT_EQ(delete_scene(junk, retail, 10).error(), (EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
  EXPECT_EQ(retrigger_scene(retail, junk, 10, 0, 0, 0, 0).error(),
            (EditError{"NPC_BAD_HEADER", "The project's pack has no header."}));
  EXPECT_EQ(list_project_scenes(retail, junk).error().code, "NPC_BAD_HEADER");
}

// Added actors taken out: a copy or a spot before a scene, the scene itself,
// several at once. Slot 10 takes number 9 (the spot at retail slot 5 takes
// none); a talk record naming retail actor 4 stays as it is.
TEST(ProjectScenes, DroppedAddedActorsTakeTheirTalkRecordsAndTheScenesAfterFollow) {
  const Bytes retail = scene_retail();
  // The diff of a pack with itself gives layers without edits, a base to fill in by hand.
  auto start = ok(text::diff_pack_edits(retail, retail));
  start.added_actors = {{.source = 3, .chunk = 12, .x = 8, .z = 8},                // slot 10, number 9
                        {.source = 3, .chunk = 12, .x = 16, .z = 16, .spot = true}};  // slot 11, no number
  start.doors = {scene_talk_record(12, 96, 96, 4, 0x21)};
  const Bytes two = ok(text::rebuild_pack_text_section(retail, retail, start)).bytes;
  // The director is the third added actor, so its position in the layer is 2. Its number is 10,
  // not 11, because the spot before it takes none.
  const Bytes project = with_director(retail, two, {.x = 64, .z = 80, .cue = 0x30, .number = 10});  // slot 12
  ASSERT_EQ(ok(list_project_scenes(retail, project)), (std::vector<ProjectScene>{{12, 10, 12, 64, 80, 0x30}}));

  struct Case {
    const char* name;
    std::vector<std::size_t> positions;
    std::vector<ProjectScene> scenes;
    std::vector<std::uint16_t> talk;  // the actor numbers the talk records name, in table order
  };
  // Taking out the copy (position 0) moves the director from slot 12 to 11 and from number 10 to
  // 9. Taking out the spot (position 1) moves only the slot, as the spot had no number. With both
  // gone it stands at slot 10 with number 9. Position 3 is past the three added actors and changes
  // nothing.
  const Case cases[] = {
      {"the copy before it", {0}, {{11, 9, 12, 64, 80, 0x30}}, {4, 9}},
      {"the spot before it", {1}, {{11, 10, 12, 64, 80, 0x30}}, {4, 10}},
      {"the copy and the spot", {0, 1}, {{10, 9, 12, 64, 80, 0x30}}, {4, 9}},
      {"the director", {2}, {}, {4}},
      {"past the list", {3}, {{12, 10, 12, 64, 80, 0x30}}, {4, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layers are derived afresh for each case because drop_added_actors changes them in place.
    auto layers = ok(read_pack_layers(retail, project));
    drop_added_actors(layers.retail.actors.size(), layers.project, layers.edits, c.positions);
    const Bytes after = ok(text::rebuild_pack_text_section(retail, project, layers.edits)).bytes;
    EXPECT_EQ(ok(list_project_scenes(retail, after)), c.scenes);
    std::vector<std::uint16_t> talk;
    // The records are read from the rebuilt pack, not from the layers, so the check covers what
    // was really written.
    for (const door::DoorEdit& e : ok(door::diff_door_edits(retail, after))) talk.push_back(e.record.actor);
    EXPECT_EQ(talk, c.talk);
  }
}

TEST(ProjectScenes, TheStartSceneProgramAndWhereItIsFound) {
  const std::vector<script::Node> want = start_scene_program(kBlankStartChunk, kBlankStartX, kBlankStartZ,
                                                            kBlankStartFacing);
  // Reads one numeric argument of an op. std::get and at throw when the node has another kind or
  // too few arguments, so a program of the wrong shape fails the test.
  const auto num = [](const script::Node& n, std::size_t i) {
    return std::get<script::arg::Num>(std::get<script::node::Op>(n.value).args.at(i).value).value;
  };
  // Stops the test here on a wrong size, since the lines below index the three nodes directly.
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(std::get<script::node::Op>(want[0].value).op, 0x05);
  EXPECT_EQ(num(want[0], 0), 0x0FF);
  EXPECT_EQ(num(want[1], 0), 0x0FC);
  EXPECT_EQ(std::get<script::node::Op>(want[2].value).op, 0x19);
  // The warp's arguments run facing 5, chunk 326, x 508, z 76, and then a 0.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(num(want[2], i), (std::array<std::int64_t, 5>{5, 326, 508, 76, 0}[i]));

  const Bytes retail = scene_retail();
  // A default SceneAt has found false, which is how a search without a match is reported; it is no
  // error.
  EXPECT_EQ(ok(find_blank_start_scene(retail, retail)), SceneAt{});
  const Director start{kBlankStartChunk, kBlankStartX, kBlankStartH, kBlankStartZ, kStartSceneCue, 9};
  const Bytes made = with_director(retail, retail, start);
  EXPECT_EQ(ok(find_blank_start_scene(retail, made)), (SceneAt{true, 10, 9}));
  // Another cue at the spot is no start scene.
  Director cued = start;
  cued.cue = 0x40;
  EXPECT_EQ(ok(find_blank_start_scene(retail, with_director(retail, retail, cued))), SceneAt{});
}

const engine::EngineProfile& scene_profile() { return engine::default_engine_profile(); }

// The opcodes of a program as the pack holds it.
std::vector<std::uint8_t> program_opcodes(const script::Statements& program) {
  std::vector<std::uint8_t> out;
  // std::get throws on a statement that isn't an instruction, so this fits programs without
  // labels.
  for (const auto& st : program) out.push_back(std::get<script::InstrStmt>(st.v).opcode);
  return out;
}

TEST(ProjectScenes, CreatedScenesAreAHiddenDirectorItsTalkRecordAndItsProgram) {
  const Bytes retail = scene_retail();
  const SceneSpot spot{12, 64, -100, 80, 0x30};
  auto made = create_scene(retail, retail, spot, start_scene_program(12, 64, 80, 3), {}, scene_profile());
  ASSERT_TRUE(made.has_value()) << made.error().code << ": " << made.error().message;
  // Slot 10 takes number 9, the examine spot at slot 5 taking none.
  EXPECT_EQ(made->slot, 10u);
  EXPECT_EQ(ok(list_project_scenes(retail, made->pack)), (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}}));
  auto layers = text::diff_pack_edits(retail, made->pack);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  ASSERT_EQ(layers->added_actors.size(), 1u);
  const npc::AddedActor& director = layers->added_actors[0];
  EXPECT_TRUE(director.hidden);
  EXPECT_EQ(director.source, 2u);
  // The signed coordinates are cast to unsigned 16-bit values so that they fit in one array with
  // the chunk. Both sides cast -100 alike, so the comparison still holds.
  EXPECT_EQ((std::array{director.chunk, static_cast<std::uint16_t>(director.x), static_cast<std::uint16_t>(director.h),
                        static_cast<std::uint16_t>(director.z)}),
            (std::array<std::uint16_t, 4>{12, 64, static_cast<std::uint16_t>(-100), 80}));
  ASSERT_TRUE(director.program.has_value());
  // The tree has three ops, yet the pack holds four: the program ends with an added 0x00.
  EXPECT_EQ(program_opcodes(*director.program), (std::vector<std::uint8_t>{0x05, 0x05, 0x19, 0x00}));
  EXPECT_TRUE(text::pack_edits_reproduce(retail, made->pack));

  // A second scene comes after it; deleting both gives the disc's pack back.
  auto second = create_scene(retail, made->pack, {12, 32, -100, 48, 0}, start_scene_program(12, 32, 48, 0), {},
                             scene_profile());
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(second->slot, 11u);
  EXPECT_EQ(ok(list_project_scenes(retail, second->pack)).size(), 2u);
  const Bytes one = ok(delete_scene(retail, second->pack, 10));
  EXPECT_EQ(ok(list_project_scenes(retail, one)), (std::vector<ProjectScene>{{10, 9, 12, 32, 48, 0}}));
  // The second scene moved down to slot 10 when the first was deleted, so the same slot is deleted
  // twice.
  EXPECT_EQ(ok(delete_scene(retail, one, 10)), ok(text::rebuild_pack_text_section(retail, retail, {})).bytes);
}

TEST(ProjectScenes, TheDirectorCopiesAStandInFirstAndNeedsAnActorWithAProgram) {
  const auto pack_of = [](std::vector<testing::PackActor> actors) {
    testing::PackSpec spec;
    spec.table2_place = testing::Table2Place::AfterTable1;
    spec.table2 = {{12, {{0, std::vector<testing::PackTriggerWords>(8, short_words(-1, -2, 8, 0))}}}};
    spec.programs = {Bytes{0x00}};
    spec.ladders = {{0xA000, 1, 2, 3, 4, 0}};
    spec.actors = std::move(actors);
    return testing::build_npc_pack(spec).bytes;
  };
  const testing::PackActor person{.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0};
  const testing::PackActor stand_in{.home = 12, .d = 0, .program = 0, .placement = 0xFFFF0000u};
  const testing::PackActor spot{.home = 12, .d = 0x0400, .program = 0, .ladder = 0};
  const testing::PackActor mute{.home = 12, .model = 0, .d = 0x0201, .script = 0, .ladder = 0};
  struct Case {
    const char* what;
    std::vector<testing::PackActor> actors;
    std::optional<std::uint32_t> source;
  };
  const Case cases[] = {
      {"a person", {person, person, spot, person, stand_in}, 4},
      {"no stand-in", {person, person, spot, mute, person}, 4},
      {"the party's records aren't copied", {stand_in, stand_in, person}, 2},
      {"examine spots and actors without programs", {person, person, spot, mute}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes retail = pack_of(c.actors);
    EXPECT_EQ(director_source(*npc::parse_npc_pack_header(retail)), c.source);
    auto made = create_scene(retail, retail, {12, 0, 0, 0, 0}, start_scene_program(12, 0, 0, 0), {}, scene_profile());
    if (c.source) {
      ASSERT_TRUE(made.has_value()) << made.error().message;
      EXPECT_EQ(ok(text::diff_pack_edits(retail, made->pack)).added_actors.at(0).source, *c.source);
    } else {
      ASSERT_FALSE(made.has_value());
      EXPECT_EQ(made.error(), (EditError{"SCENE_NO_SOURCE", "This pack has no actor a director can copy."}));
    }
  }
}

TEST(ProjectScenes, CreatingRefusesBadPacksAndPrograms) {
  const Bytes retail = scene_retail();
  const Bytes junk(8, 0);
  const auto tree = start_scene_program(12, 0, 0, 0);
  // The spot is left at its defaults in these two calls: the header error is expected whatever the
  // spot and program say.
  EXPECT_EQ(create_scene(junk, retail, {}, tree, {}, scene_profile()).error(),
            (EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
  EXPECT_EQ(create_scene(retail, junk, {}, tree, {}, scene_profile()).error(),
            (EditError{"NPC_BAD_HEADER", "The project's pack has no header."}));
  // A warp to a chunk the game doesn't have is the program's error.
  auto far = create_scene(retail, retail, {12, 0, 0, 0, 0}, start_scene_program(9000, 0, 0, 0), {}, scene_profile());
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().code, "SCENE_SCRIPT");
  EXPECT_FALSE(far.error().message.empty());
  // Outside the chunk: the rebuild's own refusal passes.
  auto outside = create_scene(retail, retail, {12, 2048, 0, 0, 0}, tree, {}, scene_profile());
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().code, "ACTOR_OUTSIDE");
}

TEST(ProjectScenes, EnsuringTheStartSceneFindsItTheSecondTime) {
  const Bytes retail = scene_retail();
  auto first = ensure_scene_at(retail, retail, 12, 64, -100, 80, 5, {}, scene_profile());
  ASSERT_TRUE(first.has_value()) << first.error().code << ": " << first.error().message;
  EXPECT_EQ(first->slot, 10u);
  EXPECT_EQ(ok(list_project_scenes(retail, first->pack)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, kStartSceneCue}}));
  auto again = ensure_scene_at(retail, first->pack, 12, 64, -100, 80, 5, {}, scene_profile());
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // Compares the pack bytes as well as the slot, so a second call that added another director or
  // rewrote the pack would fail here.
  EXPECT_EQ(*again, *first);

  // Another cue at the spot is no start scene: a second director.
  const Bytes cued = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x40, .number = 9});
  auto beside = ensure_scene_at(retail, cued, 12, 64, -100, 80, 5, {}, scene_profile());
  ASSERT_TRUE(beside.has_value()) << beside.error().message;
  // The scene with cue 0x40 keeps slot 10, and the start scene is added behind it at the very same
  // spot.
  EXPECT_EQ(beside->slot, 11u);
  EXPECT_EQ(ok(list_project_scenes(retail, beside->pack)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x40}, {11, 10, 12, 64, 80, kStartSceneCue}}));
}

}  // namespace
}  // namespace tw::core::edit::scene
