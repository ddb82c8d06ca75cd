/*
 * Builds a small disc in memory with four chunks and two NPC packs, runs the door edits on it and
 * compares the packs, the manifest and the overlay with what an edit should leave. The DoorEdits
 * fixture owns the disc and the app state; open_project gives a test an empty project in a folder
 * of its own, and doors_of reads added doors back as the difference between the disc's pack and
 * the project's. Refusals are checked by their full sentence and by an unmoved manifest revision,
 * successful edits by a revision that rises by one. Tests that race two edits run them in two
 * threads and expect neither to be lost. DoorTools, at the end, sends the same edits through the
 * agents' tool calls over the same app state.
 */
#include "editor/commands/world/doors.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <tuple>
#include <map>
#include <string>

#include "editor/commands/world/area_tools.hpp"
#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/startup.hpp"
#include "editor/commands/world/new_area.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/world/world_cache.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace tt = core::testing;
using core::Bytes;
using core::CommandError;
using core::edit::DoorEnd;
using core::edit::door::DoorEdit;
using core::world::WalkPoint;

// A pack of four actors (slot 2 a removable person) whose table-1 door stands
// in chunk 1 and leads to `serves` (arriving at (0, 0), destination pack 5):
// the first pack with a door into a chunk serves it.
Bytes door_test_pack(std::uint16_t serves) {
  // The numbers here are shared by the whole file: a test that counts actors, names a slot or
  // expects the retail destination depends on this layout, so a change here moves expectations far
  // below.
  tt::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = tt::Table2Place::AfterTable1;
  spec.table1 = {{1, {{0, {tt::door_words(0, 0, 0, serves, 0, 0, 0, 5)}}}}};
  // Table 2 must hold a group: AFailingLinkLeavesTheProjectAsItWas stages a pack much like this
  // one with table 2 emptied, and a link into that pack is refused with DOOR_TABLE_CHANGED.
  spec.table2 = {{1, {{0, std::vector<tt::PackTriggerWords>(6, tt::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // Slots 0 to 2 stand on chunk 1 and the last actor, slot 3, names no home. The roster tests
  // count three actors at home on chunk 1, and the first actor a test adds gets slot 4 because
  // these four come first.
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  return tt::build_npc_pack(spec).bytes;
}

// Floor at -100 but for column 64 (x 0 to 31, every row) and the block of
// cells 90 to 99 (x and z 832 to 1151), which have no ground.
Bytes door_test_chunk() {
  // Height 0 reads as no ground. A cell is (coordinate + 2048) / 32, so x 0 falls in column 64,
  // 832 in cell 90 and 1151 in cell 99. Column 64 runs through all 128 rows and parts the chunk in
  // two halves that can't be walked between; the refusals for boxes cut off from their arrival
  // need that.
  auto heights = tt::height_layer(-100, 64, 0, 65, 128, 0);
  for (std::uint32_t r = 90; r <= 99; ++r) {
    for (std::uint32_t c = 90; c <= 99; ++c) heights[r * 128 + c] = 0;
  }
  // Rows come first in the layer: cell (column c, row r) is at r * 128 + c.
  return tt::walk_layer_chunk(heights);
}

// ovr/2 whose chunk-to-pack table has npc/7 serve chunks 1 and 2, npc/8 chunk 3.
Bytes door_test_ovr2() {
  // Four pairs of two 16-bit numbers take the 16 bytes past the table's offset. The pairs are
  // (chunk, pack), the last one zero.
  Bytes ovr2(core::container::kChunkPackTableOffset + 16, 0);
  const std::uint16_t pairs[] = {1, 7, 2, 7, 3, 8, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) {
    core::store_u16le(ovr2.data() + core::container::kChunkPackTableOffset + 2 * i, pairs[i]);
  }
  return ovr2;
}

// The packs of door_test_ovr2; chunks 1 to 4 share one floor plan.
tt::BuiltDisc door_test_disc() {
  tt::DiscBuilder b;
  b.file("ovr/2", door_test_ovr2()).file("npc/7", door_test_pack(2)).file("npc/8", door_test_pack(3));
  // Chunk 4 has a floor but no pair in the table and no door leading to it, which makes it the
  // chunk of the game that no pack serves.
  for (std::uint32_t c = 1; c <= 4; ++c) b.chunk(c, door_test_chunk());
  return b.build();
}

DoorEdit added_door(std::int16_t chunk, std::int16_t x, std::int16_t z, std::uint16_t to, std::int16_t tx,
                    std::int16_t tz) {
  // The facing and the destination pack keep their defaults, so tests using this helper compare
  // places and counts. Flag word 0x8000 is a door with sound 0.
  core::trigger::TriggerRecord r;
  r.kind = core::trigger::TriggerKind::Door;
  r.x = x;
  r.z = z;
  r.to = to;
  r.tx = tx;
  r.tz = tz;
  r.flags = 0x8000;
  return DoorEdit{r, chunk, 0};
}

// The disc, the app state and the projects of one test. After SetUp a disc is open but no project
// is, so a test that edits calls open_project first, and one that wants NO_PROJECT simply doesn't.
class DoorEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    tt::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    built = door_test_disc();
    disc = tt::open_built_disc(built);
    app.set_disc(disc);
  }
  // Can be called again within a test: the new project lies in a new folder, so a loop over cases
  // starts from no staged files. An ASSERT that fails in here leaves this helper, not the test
  // that called it.
  void open_project() {
    auto made = cp::create_project(
        {dirs.emplace_back().path(), "Doors", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    // The message after << is built only when the assertion fails, so error() is never asked of a
    // result that holds a value. The same pattern is used throughout.
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Replacing the project pointer does not by itself change what the overlay serves; reading it
    // again drops the files of the project that was open before.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Needs an open project. The path is returned by value, so it stays good after the lock taken in
  // this expression is released.
  std::filesystem::path folder() { return (*app.project().lock())->folder; }
  std::uint64_t manifest_rev() { return (*app.project().lock())->manifest.rev; }
  // Every file of the project folder, and the overlay's files.
  using Snapshot = std::pair<std::map<std::string, Bytes>, std::map<std::string, Bytes>>;
  // Comparing two snapshots shows that a refusal left no trace, neither on disk (manifest, objects
  // and whatever else the folder holds) nor in memory. Comparing the manifest alone would miss an
  // object written and then forgotten.
  Snapshot snapshot() {
    Snapshot s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder())) {
      if (e.is_regular_file()) s.first[e.path().string()] = tt::file_bytes(e.path());
    }
    // The overlay is held in a local while its files are walked, so the map can't go away during
    // the loop.
    const auto overlay = app.overlay_file_source();
    for (const auto& [id, bytes] : overlay->files) s.second[id] = bytes ? *bytes : Bytes{};
    return s;
  }
  // The added doors aren't stored as a list: they are worked out from the disc's pack and the
  // project's. Their order is the one the indices of door_remove and DoorRemovals count in. A pack
  // the project doesn't hold gives the disc's bytes twice, hence an empty list.
  std::vector<DoorEdit> doors_of(std::uint32_t pack) {
    const std::string id = "npc/" + std::to_string(pack);
    auto retail = core::fs::read_disc_file(*disc, id);
    auto current = app.read_file_overlay_first(*disc, id);
    EXPECT_TRUE(retail && current);
    auto added = core::edit::door::diff_door_edits(*retail, *current);
    EXPECT_TRUE(added.has_value()) << added.error().message;
    return added.value_or(std::vector<DoorEdit>{});
  }
  // The lock is taken before the first read, as stage_door_changes requires, and given back on
  // return, so a caller can go on to commands such as door_remove that take it themselves.
  core::CommandResult<DoorEditReply> stage_changes(const DoorAdditions& add, const DoorRemovals& remove) {
    const state::EditLock edit = app.lock_edits();
    return stage_door_changes(app, edit, *disc, add, remove);
  }
  // Writes the bytes as they come, without the checks of the door edits. That is how a test gets a
  // pack or an executable into the project that the edits refuse to work with.
  void stage_file(const std::string& id, Bytes bytes) {
    const state::EditLock edit = app.lock_edits();
    std::vector<project::FileBytes> files;
    files.push_back({id, std::move(bytes)});
    ASSERT_TRUE(project::stage_project_files(app, edit, std::move(files), "editor").has_value());
  }
  // Whether the project's npc/{pack} takes retail actor `slot` out.
  bool removes_retail_actor(std::uint32_t pack, std::uint32_t slot) {
    // Decided from the difference between the disc's pack and the project's, like doors_of, so it
    // tells what the pack's bytes now say and not what a command replied.
    const std::string id = "npc/" + std::to_string(pack);
    auto retail = core::fs::read_disc_file(*disc, id);
    auto current = app.read_file_overlay_first(*disc, id);
    EXPECT_TRUE(retail && current);
    if (!retail || !current) return false;
    auto layers = core::edit::text::diff_pack_edits(*retail, *current);
    EXPECT_TRUE(layers.has_value()) << layers.error().message;
    return layers && layers->removed_actors.contains(slot);
  }
  // Returns 0 on failure, which can't be mistaken for a new area: their numbers start at 1328.
  std::uint32_t new_area() {
    auto made = edits_new_area_run(app, std::nullopt);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return made ? made->chunk : 0;
  }

  // A deque leaves its elements where they are when it grows. Members go in reverse order of
  // declaration, so the app state is destroyed before the folders its project lives in.
  std::deque<tt::TempDir> dirs;
  tt::BuiltDisc built;
  state::DiscHandle disc;
  state::AppState app;
};

// Code and sentence, for messages that name both.
std::string door_said(const CommandError& e) { return e.code + ": " + e.message; }
// A success becomes the word "success", so a command that should have been refused fails the
// comparison with readable text instead of an error() call on a value.
template <class T>
std::string door_said(const core::CommandResult<T>& r) {
  return r ? std::string("success") : door_said(r.error());
}

// Compared with its sentence, not just its code, because the pages and the agents are shown the
// sentence.
const CommandError kDoorsNoProject{"NO_PROJECT", "Open or create a project to save edits."};

// Diagonals move 96 / √2 = 67.88 on both axes, rounded to 68, and facing 3 gives (68, -68). The
// result may leave the chunk (1960 + 96 = 2056), since whether it is inside is checked by the link
// and not here, but it stops at the largest 16-bit value: 32767 + 96 stays 32767. An arrival that
// was given is returned unchanged, whatever the facing.
TEST(DoorArrival, NinetySixUnitsAlongTheFacing) {
  const struct {
    DoorPlace place;
    WalkPoint want;
  } cases[] = {
      {{2, 100, 1900, 0, {}}, {100, 1996}}, {{2, 0, 0, 1, {}}, {68, 68}},   {{2, 100, 1960, 0, {}}, {100, 2056}},
      {{2, 0, 0, 2, {}}, {96, 0}},          {{2, 0, 0, 4, {}}, {0, -96}},   {{2, 0, 0, 6, {}}, {-96, 0}},
      {{2, 0, 0, 3, {}}, {68, -68}},        {{2, 32767, 0, 2, {}}, {32767, 0}},
      {{2, 5, 5, 0, WalkPoint{-7, 9}}, {-7, 9}},
  };
  for (const auto& c : cases) {
    const WalkPoint got = door_arrival(c.place);
    EXPECT_EQ(got, c.want) << c.place.x << ", " << c.place.z << " facing " << c.place.facing;
  }
}

TEST_F(DoorEdits, NoDiscIsAnsweredBeforeNoProject) {
  const DoorEnd a{2, -500, -500, 0}, b{3, 500, 500, 4};
  // The digest has the right length and alphabet, so a refusal here can't be about the states
  // themselves.
  const DoorLinkStates states{{{7, std::nullopt, std::string(64, 'a')}}, std::nullopt};
  EXPECT_EQ(door_said(door_link(app, a, b, {})), door_said(kDoorsNoProject));
  EXPECT_EQ(door_said(door_unlink(app, states, false)), door_said(kDoorsNoProject));
  EXPECT_EQ(door_said(door_retarget(app, 7, {}, {})), door_said(kDoorsNoProject));
  EXPECT_EQ(door_said(door_remove(app, 7, 0, false)), door_said(kDoorsNoProject));
  EXPECT_EQ(door_said(edits_new_area_run(app, std::nullopt)), door_said(kDoorsNoProject));
  // With the disc gone both things are missing, and the answer changes from NO_PROJECT to NO_DISC:
  // this half proves the order, the first half that the project is checked at all.
  app.take_disc();
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(door_said(door_link(app, a, b, {})), door_said(no_disc));
  EXPECT_EQ(door_said(door_unlink(app, states, true)), door_said(no_disc));
  EXPECT_EQ(door_said(door_retarget(app, 7, {}, {})), door_said(no_disc));
  EXPECT_EQ(door_said(door_remove(app, 7, 0, false)), door_said(no_disc));
  EXPECT_EQ(door_said(edits_new_area_run(app, 39)), door_said(no_disc));
}

// The commands' arguments as the pages send them: each key read as its type
// (an invalid one names the key and runs nothing), then the body, which
// answers NO_DISC before NO_PROJECT.
TEST_F(DoorEdits, TheCommandsReadTheirArgumentsByKey) {
  using dispatch::testing::Answer;
  // This app has an AppState of its own, separate from the fixture's, and starts without a disc.
  // The fixture's disc is handed to it further down.
  auto shell_app = make_app({});
  const shell::CommandHandler handler = make_command_handler(shell_app);
  const auto call = [&](const char* command, const char* args) {
    return testing::call_command(handler, command, args);
  };
  const auto as_error = [](const CommandError& e) { return core::json::to_text(e); };
  // One end is an object and the other an array of its fields in order: a record is read from
  // either form.
  const char* link = R"({"from":{"chunk":2,"x":-500,"z":-500,"facing":0},"to":[3,500,500,4],"flags":null})";
  // These arguments must read well, so that the answer comes from the body. Pack 70000 is accepted
  // for a removal, where the pack is a 32-bit number, while a retarget takes 16 bits and refuses
  // 65536 below. A flag given twice is no error, and edits_new_area takes a null "from" and a
  // missing one alike.
  const struct {
    const char* command;
    const char* args;
  } bodies[] = {
      {"edits_door_link", link},
      {"edits_door_unlink", R"({"link":{"packs":[{"pack":7,"before":null,"after":null}]},"relink":false})"},
      {"edits_door_retarget", R"({"pack":7,"writes":[{"at":4,"dest":null}],"flags":[5,5]})"},
      {"edits_door_remove", R"({"pack":70000,"index":0,"partner":false})"},
      {"edits_new_area", R"({"from":null})"},
      {"edits_new_area", "{}"},
  };
  for (const auto& b : bodies) {
    const Answer a = call(b.command, b.args);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << b.command;
    EXPECT_EQ(a.text, as_error(kNoDisc)) << b.command;
  }
  // The same calls now get past the disc check and stop at the project, which shows that the first
  // round did reach the bodies.
  shell_app->states.find<state::AppState>()->set_disc(disc);
  for (const auto& b : bodies) EXPECT_EQ(call(b.command, b.args).text, as_error(kDoorsNoProject)) << b.command;

  // A disc is open and no project is, so a body that ran would answer NO_PROJECT. Getting
  // BAD_ARGUMENTS instead shows that nothing ran. The rows cover a number out of range, a bad
  // element in a list, a missing key, a fraction, a record short of a field and a string in place
  // of a number.
  const struct {
    const char* command;
    const char* args;
    const char* key;
  } invalid[] = {
      {"edits_door_retarget", R"({"pack":65536,"writes":[]})", "pack"},
      {"edits_door_retarget", R"({"pack":7,"writes":[],"flags":[5,-1]})", "flags"},
      {"edits_door_remove", R"({"pack":7,"index":0})", "partner"},
      {"edits_door_remove", R"({"pack":7,"index":1.5,"partner":true})", "index"},
      {"edits_door_link", R"({"from":{"chunk":2,"x":0,"z":0},"to":[3,0,0,0]})", "from"},
      {"edits_door_unlink", R"({"link":{"packs":[]}})", "relink"},
      {"edits_door_unlink", R"({"link":{"packs":[{"pack":-1}]},"relink":true})", "link"},
      {"edits_new_area", R"({"from":"39"})", "from"},
  };
  for (const auto& c : invalid) {
    const Answer a = call(c.command, c.args);
    // A value that doesn't read, or a name left out: BAD_ARGUMENTS naming it.
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << c.args;
    EXPECT_NE(a.text.find("BAD_ARGUMENTS"), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(c.key), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(c.command), std::string::npos) << a.text;
  }
}

TEST_F(DoorEdits, RefusedLinksStageNothing) {
  open_project();
  // Chunks 1 and 2 are npc/7's and 3 npc/8's: the three nearest chunk 4 that a pack serves.
  const auto packless = [](int chunk) {
    // The tail of the sentence depends on the disc: it offers the nearest chunks that do have a
    // pack, and here those are the three in the table.
    return "Chunk " + std::to_string(chunk) +
           " has no NPC pack of its own (the game keeps the pack of the chunk the Knight came from), so a door there "
           "would be missing on some visits; put it on a chunk that has a pack, such as chunk 1, 2 or 3.";
  };
  // The World editor's roster of the chunk says so before any click, in the command's words.
  auto roster = build_chunk_roster(app, 4, {}, std::nullopt);
  ASSERT_TRUE(roster) << roster.error().message;
  // Both sides must give the same text, so a change to the sentence in one place and not the other
  // fails here.
  EXPECT_EQ(roster->door_refusal, packless(4));
  const std::uint64_t rev = manifest_rev();
  // The cases trace the floor plan. 1327 lies in the gap between the game's chunks and the new
  // areas. 1960 + 96 = 2056 is past the last unit, 2047. Facing 4 points to -z, so z 1200 lands at
  // 1104, row 98 of the block without ground. Facing 2 takes x -40 to 56, from column 62 across
  // the groundless column 64 to column 65.
  const struct {
    DoorEnd from, to;
    CommandError error;
  } cases[] = {
      {{524, 0, 0, 0}, {2, 0, 0, 0}, {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {{2, -500, -500, 0}, {1327, 0, 0, 0}, {"CHUNK_RANGE", "chunk/1327 is out of range (0–523, new areas 1328–2499)"}},
      {{1330, 0, 0, 0},
       {1329, 0, 0, 0},
       {"DOOR_NO_PACK", "Neither chunk 1330 nor chunk 1329 has an NPC pack yet. Link one of them to a chunk of the "
                        "game first."}},
      {{1330, 0, 0, 0},
       {1330, 500, 500, 4},
       {"DOOR_NO_PACK", "Chunk 1330 has no NPC pack yet. Link it to a chunk of the game first."}},
      // Chunk 4 is a chunk of the game that no pack serves, at either end.
      {{4, -500, -500, 0}, {4, 500, 500, 4}, {"DOOR_NO_PACK", packless(4)}},
      {{4, -500, -500, 0}, {2, 500, 500, 4}, {"DOOR_NO_PACK", packless(4)}},
      {{2, -500, -500, 0}, {4, 500, 500, 4}, {"DOOR_NO_PACK", packless(4)}},
      {{2, -500, -500, 0},
       {3, 100, 1960, 0},
       {"DOOR_ARRIVAL_OUTSIDE",
        "Arriving at chunk 3 lands at (100, 2056), outside the chunk. Turn the arrival facing inwards."}},
      {{2, 992, 1200, 4},
       {3, 500, 500, 4},
       {"DOOR_ARRIVAL_BLOCKED",
        "Arriving at chunk 2: (992, 1104), cell 95, 98, has no ground (height 0). Move the door or turn the arrival "
        "facing."}},
      {{2, -500, -500, 0},
       {3, -40, 300, 2},
       {"DOOR_BOX_CUT_OFF",
        "On chunk 3, walls cut the arrival at (56, 300) off from the door box at (-40, 300): the Knight couldn't "
        "walk back through it. Move the door or turn the arrival facing."}},
  };
  // The cases share one project on purpose: none may change it, so the revision read before the
  // loop still holds after the last.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error.message);
    EXPECT_EQ(door_said(door_link(app, c.from, c.to, {})), door_said(c.error));
  }
  // A box inside the block without ground: how far the floor is, and where the box could go.
  auto far = door_link(app, {2, 992, 992, 0}, {3, 500, 500, 4}, {});
  // Box and arrival both lie in the block here (992 + 96 = 1088, row 98), and the box is what gets
  // reported: reaching the box is checked before the arrival's ground.
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(far.error().code, "DOOR_BOX_UNREACHABLE");
  // The sentence's beginning and end are compared and its middle is left out, so the exact
  // distance and the suggested spot aren't fixed by this test.
  EXPECT_TRUE(far.error().message.starts_with("The door on chunk 2: The Knight can't reach a box at (992, 992): "
                                              "walls keep him "))
      << far.error().message;
  EXPECT_TRUE(far.error().message.ends_with(", or nearer the floor.")) << far.error().message;
  // Covers the whole test: after a dozen refusals of different kinds the manifest was never
  // written and holds no file.
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_TRUE(project::list_manifest(app).empty());
}

TEST_F(DoorEdits, ALinkWritesBothPacksInOneWriteAndRemovingWithThePartnerGivesThemBack) {
  open_project();
  const std::uint64_t rev = manifest_rev();
  // The repeated flag is harmless, since the flags are gathered into a set.
  auto linked = door_link(app, {2, -500, -500, 0}, {3, 500, 500, 4}, std::vector<std::uint16_t>{5, 5});
  ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
  EXPECT_EQ(linked->link.packs, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_TRUE(linked->link.areas_named.empty()) << "the retail executable has no area pack table";
  ASSERT_TRUE(linked->link.project.has_value());
  EXPECT_EQ(linked->link.project->changed_files, 2u);
  EXPECT_EQ(manifest_rev(), rev + 1) << "one manifest write";
  // The reply's shape matters to the pages that read it: the link's own fields lie at the top
  // level because they are flattened, and the states to take it back sit beside them under "undo".
  // A null "before" means the disc's bytes were served.
  const std::string text = core::json::to_text(*linked);
  EXPECT_TRUE(text.starts_with(R"({"project":{)")) << text;
  EXPECT_NE(text.find(R"(,"packs":[7,8],"areasNamed":[],"undo":{"packs":[{"pack":7,"before":null,"after":")"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(R"("}],"exe":null}})")) << text;

  // Each door stands at its own box and leads to the other place's arrival.
  const std::vector<DoorEdit> in7 = doors_of(7), in8 = doors_of(8);
  ASSERT_EQ(in7.size(), 1u);
  ASSERT_EQ(in8.size(), 1u);
  // The door standing at one end carries the arrival of the other: the far box is (500, 500) with
  // facing 4, so the Knight lands at z 500 - 96 = 404, facing 4, with pack 8 loaded.
  const auto& there = in7[0].record;
  EXPECT_EQ(in7[0].chunk, 2);
  EXPECT_EQ((std::tuple{there.x, there.z, there.to, there.tx, there.tz, there.facing, there.pack, there.flags}),
            (std::tuple<std::int16_t, std::int16_t, std::uint16_t, std::int16_t, std::int16_t, std::uint16_t,
                        std::uint8_t, std::uint16_t>{-500, -500, 3, 500, 404, 4, 8, 0x8000}));
  // The way back: box (-500, -500) with facing 0 gives arrival z -500 + 96 = -404 and pack 7. The
  // two records mirror each other, so swapped ends would show here.
  const auto& back = in8[0].record;
  EXPECT_EQ(in8[0].chunk, 3);
  EXPECT_EQ((std::tuple{back.x, back.z, back.to, back.tx, back.tz, back.facing, back.pack, back.flags}),
            (std::tuple<std::int16_t, std::int16_t, std::uint16_t, std::int16_t, std::int16_t, std::uint16_t,
                        std::uint8_t, std::uint16_t>{500, 500, 2, -500, -404, 0, 7, 0x8000}));

  // The partner is found by where it arrives: (-500, -404) is 96 units from the box being removed,
  // inside the limit of 128. Its index in npc/8 needn't be given.
  auto removed = door_remove(app, 7, 0, true);
  ASSERT_TRUE(removed.has_value()) << removed.error().code << ": " << removed.error().message;
  EXPECT_EQ(removed->packs, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_TRUE(removed->areas_named.empty());
  // A pack whose bytes are the disc's again is dropped from the manifest, not kept as a staged
  // copy. Tests below use an empty list as proof that everything was undone.
  EXPECT_TRUE(project::list_manifest(app).empty()) << "both packs are the disc's again";
  EXPECT_EQ(manifest_rev(), rev + 2);
}

// A link taken back and made again: each time every file it wrote goes
// whole to the bytes on the other side of it, in one write, and only while
// the files are as the last step left them; what else the project held in
// those packs stays.
TEST_F(DoorEdits, AnUnlinkTakesTheLinkBackOnlyWhileItsFilesAreAsItLeftThem) {
  open_project();
  // Gives npc/7 a staged state before the link, while npc/8 has none. The link's states then cover
  // both kinds of "before": a digest, and nothing.
  ASSERT_TRUE(remove_actors(app, 7, {2}, false).has_value());
  const core::SharedBytes seven = app.overlay_lookup("npc/7");
  ASSERT_TRUE(seven);
  auto linked = door_link(app, {2, -500, -500, 0}, {3, 500, 500, 4}, {});
  ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
  const DoorLinkStates states = linked->undo;
  ASSERT_EQ(states.packs.size(), 2u);
  // The expected value borrows its "after" from the state itself, so this line checks only the
  // pack and the "before"; the loop below checks "after" against the overlay.
  EXPECT_EQ(states.packs[0], (LinkedPack{7, core::digest::sha256_hex(*seven), states.packs[0].after}));
  EXPECT_EQ(states.packs[1].before, std::nullopt) << "npc/8 was the disc's";
  for (const LinkedPack& p : states.packs) {
    EXPECT_EQ(p.after, core::digest::sha256_hex(*app.overlay_lookup("npc/" + std::to_string(p.pack))));
  }
  EXPECT_EQ(states.exe, std::nullopt) << "the retail executable has no area pack table";

  // Taking a link back is a new write, not a return to an old manifest: the revision goes up here
  // as well.
  const std::uint64_t rev = manifest_rev();
  auto back = door_unlink(app, states, false);
  ASSERT_TRUE(back.has_value()) << back.error().code << ": " << back.error().message;
  EXPECT_EQ(back->packs, (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(manifest_rev(), rev + 1) << "one manifest write";
  EXPECT_EQ(*app.overlay_lookup("npc/7"), *seven) << "the removal made before the link stays";
  // A file whose "before" is empty leaves the overlay altogether, and the disc's bytes are served
  // again.
  EXPECT_EQ(app.overlay_lookup("npc/8"), nullptr);
  EXPECT_TRUE(doors_of(7).empty() && doors_of(8).empty());

  // The sentence turns around with the direction: an undo speaks of doors linked, a redo of doors
  // taken out.
  const auto changed = [](const char* id, bool relink) {
    return CommandError{"DOOR_LINK_CHANGED", std::string(id) + " has changed since the doors were " +
                                                 (relink ? "taken out" : "linked") + ", so they can't be " +
                                                 (relink ? "linked again" : "taken out") + " without losing that change."};
  };
  // A second step back finds the files where the first left them.
  EXPECT_EQ(door_said(door_unlink(app, states, false)), door_said(changed("npc/7", false)));
  // A redo needs the files in their "before" state, where the first step left them. The refused
  // second undo in between must not have moved them.
  auto again = door_unlink(app, states, true);
  ASSERT_TRUE(again.has_value()) << again.error().code << ": " << again.error().message;
  EXPECT_EQ(doors_of(7).size(), 1u);
  EXPECT_EQ(doors_of(8).size(), 1u);
  // The actor removed before the link is in both states of npc/7, so it stays out through the undo
  // and the redo.
  EXPECT_TRUE(removes_retail_actor(7, 2));
  ASSERT_TRUE(door_unlink(app, states, false).has_value());

  // Another edit of a pack since a step: nothing is touched.
  ASSERT_TRUE(remove_actors(app, 7, {2}, true).has_value());
  // Putting actor 2 back changed npc/7 after the last undo, so its digest is no longer the link's
  // "before" and the redo has to refuse.
  Snapshot held = snapshot();
  EXPECT_EQ(door_said(door_unlink(app, states, true)), door_said(changed("npc/7", true)));
  EXPECT_EQ(snapshot(), held);
  auto second = door_link(app, {2, -400, -500, 0}, {3, 500, 500, 4}, {});
  ASSERT_TRUE(second.has_value()) << second.error().code << ": " << second.error().message;
  // The change is in the second pack this time. The first still matches, so the refusal, together
  // with the unchanged snapshot, shows that every file is checked before one is written.
  ASSERT_TRUE(remove_actors(app, 8, {2}, false).has_value());
  held = snapshot();
  EXPECT_EQ(door_said(door_unlink(app, second->undo, false)), door_said(changed("npc/8", false)));
  EXPECT_EQ(snapshot(), held);
  const std::uint64_t now = manifest_rev();

  // States that name nothing, a pack twice or no digest stage nothing.
  const std::string digest(64, 'a');
  // In turn: no pack at all; one pack twice; text that is a path and no digest; a digest in
  // capitals, which isn't accepted; and a good pack beside an executable state that is no digest.
  const DoorLinkStates unknown[] = {
      {},
      {{{7, std::nullopt, digest}, {7, std::nullopt, digest}}, std::nullopt},
      {{{7, std::nullopt, "../objects"}}, std::nullopt},
      {{{7, digest, std::string(64, 'A')}}, std::nullopt},
      {{{7, std::nullopt, digest}}, PackStates{std::nullopt, "exe"}},
  };
  const CommandError unknown_error{"DOOR_LINK_UNKNOWN", "That door link names files or bytes this project doesn't "
                                                        "hold, so it can't be taken back or made again."};
  // Both directions are tried, since an undo starts from "after" and a redo from "before", and a
  // bad value may sit on either side.
  for (const DoorLinkStates& u : unknown) {
    EXPECT_EQ(door_said(door_unlink(app, u, false)), door_said(unknown_error));
    EXPECT_EQ(door_said(door_unlink(app, u, true)), door_said(unknown_error));
  }
  // A link naming a pack the disc doesn't have says so.
  const DoorLinkStates no_pack{{{7, std::nullopt, std::nullopt}, {99999, std::nullopt, digest}}, std::nullopt};
  // The entry for npc/7 is empty on both sides and matches the disc's bytes being served, so the
  // answer is about npc/99999, which the disc doesn't have.
  EXPECT_EQ(door_said(door_unlink(app, no_pack, false)),
            door_said(CommandError{"TABLE_UNKNOWN_ENTRY", "This disc has no npc/99999, so that step can't be taken."}));
  EXPECT_EQ(manifest_rev(), now);

  // A state gone from the store is named as that file's, and nothing moves.
  ASSERT_TRUE(remove_actors(app, 8, {2}, true).has_value());
  auto third = door_link(app, {2, -300, -500, 0}, {3, 500, 500, 4}, {});
  ASSERT_TRUE(third.has_value()) << third.error().code << ": " << third.error().message;
  ASSERT_EQ(third->undo.packs.size(), 2u);
  // After this undo the link's own bytes are no longer in use by the overlay; the redo has to
  // fetch them from the object store by digest.
  ASSERT_TRUE(door_unlink(app, third->undo, false).has_value());
  const std::string gone = *third->undo.packs[1].after;
  const auto objects = (*app.project().lock())->objects_dir();
  // Deletes the stored bytes of the second pack's "after". The redo finds its first pack whole and
  // its second missing, and must stage neither.
  ASSERT_TRUE(std::filesystem::remove(*core::project::blob_path(objects, gone)));
  held = snapshot();
  EXPECT_EQ(door_said(door_unlink(app, third->undo, true)),
            door_said(core::to_command_error(core::CoreError::object_missing(
                "that saved state of npc/" + std::to_string(third->undo.packs[1].pack), gone))));
  EXPECT_EQ(snapshot(), held);
}

// A link taken back while another thread removes an actor of one of its
// packs: the removal is always kept, and the step either lands (the removal
// then read what it left) or finds the pack changed and stages nothing.
TEST_F(DoorEdits, AnUnlinkBesideAnotherEditOfItsPackLosesNeither) {
  open_project();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The same door can be linked every round because the end of each round puts the project back
    // to holding nothing.
    auto linked = door_link(app, {2, -500, -500, 0}, {3, 500, 500, 4}, {});
    ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
    // Both results start as errors, so a command that never stored its answer can't pass for a
    // success.
    core::CommandResult<DoorEditReply> back = std::unexpected(CommandError{});
    core::CommandResult<ActorsRemoved> removed = std::unexpected(CommandError{});
    tt::run_at_once([&] { back = door_unlink(app, linked->undo, false); },
                    [&] { removed = remove_actors(app, 7, {2}, false); });
    ASSERT_TRUE(removed.has_value()) << removed.error().code << ": " << removed.error().message;
    EXPECT_TRUE(removes_retail_actor(7, 2)) << "the removal is kept";
    // Either order is right. If the undo got the lock first, the removal worked on the pack
    // without doors; if the removal did, npc/7 no longer has the link's digest.
    if (back) {
      EXPECT_TRUE(doors_of(7).empty() && doors_of(8).empty()) << "the link taken back";
    } else {
      EXPECT_EQ(back.error().code, "DOOR_LINK_CHANGED");
      EXPECT_EQ(doors_of(7).size(), 1u) << "the link stays: the step found npc/7 changed";
      // Clears the door and its partner by hand, so that both outcomes meet at the same state for
      // the lines after the branch.
      ASSERT_TRUE(door_remove(app, 7, 0, true).has_value());
    }
    // Restoring the actor leaves no difference from the disc, which the empty manifest confirms.
    // It would not be empty if a round had left a door behind.
    ASSERT_TRUE(remove_actors(app, 7, {2}, true).has_value());
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
}

TEST_F(DoorEdits, ANewAreaBorrowsThePackOfTheChunkItIsLinkedTo) {
  open_project();
  const std::uint32_t area = new_area();
  ASSERT_EQ(area, 1328u);
  // Chunk 1328 has no pack and chunk 2 has npc/7, so the doors of both ends go into npc/7 and it
  // is the one pack written.
  auto linked = door_link(app, {area, 0, 0, 0}, {2, -500, -500, 4}, {});
  ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
  EXPECT_EQ(linked->link.packs, (std::vector<std::uint32_t>{7}));
  const std::vector<DoorEdit> doors = doors_of(7);
  ASSERT_EQ(doors.size(), 2u);
  const auto stands_in = [&](std::int16_t chunk) {
    return std::ranges::find(doors, chunk, &DoorEdit::chunk) != doors.end();
  };
  EXPECT_TRUE(stands_in(1328) && stands_in(2));
  // The door into the new area must name pack 7 too: its own door stands in that pack and would be
  // missing if another one were loaded.
  for (const DoorEdit& d : doors) EXPECT_EQ(d.record.pack, 7) << "both places load pack 7";
  // Now the new area has a pack: a second link from it needs no borrowing.
  auto second = door_link(app, {area, 300, 300, 0}, {3, 500, 500, 4}, {});
  ASSERT_TRUE(second.has_value()) << second.error().code << ": " << second.error().message;
  // The area's end still goes to npc/7, now the pack of the area through the door that leads
  // there, and the end on chunk 3 goes to npc/8.
  EXPECT_EQ(second->link.packs, (std::vector<std::uint32_t>{7, 8}));
}

TEST_F(DoorEdits, RemovalsTakeTheLargestIndexFirst) {
  open_project();
  const std::vector<DoorEdit> three = {added_door(2, 10, 10, 3, 0, 0), added_door(2, 20, 20, 3, 0, 0),
                                       added_door(2, 30, 30, 3, 0, 0)};
  ASSERT_TRUE(stage_changes({{7, three}}, {}).has_value());
  ASSERT_EQ(doors_of(7).size(), 3u);
  const std::uint64_t rev = manifest_rev();
  // Three doors have the indices 0 to 2, so 3 is the first that doesn't exist. The command and the
  // function under it answer with the same sentence.
  const CommandError unknown{"DOOR_UNKNOWN", "npc/7 has no added record 3."};
  EXPECT_EQ(door_said(stage_changes({}, {{7, {3}}})), door_said(unknown));
  EXPECT_EQ(door_said(door_remove(app, 7, 3, false)), door_said(unknown));
  EXPECT_EQ(manifest_rev(), rev);

  // Index 2 is given twice and must count once. Taking 2 out before 0 leaves the middle door; had
  // 0 gone first, the door at 2 would have moved to 1 and index 2 would name nothing.
  auto removed = stage_changes({}, {{7, {2, 0, 2}}});
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(removed->packs, (std::vector<std::uint32_t>{7}));
  const std::vector<DoorEdit> left = doors_of(7);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(core::edit::door::same_door_edit(left[0], three[1]));
}

TEST_F(DoorEdits, ThePartnerArrivesWithin128UnitsOfTheDoor) {
  // The limit holds for each axis by itself: (128, -128) is some 181 units away in a straight line
  // and still counts, while 129 on one axis alone does not.
  const struct {
    std::int16_t tx, tz;
    std::vector<std::uint32_t> packs;
  } cases[] = {
      {128, -128, {7, 8}},
      {-128, 128, {7, 8}},
      {129, 0, {7}},
      {0, -129, {7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + ", " + std::to_string(c.tz));
    open_project();
    // The door in chunk 2 at (0, 0) leads to chunk 3; the one in chunk 3 back.
    ASSERT_TRUE(
        stage_changes({{7, {added_door(2, 0, 0, 3, 500, 500)}}, {8, {added_door(3, 500, 500, 2, c.tx, c.tz)}}}, {})
            .has_value());
    auto removed = door_remove(app, 7, 0, true);
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    // A partner that isn't found is no error. The asked-for door is removed alone and the reply
    // names just its pack.
    EXPECT_EQ(removed->packs, c.packs);
    EXPECT_EQ(doors_of(8).size(), c.packs.size() == 2 ? 0u : 1u);
  }
}

TEST_F(DoorEdits, RetargetsAreCheckedWrittenAndPutBack) {
  open_project();
  // door_test_pack(2) gives the same bytes as npc/7 on the disc, so the place found here is valid
  // for the command.
  const auto header = core::npc::parse_npc_pack_header(door_test_pack(2));
  ASSERT_TRUE(header.has_value());
  const auto tables = core::trigger::pack_trigger_tables(*header, door_test_pack(2));
  ASSERT_FALSE(tables.empty());
  // A retail door is named by the place of its record in the pack, not by an index as added doors
  // are. This is the only record in table 1.
  const std::uint32_t at = tables[0].lists[0].records[0].at;
  // What the reply must keep giving as the retail destination, however often the door has been
  // sent elsewhere.
  const core::edit::DoorDest retail{2, 0, 0, 0, 5};
  using core::edit::DoorTarget;
  const std::uint64_t rev = manifest_rev();

  // The pack in the reply is chosen by the command, as DoorTarget has no field for it. The first
  // row keeps the arrival (0, 0), in the column without ground, and changes the facing from 0 to
  // 3: the ground isn't held against an arrival the disc itself uses.
  const struct {
    DoorTarget to;
    core::edit::DoorDest dest;
  } written[] = {
      {{2, 0, 0, 3}, {2, 0, 0, 3, 7}},          // the retail arrival, though it has no ground
      {{3, 100, 100, 2}, {3, 100, 100, 2, 8}},  // chunk 3 loads pack 8
      {{1, 100, 100, 2}, {1, 100, 100, 2, 5}},  // the door's own chunk keeps the retail pack
      {{4, 100, 100, 2}, {4, 100, 100, 2, 7}},  // a chunk no pack serves: the edited pack
  };
  // The writes follow one another in one project. There is still one row each time, since a new
  // destination replaces the last one, and its retail side comes from the disc.
  for (const auto& w : written) {
    SCOPED_TRACE(w.to.to);
    auto got = door_retarget(app, 7, {{at, w.to}}, {});
    ASSERT_TRUE(got.has_value()) << got.error().code << ": " << got.error().message;
    ASSERT_EQ(got->retargeted.size(), 1u);
    EXPECT_EQ(got->retargeted[0], (core::edit::DoorRetargetRow{at, w.dest, retail}));
  }

  // The bounds are tested one unit past the edge on either side, 2048 and -2049. (1000, 1000)
  // falls in cell 95, 95 of the groundless block: (1000 + 2048) / 32 = 95.25.
  const struct {
    std::uint32_t at;
    DoorTarget to;
    CommandError error;
  } refused[] = {
      {at, {524, 0, 0, 0}, {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {0xA4, {3, 100, 100, 0}, {"DOOR_NOT_A_DOOR", "npc/7 has no retail door at D+0x00A4."}},
      {at, {3, 2048, 0, 0}, {"DOOR_ARRIVAL_OUTSIDE", "(2048, 0) is outside chunk 3."}},
      {at, {3, 0, -2049, 0}, {"DOOR_ARRIVAL_OUTSIDE", "(0, -2049) is outside chunk 3."}},
      {at,
       {3, 1000, 1000, 0},
       {"DOOR_ARRIVAL_BLOCKED",
        "Arriving at chunk 3: (1000, 1000), cell 95, 95, has no ground (height 0). Pick another spot."}},
      {at, {3, 100, 100, 9}, {"DOOR_FACING", "Facing 9 isn't one of the 8 directions (0–7)."}},
  };
  const std::uint64_t written_rev = manifest_rev();
  // Holding the shared bytes lets the check after the loop compare pointers: the overlay must
  // serve the very same buffer, not merely equal bytes.
  const core::SharedBytes before = app.overlay_lookup("npc/7");
  for (const auto& r : refused) {
    SCOPED_TRACE(r.error.message);
    EXPECT_EQ(door_said(door_retarget(app, 7, {{r.at, r.to}}, {})), door_said(r.error));
  }
  EXPECT_EQ(manifest_rev(), written_rev);
  EXPECT_EQ(app.overlay_lookup("npc/7"), before);

  // Inside at 2047; a null destination puts the retail door back.
  ASSERT_TRUE(door_retarget(app, 7, {{at, DoorTarget{3, 2047, 100, 0}}}, {}).has_value());
  auto back = door_retarget(app, 7, {{at, std::nullopt}}, {});
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // The reply lists the retargets that still stand in the pack, not those just written, so it is
  // empty once the only one is put back.
  EXPECT_TRUE(back->retargeted.empty());
  EXPECT_TRUE(project::list_manifest(app).empty());
  EXPECT_GT(manifest_rev(), rev);
}

TEST_F(DoorEdits, AFailingLinkLeavesTheProjectAsItWas) {
  // A project pack 8 whose trigger table 2 lost its only group.
  const auto broken_pack = [] {
    // Mostly the pack of door_test_pack(3), so that table 2 is what the link stumbles over. It
    // parses as a pack; the refusal comes when a door is to be added.
    tt::PackSpec spec;
    spec.models = {Bytes(64, 0x11)};
    spec.table1 = {{1, {{0, {tt::door_words(0, 0, 0, 3, 0, 0, 0, 5)}}}}};
    spec.table2_raw = tt::trigger_table_bytes({});
    spec.table2_place = tt::Table2Place::AfterDSection;
    spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
    spec.programs = {Bytes{0x00}};
    for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
    spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
    return tt::build_npc_pack(spec).bytes;
  };
  Bytes bad_exe = built.exe;
  // Turning over every bit of the first byte is enough to break the header. The rest of the file
  // stays as it was.
  bad_exe[0] ^= 0xFF;  // no longer an executable's header

  // "prepare" brings the fault about and "finish" takes it away again, for faults that reach
  // beyond the project's own files.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> finish;
    std::string code;
  };
  // Outside the case list because two lambdas share it: one sets the limit, the other ends it.
  std::optional<tt::FileSizeLimit> full;
  const Case cases[] = {
      {"the second pack's tables are not the editor's", [&] { stage_file("npc/8", broken_pack()); }, [] {},
       "DOOR_TABLE_CHANGED"},
      {"the executable's area pack table can't be read", [&] { stage_file("exe", bad_exe); }, [] {}, "EXE_BAD_HEADER"},
      {"the project folder refuses writes",
       [&] {
         // Permission bits don't stop root from writing, so a run as root, as in many containers,
         // limits the size of files instead. Both ways make the staging itself fail, after the
         // packs have been built.
         if (::geteuid() == 0) {
           full.emplace(64);
         } else {
           std::filesystem::permissions(folder() / "edits", std::filesystem::perms::owner_write,
                                        std::filesystem::perm_options::remove);
         }
       },
       [&] {
         full.reset();
         // Gives the folder its write bit back, without which the temporary folder couldn't be
         // cleared. For root the bit was never taken, and adding it changes nothing.
         std::filesystem::permissions(folder() / "edits", std::filesystem::perms::owner_write,
                                      std::filesystem::perm_options::add);
       },
       "IO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_project();
    c.prepare();
    // Taken after prepare, which may stage a file itself: the link must leave the project as
    // prepare left it, broken file included.
    const Snapshot before = snapshot();
    auto linked = door_link(app, {2, -500, -500, 0}, {3, 500, 500, 4}, {});
    // Chunks 2 and 3 have packs of their own and need no entry in the area pack table, yet the
    // second case shows that an unreadable executable refuses this link too. finish runs before
    // the first ASSERT, so a failing test can't leave the fault in place for the next one.
    c.finish();
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().code, c.code) << linked.error().message;
    EXPECT_TRUE(snapshot() == before) << "manifest, objects, catalogue and overlay unchanged";
  }
}

// A base's executable: the door disc with an area pack table of `capacity`
// entries (the first `named` of them naming chunks 1400, 1401, … with pack
// 40), registered under its own digest. Chunk 0 has floor too.
struct AreaTableDisc {
  // The layout travels with the disc because a test that reads a staged executable has to supply
  // it by hand.
  tt::BuiltDisc built;
  std::shared_ptr<const core::layout::Layout> layout;
};
AreaTableDisc area_table_disc(std::uint32_t capacity, std::uint32_t named) {
  constexpr std::uint32_t kTableAt = 0x801C0000;
  constexpr std::uint32_t kBootAt = 0x801C1000;
  Bytes table(4 * capacity + 4, 0);
  // An entry is four bytes, the chunk and then the pack. The table has room for one entry more
  // than its capacity, and what isn't named stays zero.
  for (std::uint32_t i = 0; i < named; ++i) {
    core::store_u16le(table.data() + 4 * i, static_cast<std::uint16_t>(1400 + i));
    core::store_u16le(table.data() + 4 * i + 2, 40);
  }
  tt::DiscBuilder b;
  b.file("ovr/2", door_test_ovr2()).file("npc/7", door_test_pack(2)).file("npc/8", door_test_pack(3));
  for (std::uint32_t c = 0; c <= 3; ++c) b.chunk(c, door_test_chunk());
  b.exe_bytes_at(kTableAt, table).exe_bytes_at(kBootAt, Bytes(16, 0));
  // Writes the two numbers into the image, so that discs with different tables have different
  // digests. Without them, capacity 4 and capacity 1 with one entry named would differ in nothing
  // but zeros, and the layouts could be registered under the same digest.
  b.exe_bytes_at(kBootAt + 16, Bytes{'a', 'r', 'e', 'a', 's', static_cast<std::uint8_t>(capacity),
                                     static_cast<std::uint8_t>(named)});
  // The image has to be finished before the layout is made, since the layout is looked up by the
  // digest of the whole executable.
  AreaTableDisc out{b.build(), nullptr};
  core::layout::Layout layout;
  layout.exe_sha1 = core::digest::sha1_hex(out.built.exe);
  layout.area_packs = {true, kTableAt, capacity};
  layout.boot = kBootAt;
  // Registered before it is moved into the result below, while it still holds its values.
  core::layout::register_exe_layout(layout);
  out.layout = std::make_shared<const core::layout::Layout>(std::move(layout));
  return out;
}

TEST_F(DoorEdits, ChunksNoPackServesAreEnteredInTheAreaPackTable) {
  // Capacity and named decide whether there is room: 4 with 1 takes another entry, 1 with 1 is
  // full. A full table isn't a refusal, the doors are written and the list of chunks entered stays
  // empty.
  const struct {
    const char* what;
    std::uint32_t capacity, named;
    DoorEnd from, to;
    std::vector<std::uint32_t> named_now;
  } cases[] = {
      {"a new area borrowing chunk 2's pack", 4, 1, {1328, 0, 0, 0}, {2, -500, -500, 4}, {1328}},
      {"a full table still links", 1, 1, {1328, 0, 0, 0}, {2, -500, -500, 4}, {}},
      // The Door tool refuses a chunk of the game no pack serves; a house's doors take the same road.
      {"chunk 0 has no entry", 4, 0, {0, -500, -500, 0}, {2, 500, 500, 4}, {}},
      {"chunks the game's table serves", 4, 0, {2, -500, -500, 0}, {3, 500, 500, 4}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const AreaTableDisc base = area_table_disc(c.capacity, c.named);
    // The fixture's disc is replaced before the project is opened, because a project records which
    // disc it belongs to.
    built = base.built;
    disc = tt::open_built_disc(built);
    app.set_disc(disc);
    open_project();
    if (c.from.chunk >= 1328) ASSERT_EQ(new_area(), c.from.chunk);
    const std::uint64_t rev = manifest_rev();
    // The lambda is called on the spot so that the edit lock is gone before the checks. Sound 0 is
    // a sound that was given, unlike an empty one, so both places get a door.
    auto linked = [&] {
      const state::EditLock edit = app.lock_edits();
      return stage_door_link(app, edit, disc, DoorPlace::from(c.from), DoorPlace::from(c.to), {}, 0, 0, true);
    }();
    ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
    EXPECT_EQ(linked->areas_named, c.named_now);
    EXPECT_EQ(manifest_rev(), rev + 1) << "the packs and the executable in one write";
    const core::SharedBytes exe = app.overlay_lookup("exe");
    // The executable is staged only when an entry was added. In the other cases it must not appear
    // in the project at all.
    EXPECT_EQ(exe != nullptr, !c.named_now.empty());
    if (!exe) continue;
    // Put together by hand: the staged bytes no longer have the digest the layout was registered
    // under, so the layout of the untouched executable is passed along.
    core::release::BootExe staged;
    staged.bytes = *exe;
    staged.layout = base.layout;
    staged.load_address = disc->exe.load_address;
    for (std::uint32_t chunk : c.named_now) EXPECT_EQ(core::edit::boot::area_pack_of(staged, chunk), 7u);
  }
}

// A link that entered a new area in the executable's area pack table takes
// the executable back with its pack, and on again.
TEST_F(DoorEdits, AnUnlinkTakesTheAreaPackTableBackWithThePacks) {
  const AreaTableDisc base = area_table_disc(4, 1);
  built = base.built;
  disc = tt::open_built_disc(built);
  app.set_disc(disc);
  open_project();
  ASSERT_EQ(new_area(), 1328u);
  auto linked = door_link(app, {1328, 0, 0, 0}, {2, -500, -500, 4}, {});
  ASSERT_TRUE(linked.has_value()) << linked.error().code << ": " << linked.error().message;
  EXPECT_EQ(linked->link.areas_named, (std::vector<std::uint32_t>{1328}));
  const core::SharedBytes exe = app.overlay_lookup("exe");
  ASSERT_TRUE(exe);
  // The link's states carry the executable beside the packs, with an empty "before" because the
  // project hadn't staged one.
  EXPECT_EQ(linked->undo.exe, (PackStates{std::nullopt, core::digest::sha256_hex(*exe)}));

  ASSERT_TRUE(door_unlink(app, linked->undo, false).has_value());
  EXPECT_EQ(app.overlay_lookup("exe"), nullptr);
  EXPECT_EQ(app.overlay_lookup("npc/7"), nullptr);
  auto again = door_unlink(app, linked->undo, true);
  ASSERT_TRUE(again.has_value()) << again.error().code << ": " << again.error().message;
  ASSERT_TRUE(app.overlay_lookup("exe"));
  // Compares contents with the bytes saved after the first link: the redo must give the same
  // executable, not merely one that names the area.
  EXPECT_EQ(*app.overlay_lookup("exe"), *exe);
  EXPECT_EQ(doors_of(7).size(), 2u);
}

TEST_F(DoorEdits, ClearingAChunkTakesItsDoorsAndSpotsOutInOneWrite) {
  open_project();
  // A talk record that stands in chunk 3 and must survive. Its copy in chunk 2 has to go, although
  // it is no door.
  DoorEdit talk_in_3 = added_door(3, 40, 40, 0, 0, 0);
  talk_in_3.record.kind = core::trigger::TriggerKind::Talk;
  talk_in_3.record.actor = 2;
  DoorEdit talk_in_2 = talk_in_3;
  talk_in_2.chunk = 2;
  // Pack 7 gets four records, of which three touch chunk 2: the door standing there, the door
  // leading there and the talk record. The door in pack 8 runs from chunk 1 to 3 and is there to
  // be left alone.
  ASSERT_TRUE(stage_changes({{7,
                              {added_door(2, 0, 0, 3, 500, 500), added_door(3, 500, 500, 2, 0, 96), talk_in_3,
                               talk_in_2}},
                             {8, {added_door(1, 10, 10, 3, 500, 500)}}},
                            {})
                  .has_value());
  // An examine spot on chunk 2 and a person on chunk 3 in pack 8.
  {
    const Bytes retail = door_test_pack(3);
    const core::SharedBytes current = app.overlay_lookup("npc/8");
    ASSERT_NE(current, nullptr);
    // Built on the project's current bytes, not on the disc's, so the door just staged in npc/8
    // stays in the pack. The spot stands on chunk 2 although npc/7 serves that chunk: the clearing
    // has to look through every staged pack.
    auto with_spot = core::edit::text::save_added_actors(
        retail, *current,
        {core::npc::AddedActor{.source = 3, .chunk = 2, .x = 100, .h = -100, .z = 100, .spot = true},
         core::npc::AddedActor{.source = 2, .chunk = 3, .x = 100, .h = -100, .z = 100}});
    ASSERT_TRUE(with_spot.has_value()) << with_spot.error().message;
    stage_file("npc/8", with_spot->bytes);
  }
  const std::uint64_t rev = manifest_rev();
  DoorClear cleared;
  {
    const state::EditLock edit = app.lock_edits();
    auto done = clear_chunk_doors_and_spots(app, edit, *disc, 2);
    ASSERT_TRUE(done.has_value()) << done.error().message;
    // Copied out of the block so that the counts can be checked after the lock is released.
    cleared = *done;
  }
  EXPECT_EQ(cleared.doors, 3u) << "the door standing in 2, the door into 2 and the talk record in 2";
  EXPECT_EQ(cleared.spots, 1u);
  EXPECT_EQ(manifest_rev(), rev + 1);
  const std::vector<DoorEdit> left = doors_of(7);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(core::edit::door::same_door_edit(left[0], talk_in_3));
  // Taking the spot out of npc/8 rebuilds that pack, and the door added to it has to come through.
  EXPECT_EQ(doors_of(8).size(), 1u);
  auto current = app.read_file_overlay_first(*disc, "npc/8");
  ASSERT_TRUE(current.has_value());
  auto layers = core::edit::text::diff_pack_edits(door_test_pack(3), *current);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  ASSERT_EQ(layers->added_actors.size(), 1u);
  // The person remains and the examine spot is gone: a person the project added isn't part of this
  // clearing, and this one stands on another chunk besides.
  EXPECT_EQ(layers->added_actors[0].chunk, 3);
}

// A door link and another edit of the same pack sent at once: each reads what
// the other staged, so both are in the pack afterwards.
TEST_F(DoorEdits, ALinkAndAnotherEditOfThePackAtOnceBothSurvive) {
  open_project();
  for (std::int16_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Round 1 puts the actor back and rounds 0 and 2 take it out, so each round really changes the
    // pack and a lost edit shows.
    const bool restore = round % 2 == 1;
    core::CommandResult<DoorLinked> linked;
    core::CommandResult<ActorsRemoved> actors;
    tt::run_at_once(
        [&] {
          linked = door_link(app, {2, static_cast<std::int16_t>(-500 + 100 * round), -500, 0}, {3, 500, 500, 4}, {});
        },
        [&] { actors = remove_actors(app, 7, {2}, restore); });
    ASSERT_TRUE(linked.has_value()) << linked.error().message;
    ASSERT_TRUE(actors.has_value()) << actors.error().message;
    // The box moves 100 units a round (-500, -400, -300), which makes every link a new door. None
    // is removed, so the count is the round plus one, and a link overwritten by the other thread
    // would leave it short.
    EXPECT_EQ(doors_of(7).size(), static_cast<std::size_t>(round + 1));
    EXPECT_EQ(removes_retail_actor(7, 2), !restore);
  }
}

// A retarget, then a removal of an added door, each sent at once with
// another edit of the same pack: both edits are in the pack afterwards.
TEST_F(DoorEdits, ARetargetOrARemovalAndAnotherEditOfThePackAtOnceBothSurvive) {
  open_project();
  const Bytes retail = door_test_pack(2);
  const auto header = core::npc::parse_npc_pack_header(retail);
  ASSERT_TRUE(header.has_value());
  const std::uint32_t at = core::trigger::pack_trigger_tables(*header, retail).at(0).lists.at(0).records.at(0).at;
  // If the pack can't be read, the disc's bytes are compared with themselves, which gives no
  // edits: the failed EXPECT is reported and the test can go on.
  const auto layers = [&] {
    auto current = app.read_file_overlay_first(*disc, "npc/7");
    EXPECT_TRUE(current.has_value());
    auto l = core::edit::text::diff_pack_edits(retail, current.value_or(retail));
    EXPECT_TRUE(l.has_value()) << l.error().message;
    return l.value_or(core::edit::text::PackEdits{});
  };
  const auto retargets = [&] {
    auto rows = core::edit::text::diff_door_retargets(retail, *app.read_file_overlay_first(*disc, "npc/7"));
    EXPECT_TRUE(rows.has_value());
    return rows.value_or(std::vector<core::edit::DoorRetargetRow>{});
  };
  for (std::int16_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(door_link(app, {2, static_cast<std::int16_t>(-500 + 100 * round), -500, 0}, {3, 500, 500, 4}, {}));
    // Another x each round (100, 101, 102), so that a retarget lost to the other thread can't be
    // covered by the one from the round before.
    const std::int16_t tx = static_cast<std::int16_t>(100 + round);
    core::CommandResult<DoorRetargetReply> retargeted;
    core::CommandResult<ActorsRemoved> actors;
    tt::run_at_once([&] { retargeted = door_retarget(app, 7, {{at, core::edit::DoorTarget{3, tx, 100, 2}}}, {}); },
                    [&] { actors = remove_actors(app, 7, {2}, false); });
    ASSERT_TRUE(retargeted.has_value()) << retargeted.error().message;
    ASSERT_TRUE(actors.has_value()) << actors.error().message;
    ASSERT_EQ(retargets().size(), 1u);
    EXPECT_EQ(retargets()[0].dest.tx, tx);
    EXPECT_TRUE(layers().removed_actors.contains(2));

    core::CommandResult<DoorEditReply> removed;
    // With the partner left out, the doors in npc/8 pile up over the rounds while npc/7 ends each
    // one with no added door. Index 0 is therefore the door just linked.
    tt::run_at_once([&] { removed = door_remove(app, 7, 0, false); },
                    [&] { actors = remove_actors(app, 7, {2}, true); });
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    ASSERT_TRUE(actors.has_value()) << actors.error().message;
    EXPECT_TRUE(doors_of(7).empty());
    EXPECT_FALSE(layers().removed_actors.contains(2));
    // The retarget belongs to a retail door and isn't touched by the removal of an added one, nor
    // by the actor's return.
    EXPECT_EQ(retargets().size(), 1u);
  }
}

}  // namespace
}  // namespace tw::editor::commands

namespace tw::editor::commands {
namespace {

// The agents' area tools over the fixture's state, through tools/call.
class DoorTools : public DoorEdits {
 protected:
  void SetUp() override {
    // Has to come first: it opens the disc in the app state that the agents' app is pointed at
    // next.
    DoorEdits::SetUp();
    // The fixture owns the state; the agents' App only points at it.
    agent->states.manage(std::shared_ptr<state::AppState>(std::shared_ptr<state::AppState>(), &app));
    agent->states.manage(std::make_shared<world::WorldCache>());
    agent->states.manage(std::make_shared<mcp::McpState>()).allow_edits = true;
    register_area_tools();
  }
  // The reply's text; a refusal as "CODE: sentence".
  std::string tool(std::string_view name, std::string_view arguments) {
    // The arguments are pasted in as raw JSON, so a test can send an object or an array, and text
    // that isn't JSON fails the next line.
    auto params =
        core::json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" + std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    if (!params) return {};
    const core::json::Value result = *mcp::call_tool(*agent, "test", *params);
    const std::string text = *(*result.find("content")->as_array())[0].find("text")->as_string();
    if (!*result.find("isError")->as_bool()) return text;
    // "sentence (CODE)" as "CODE: sentence".
    const auto open = text.rfind(" (");
    // The last " (" is sought because a sentence may hold brackets of its own, as "(0–523, new
    // areas 1328–2499)" does. The 3 characters dropped from the length are that space and bracket
    // and the closing bracket.
    return text.substr(open + 2, text.size() - open - 3) + ": " + text.substr(0, open);
  }
  // The reply without its project summary.
  static std::string without_project(std::string text) {
    // Text that isn't a JSON object, such as a refusal, comes back unchanged, so a failed
    // comparison shows what was said.
    auto value = core::json::parse(text);
    if (!value || value->as_object() == nullptr) return text;
    core::json::Object rest;
    for (const auto& [key, member] : *value->as_object()) {
      if (key != "project") rest.insert_or_assign(key, member);
    }
    return core::json::to_text(core::json::Value(rest));
  }
  // Belongs to the derived class and so is destroyed before the fixture's app state, which it
  // refers to without owning.
  std::shared_ptr<dispatch::App> agent = std::make_shared<dispatch::App>();
};

TEST_F(DoorTools, LinksLandAlongTheFacingAndRefusalsStageNothing) {
  // The arguments are read before the project is looked for: with no project open, a missing end
  // and a missing field are still named, and NO_PROJECT comes once the arguments are complete.
  EXPECT_EQ(tool("link_door", "{}"), "BAD_ARGUMENTS: link_door needs from: an object with chunk, facing, x and z.");
  EXPECT_EQ(tool("link_door", R"({"from":{"chunk":2,"x":0,"z":0,"facing":0},"to":{"chunk":3}})"),
            "BAD_ARGUMENTS: link_door's to needs x: a whole number.");
  EXPECT_EQ(tool("link_door", R"({"from":{"chunk":2,"x":0,"z":0,"facing":0},"to":{"chunk":3,"x":0,"z":0,"facing":0}})"),
            "NO_PROJECT: Open or create a project to save edits.");
  open_project();
  const std::uint64_t rev = manifest_rev();
  EXPECT_EQ(tool("link_door", R"({"from":{"chunk":2,"x":-500,"z":-500,"facing":0},"to":{"chunk":3,"x":500,"z":2000,"facing":0}})"),
            "DOOR_ARRIVAL_OUTSIDE: Arriving at chunk 3 lands at (500, 2096), outside the chunk. Turn the arrival facing "
            "inwards.");
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_TRUE(project::list_manifest(app).empty());

  struct Case {
    std::int16_t facing;
    std::int16_t tx, tz;  // where the door on chunk 2 sends the Knight
  };
  // Facing 0 lands 96 units towards +z; facing 1 on the diagonal, 67.88 rounding to 68.
  const Case cases[] = {{0, 500, 596}, {1, 568, 568}};
  // Each case links and then removes both doors, so the next finds the packs as the disc has them
  // and index 0 is again its own door.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    const std::string linked = tool(
        "link_door", R"({"from":{"chunk":2,"x":-500,"z":-500,"facing":0},"to":{"chunk":3,"x":500,"z":500,"facing":)" +
                         std::to_string(c.facing) + "}}");
    // The agents' reply is shorter than the command's: an empty areasNamed and the undo states
    // aren't in it.
    EXPECT_EQ(without_project(linked), R"({"packs":[7,8]})") << linked;
    EXPECT_NE(linked.find(R"("project":{"changedFiles":2,)"), std::string::npos) << linked;
    const std::vector<DoorEdit> in7 = doors_of(7);
    ASSERT_EQ(in7.size(), 1u);
    EXPECT_EQ((std::pair{in7[0].record.tx, in7[0].record.tz}), (std::pair{c.tx, c.tz}));
    ASSERT_EQ(doors_of(8).size(), 1u);
    // The door back doesn't change with the case, since it depends on the end at chunk 2: -500 +
    // 96 = -404.
    EXPECT_EQ((std::pair{doors_of(8)[0].record.tx, doors_of(8)[0].record.tz}),
              (std::pair<std::int16_t, std::int16_t>{-500, -404}));
    // The door back goes too unless told otherwise.
    EXPECT_EQ(without_project(tool("remove_door", R"({"pack":7,"index":0,"partner":null})")), R"({"packs":[7,8]})");
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
  // The arguments as an array, in the order of the tool's own: the two ends and then a null for
  // the one left open.
  ASSERT_EQ(without_project(tool(
                "link_door", R"([{"chunk":2,"x":-500,"z":-500,"facing":0},{"chunk":3,"x":500,"z":500,"facing":4},null])")),
            R"({"packs":[7,8]})");
  EXPECT_EQ(without_project(tool("remove_door", R"({"pack":7,"index":0,"partner":false})")), R"({"packs":[7]})");
  EXPECT_EQ(doors_of(7).size(), 0u);
  EXPECT_EQ(doors_of(8).size(), 1u);
  // The partner was told to stay, so npc/8 has one added door at index 0, and 1 is just past it.
  EXPECT_EQ(tool("remove_door", R"({"pack":8,"index":1})"), "DOOR_UNKNOWN: npc/8 has no added record 1.");
}

TEST_F(DoorTools, NewAreasAndActorsAddedAndTakenOut) {
  open_project();
  EXPECT_EQ(without_project(tool("new_area", "{}")), R"({"chunk":1328})");
  // An area made from chunk 3 isn't given the next number, 1329, but 1331. The number depends on
  // what it is made from.
  EXPECT_EQ(without_project(tool("new_area", R"({"from":3})")), R"({"chunk":1331})");
  EXPECT_EQ(tool("new_area", R"({"from":524})"), "CHUNK_RANGE: chunk/524 is out of range (0–523, new areas 1328–2499)");
  const std::string linked = tool(
      "link_door", R"({"from":{"chunk":2,"x":-500,"z":-500,"facing":0},"to":{"chunk":1328,"x":0,"z":0,"facing":0}})");
  EXPECT_EQ(without_project(linked), R"({"packs":[7]})") << linked;

  // Retail actors take slots 0 to 3: the added ones follow, and move down when one goes.
  EXPECT_EQ(without_project(tool("add_actor", R"({"chunk":2,"from":2,"col":70,"row":60})")), R"({"pack":7,"slot":4})");
  EXPECT_EQ(without_project(tool("add_actor", R"([2,2,70,61,null,null,null])")), R"({"pack":7,"slot":5})");
  // Cells run from 0 to 127 on both axes, so 128 is the first one outside.
  EXPECT_EQ(tool("add_actor", R"({"chunk":2,"from":2,"col":128,"row":60})"),
            "CHUNK_CELL: Cell 128, 60 is outside the 128 × 128 grid.");
  EXPECT_EQ(tool("remove_actor", R"({"pack":7,"slot":1})"), "ACTOR_NOT_ADDED: Actor 1 of npc/7 isn't one the project added.");
  EXPECT_EQ(without_project(tool("remove_actor", R"({"pack":7,"slot":4})")), R"({"pack":7})");
  // The removal of slot 4 moved the actor in slot 5 down to 4, so nothing is left at 5. Removing
  // slot 4 once more then takes that second actor out. An agent that removes several must count on
  // this shift.
  EXPECT_EQ(tool("remove_actor", R"({"pack":7,"slot":5})"), "ACTOR_NOT_ADDED: Actor 5 of npc/7 isn't one the project added.");
  EXPECT_EQ(without_project(tool("remove_actor", R"({"pack":7,"slot":4})")), R"({"pack":7})");
}

// Which pack serves which chunk, filtered, and one chunk's own actors.
TEST_F(DoorTools, AreasListedAndShown) {
  const auto value = [&](std::string_view name, std::string_view arguments) {
    const std::string text = tool(name, arguments);
    auto parsed = core::json::parse(text);
    EXPECT_TRUE(parsed && parsed->as_object()) << text;
    return parsed.value_or(core::json::Value());
  };
  const auto packs_of = [](const core::json::Value& listed) {
    std::vector<std::uint64_t> packs;
    for (const auto& place : *listed.find("places")->as_array()) packs.push_back(*place.find("pack")->as_u64());
    return packs;
  };
  const core::json::Value all = value("list_areas", "{}");
  EXPECT_EQ(packs_of(all), (std::vector<std::uint64_t>{7, 8}));
  // 524 chunks of the game, 0 to 523, less the three that a pack serves: 1, 2 and 3.
  EXPECT_EQ(*all.find("unservedChunks")->as_u64(), 521u);
  EXPECT_EQ(core::json::to_text(*all.find("newAreas")), "[]");
  EXPECT_EQ(*all.find("note")->as_string(),
            "Chunks 0\u2013323 are overworld, 324\u2013523 interiors. doors = active door records on that chunk.");
  const core::json::Value& seven = (*all.find("places")->as_array())[0];
  // The retail door of npc/7 stands in chunk 1, though it leads to chunk 2, so the count belongs
  // to chunk 1.
  EXPECT_EQ(core::json::to_text(*seven.find("chunks")), R"([{"chunk":1,"doors":1},{"chunk":2,"doors":0}])");
  EXPECT_EQ(packs_of(value("list_areas", R"({"pack":8})")), (std::vector<std::uint64_t>{8}));
  // Filters that no place meets give an empty list and not a refusal.
  EXPECT_EQ(packs_of(value("list_areas", R"([null,9,[230]])")), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(tool("list_areas", R"({"flags":[65536]})"),
            "BAD_ARGUMENTS: list_areas's flags[0] takes a whole number from 0 to 65535, not 65536.");

  open_project();
  ASSERT_EQ(without_project(tool("new_area", "{}")), R"({"chunk":1328})");
  EXPECT_EQ(core::json::to_text(*value("list_areas", "{}").find("newAreas")), "[1328]");

  // A roster keeps only the actors that don't stand on another chunk: three
  // of the four retail actors stand on chunk 1.
  for (std::uint64_t chunk : {1u, 2u}) {
    SCOPED_TRACE(chunk);
    const core::json::Value area = value("get_area", R"({"chunk":)" + std::to_string(chunk) + "}");
    EXPECT_EQ(*area.find("chunk")->as_u64(), chunk);
    EXPECT_EQ(*area.find("roster")->find("pack")->as_u64(), 7u);
    EXPECT_NE(area.find("place"), nullptr);
    EXPECT_EQ(*area.find("triggers")->find("chunk")->as_u64(), chunk);
    std::size_t at_home = 0;
    for (const auto& actor : *area.find("roster")->find("actors")->as_array()) {
      // An actor without a home may have the key missing or hold something that is no number;
      // either way there is nothing to compare and it isn't counted.
      const auto home = actor.find("home") != nullptr ? actor.find("home")->as_u64() : std::nullopt;
      EXPECT_TRUE(!home || *home == chunk) << core::json::to_text(actor);
      at_home += home.has_value();
    }
    // The three actors in slots 0 to 2 name chunk 1. For chunk 2 the same pack is loaded and none
    // of them may show up.
    EXPECT_EQ(at_home, chunk == 1 ? 3u : 0u);
  }
  EXPECT_EQ(tool("get_area", "{}"), "BAD_ARGUMENTS: get_area needs chunk: a whole number.");
  EXPECT_EQ(tool("get_area", R"({"chunk":524})"),
            "CHUNK_RANGE: chunk/524 is out of range (0\u2013523, new areas 1328\u20132499)");
}

// get_area's roster is the World editor's roster of the chunk with only the
// chunk's own actors, through every change of the pack: added and removed
// actors and doors, in each story state.
TEST_F(DoorTools, TheAreasRosterIsTheWorldEditorsRoster) {
  // Builds what the World editor shows and drops the actors of other chunks, the one difference
  // allowed. Compared as text, so a field that one side forgets is noticed. A failure gives an
  // empty string, which can't equal a roster.
  const auto page_roster = [&](std::uint32_t chunk, const std::vector<std::uint16_t>& flags) {
    auto roster = build_chunk_roster(app, chunk, flags, std::nullopt);
    EXPECT_TRUE(roster.has_value()) << roster.error().message;
    if (!roster) return std::string();
    std::erase_if(roster->actors, [&](const core::npc::ActorInfo& a) { return a.home != chunk; });
    return core::json::to_text(core::json::to_value(*roster));
  };
  const auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Chunk 0 has no pack, 1 and 2 share npc/7, 3 has npc/8, and 1328 is asked for even before
    // that area is made: the two rosters must also agree where there is little to show.
    for (const std::uint32_t chunk : {0u, 1u, 2u, 3u, 1328u}) {
      for (const std::vector<std::uint16_t>& flags : {std::vector<std::uint16_t>{}, std::vector<std::uint16_t>{5}}) {
        std::string arguments = R"({"chunk":)" + std::to_string(chunk) + R"(,"flags":[)";
        if (!flags.empty()) arguments += std::to_string(flags[0]);
        arguments += "]}";
        auto area = core::json::parse(tool("get_area", arguments));
        ASSERT_TRUE(area && area->find("roster") != nullptr) << arguments;
        EXPECT_EQ(core::json::to_text(*area->find("roster")), page_roster(chunk, flags)) << arguments;
      }
    }
  };
  // Runs before a project is open, as looking at the disc doesn't need one. The checks after it
  // repeat the same questions each time the pack has changed.
  check("on the disc as it is");
  open_project();
  ASSERT_EQ(without_project(tool("new_area", "{}")), R"({"chunk":1328})");
  check("with a new area");
  ASSERT_EQ(without_project(tool("add_actor", R"({"chunk":1,"from":2,"col":70,"row":60})")), R"({"pack":7,"slot":4})");
  check("with an added actor");
  ASSERT_EQ(without_project(tool("link_door",
                                 R"({"from":{"chunk":2,"x":-500,"z":-500,"facing":0},"to":{"chunk":1328,"x":0,"z":0,"facing":0}})")),
            R"({"packs":[7]})");
  check("with a door into the new area");
  ASSERT_EQ(without_project(tool("remove_actor", R"({"pack":7,"slot":4})")), R"({"pack":7})");
  check("with the actor taken out again");
}

// Each area tool sent by an agent at once with an edit made on the page: both
// edits are in the project afterwards. The page takes retail actor 2 of npc/7
// out and puts it back in turn, or adds an area of its own.
TEST_F(DoorTools, AnAgentsEditAndAPageEditAtOnceBothSurvive) {
  const auto added_actors = [&] {
    auto retail = core::fs::read_disc_file(*disc, "npc/7");
    auto current = app.read_file_overlay_first(*disc, "npc/7");
    EXPECT_TRUE(retail && current);
    if (!retail || !current) return std::size_t{0};
    auto layers = core::edit::text::diff_pack_edits(*retail, *current);
    EXPECT_TRUE(layers.has_value()) << layers.error().message;
    return layers ? layers->added_actors.size() : 0;
  };
  // The box moves with the round, so that repeated links add new doors and don't repeat one.
  const auto link = [](int round) {
    return R"({"from":{"chunk":2,"x":)" + std::to_string(-500 + 100 * round) +
           R"(,"z":-500,"facing":0},"to":{"chunk":3,"x":500,"z":500,"facing":4}})";
  };
  struct Case {
    const char* tool;
    bool page_adds_area;                 // else the page takes an actor out or puts it back
    std::function<void(int)> before;     // made alone first
    std::function<std::string(int)> arguments;
    std::string reply;                   // without the project summary
    std::function<void(int)> check;
  };
  // The expected counts follow from whether a case piles up or cleans up. Links and added actors
  // grow by one a round; remove_door and remove_actor first make what they then take out, so index
  // 0 and slot 4 hold every time; new_area gains two a round, the agent's and the page's. An empty
  // reply isn't compared.
  const Case cases[] = {
      {"link_door", false, [](int) {}, link, R"({"packs":[7,8]})",
       [&](int round) { EXPECT_EQ(doors_of(7).size(), static_cast<std::size_t>(round + 1)); }},
      {"remove_door", false, [&](int round) { ASSERT_EQ(without_project(tool("link_door", link(round))), R"({"packs":[7,8]})"); },
       [](int) { return std::string(R"({"pack":7,"index":0})"); }, R"({"packs":[7,8]})",
       [&](int) {
         EXPECT_TRUE(doors_of(7).empty());
         EXPECT_TRUE(doors_of(8).empty());
       }},
      {"add_actor", false, [](int) {},
       [](int round) { return R"({"chunk":2,"from":2,"col":70,"row":)" + std::to_string(60 + round) + "}"; },
       "", [&](int round) { EXPECT_EQ(added_actors(), static_cast<std::size_t>(round + 1)); }},
      {"remove_actor", false,
       [&](int) { ASSERT_TRUE(add_actor(app, *agent->states.find<world::WorldCache>(), ActorAdd{.chunk = 2, .from = 2, .col = 70, .row = 60})); },
       [](int) { return std::string(R"({"pack":7,"slot":4})"); }, R"({"pack":7})",
       [&](int) { EXPECT_EQ(added_actors(), 0u); }},
      {"new_area", true, [](int) {}, [](int) { return std::string("{}"); }, "",
       [&](int round) { EXPECT_EQ(state::list_new_areas(app).size(), static_cast<std::size_t>(2 * (round + 1))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    open_project();
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const bool restore = round % 2 == 1;
      // Made alone, before the two threads start, so that the race is between the tool named and
      // the page's edit and nothing else.
      c.before(round);
      std::string said;
      bool page_ok = false;
      tt::run_at_once([&] { said = tool(c.tool, c.arguments(round)); },
                      [&] {
                        if (c.page_adds_area) {
                          page_ok = new_area() != 0;
                        } else {
                          auto actors = remove_actors(app, 7, {2}, restore);
                          EXPECT_TRUE(actors.has_value()) << actors.error().message;
                          page_ok = actors.has_value();
                        }
                      });
      EXPECT_TRUE(page_ok);
      // A project summary comes with an edit that landed; a refusal is plain text without one.
      EXPECT_NE(said.find(R"("project":{)"), std::string::npos) << said;
      if (!c.reply.empty()) EXPECT_EQ(without_project(said), c.reply);
      c.check(round);
      // The other half of the check: the agent's edit was looked at by the case, and this is the
      // page's, which alternates between taking the actor out and putting it back.
      if (!c.page_adds_area) EXPECT_EQ(removes_retail_actor(7, 2), !restore);
    }
  }
}

}  // namespace
}  // namespace tw::editor::commands
