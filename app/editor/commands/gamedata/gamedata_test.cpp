/*
 * Runs the game data cache, the read commands and both edits against a small synthetic disc and a
 * real project in a temporary directory. The fixture builds disc, project, application state and
 * an empty cache anew for each test; tests then stage files or save edits and read the tables back
 * through the cache. Shared pointers are compared to tell a cached load from a new one, and the
 * manifest's revision to tell whether a save wrote anything. Some tests call the bodies directly,
 * others send JSON through the command handler and wait for the answer on a test link. The
 * concurrent tests take their reads before the saves start, so that a save working from an old
 * copy of a file would show up as a lost edit.
 */
#include "editor/commands/gamedata/gamedata.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <thread>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace gd = core::gamedata;
using core::Bytes;

// Opens the built image from memory in the order the parts depend on each other: the executable is
// read from the image and the file table from the executable. Only then are they moved into the
// OpenDisc. The last member, the fingerprint, stays empty, so the disc counts as opened without a
// checksum, which the cache tests rely on.
std::shared_ptr<const core::fs::OpenDisc> open_disc(const core::testing::BuiltDisc& built, const char* name) {
  auto image = built.memory_image(name);
  EXPECT_TRUE(image.has_value());
  auto volume = core::iso9660::read_pvd(*image);
  auto exe = core::release::open_release(*image);
  EXPECT_TRUE(exe.has_value());
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  EXPECT_TRUE(table.has_value());
  return std::make_shared<const core::fs::OpenDisc>(core::fs::OpenDisc{
      std::move(*image), std::move(*volume), std::move(*exe),
      std::make_shared<const core::fs::FileTable>(std::move(*table)), std::nullopt});
}

// Adds sys/3, 100 bytes of value 3, beside the table files. No table is read from it, so a test
// can stage it to make the project's tables stale without changing their contents.
core::testing::BuiltDisc game_tables_disc(const core::testing::GameTablesSet& set) {
  core::testing::DiscBuilder builder;
  set.apply(builder).file("sys/3", Bytes(100, 3));
  return builder.build();
}

class GameData : public ::testing::Test {
 protected:
  // The disc must be open before the project is made, because the project records a reference to
  // it. The overlay is loaded last, once the project is in its slot.
  void SetUp() override {
    project::install_project_hooks();
    built = game_tables_disc(core::testing::full_game_tables_set());
    disc = open_disc(built, "game.bin");
    state.set_disc(disc);
    auto made = cp::create_project({dir.path(), "Data", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *state.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // The guard taken in the statement above is a temporary that ends at its semicolon, so the
    // project slot is unlocked again by the time the overlay is reloaded.
    ASSERT_TRUE(project::reload_overlay(state));
  }

  // ASSERT macros can't be used in a function that returns a value, so a failed load is recorded
  // with EXPECT and comes back as null. Callers that dereference the result check it first.
  SharedGameTables retail() {
    auto t = retail_game_data(state, cache);
    EXPECT_TRUE(t) << t.error().message;
    return t ? *t : nullptr;
  }
  SharedGameTables mine() {
    auto t = project_game_data(state, cache);
    EXPECT_TRUE(t) << t.error().message;
    return t ? *t : nullptr;
  }
  // The edit lock is a temporary held for this one staging, so the caller must not hold it
  // already.
  void stage(const std::string& id, Bytes bytes) {
    auto staged = project::stage_project_file(state, state.lock_edits(), id, std::move(bytes), "editor");
    ASSERT_TRUE(staged) << staged.error().message;
  }
  // One manifest write moves this number by one. Tests compare it before and after a call to tell
  // a save that wrote once from one that wrote nothing or wrote twice.
  std::uint64_t manifest_rev() { return (*state.project().lock())->manifest.rev; }
  // The record as the project holds it now (the edit itself for a record the tables don't hold).
  core::edit::Edit read_of(const core::edit::Edit& edit) {
    // Some refusal cases name a record the tables don't hold, such as species 128. Handing back
    // the edit as its own read keeps table and key matched, so the save gets past the
    // BAD_ARGUMENTS check and meets the error under test.
    auto tables = project_game_data(state, cache);
    const std::optional<core::edit::Edit> held = tables ? held_table_record(**tables, edit) : std::nullopt;
    return held ? *held : edit;
  }
  // The edit saved from a read of the record as the project holds it now.
  core::CommandResult<DataSetReply> save(const core::edit::Edit& edit) {
    // The read is taken just before the save, so in a test with one thread no other hand can come
    // between them and cause a clash.
    return data_set_body(state, cache, edit, read_of(edit));
  }

  // Members are destroyed in reverse order, so the directory object outlives the state that holds
  // the project made in it.
  core::testing::TempDir dir;
  core::testing::BuiltDisc built;
  std::shared_ptr<const core::fs::OpenDisc> disc;
  state::AppState state;
  // The test framework builds a new fixture for each test, so each one starts with both cache
  // slots empty.
  GameDataCache cache;
};

// Comparing the shared pointers asks whether the same load was served; comparing what they point
// to asks whether two loads read the same values. The test needs both, since a reload of unchanged
// data gives a new pointer with equal contents.
TEST_F(GameData, RepeatedLoadsShareAndAnyStagingReloads) {
  const SharedGameTables first = retail();
  ASSERT_TRUE(first);
  EXPECT_EQ(retail(), first);
  // Nothing staged: the project's tables are the retail ones themselves.
  EXPECT_EQ(mine(), first);

  // A staging no table reads still makes the project's tables stale.
  stage("sys/3", Bytes(100, 4));
  // Staging moved the overlay stamp, which is half of the project slot's key, so the tables are
  // loaded again although sys/3 feeds none of them.
  const SharedGameTables after = mine();
  ASSERT_TRUE(after);
  EXPECT_NE(after, first);
  EXPECT_EQ(*after, *first);
  EXPECT_EQ(mine(), after);   // and then kept
  EXPECT_EQ(retail(), first);  // the retail entry is untouched

  // An image opened again unhashed may be another disc, even at the same
  // path: it loads afresh. Opens that hashed it share the tables while the
  // checksum is the same.
  state.set_disc(open_disc(built, "game.bin"));
  const SharedGameTables reopened = retail();
  EXPECT_NE(reopened, first);
  EXPECT_EQ(*reopened, *first);
  // Makes a separately opened disc whose checksum is one digit repeated 40 times. Nothing is
  // hashed: only the text in the fingerprint decides whether two opens count as the same disc.
  const auto hashed = [&](char digit) {
    core::fs::OpenDisc opened = *open_disc(built, "game.bin");
    opened.fingerprint.emplace().sha1 = std::string(40, digit);
    return std::make_shared<const core::fs::OpenDisc>(std::move(opened));
  };
  state.set_disc(hashed('a'));
  const SharedGameTables checked = retail();
  EXPECT_NE(checked, reopened);
  // This is another OpenDisc object, yet its checksum equals the last one, so the cached tables
  // are served. With 'b' below the key differs and they are loaded afresh, although the image
  // bytes are the same.
  state.set_disc(hashed('a'));
  EXPECT_EQ(retail(), checked);
  state.set_disc(hashed('b'));
  EXPECT_NE(retail(), checked);
}

TEST_F(GameData, ConcurrentMissesLoadOnce) {
  // Retail and project readers at once on an empty cache: each slot loads
  // once, the project slot shares the retail tables, and nothing deadlocks.
  std::vector<SharedGameTables> got(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Even threads ask for the retail tables and odd ones for the project's, four of each. The
    // index is captured by value because the loop goes on changing it, and each thread writes its
    // own element of a vector that is already full size, so the results need no lock.
    threads.emplace_back([&, i] { got[i] = i % 2 == 0 ? retail() : mine(); });
  }
  for (auto& t : threads) t.join();
  // With nothing staged both kinds of reader must get one and the same pointer. A second load by
  // any thread would give a different one.
  for (const SharedGameTables& t : got) EXPECT_EQ(t, got[0]);
}

TEST_F(GameData, AFailedProjectLoadLeavesTheRetailTables) {
  const SharedGameTables first = retail();
  // One unreadable enemy file fails the whole project load: no tables come back with enemy 60 left
  // out.
  stage("enemy/60", Bytes(100, 0));
  auto failed = project_game_data(state, cache);
  ASSERT_FALSE(failed);
  // The outer parentheses keep the comma inside the braces from being taken as a separator between
  // macro arguments.
  EXPECT_EQ(failed.error(), (core::CommandError{"DATA_BAD_FORMAT", "enemy/60: profile offset 0x0 is past the end"}));
  // The encounter files are intact here, but the copy is taken from the project's tables as a
  // whole, so it is missing when enemy/60 fails them.
  EXPECT_FALSE(project_encounters(state, cache).has_value());
  EXPECT_EQ(retail(), first);
  // Putting the disc's copy back serves the retail tables again.
  stage("enemy/60", *core::fs::read_disc_file(*disc, "enemy/60"));
  // Staging bytes equal to the disc's leaves nothing staged, so the project is served the retail
  // pointer itself and not an equal copy.
  EXPECT_EQ(mine(), first);
}

TEST_F(GameData, AStagedTableFileThatCannotBeServedFailsTheLoad) {
  const SharedGameTables first = retail();
  // Enemy 10's bytes are used because they differ from the disc's enemy/9 and so give the project
  // a real entry with an object behind it.
  stage("enemy/9", *core::fs::read_disc_file(*disc, "enemy/10"));
  stage("sys/3", Bytes(100, 5));
  // The enemy's object goes bad; reopening serves every other file.
  {
    auto slot = state.project().lock();
    // The object is found by the digest of its contents. Writing other text under that name makes
    // contents and digest disagree, which is what the reload has to notice.
    const std::string digest = (*slot)->manifest.entries.at("enemy/9").current.sha256;
    ASSERT_TRUE(cp::write_text_atomic(*cp::blob_path((*slot)->objects_dir(), digest), "tampered"));
  }
  // The block above ends the hold on the project slot before the overlay is reloaded.
  ASSERT_TRUE(project::reload_overlay(state));
  auto failed = project_game_data(state, cache);
  ASSERT_FALSE(failed);
  // The load has to report the damaged object. Falling back to the disc's enemy/9 would show the
  // user retail values as if they were the project's.
  EXPECT_EQ(failed.error().code, "BLOB_CORRUPT");
  EXPECT_EQ(retail(), first);
}

// The state here has neither disc nor project, so the last call also fixes the order of the
// checks: NO_DISC is reported before NO_PROJECT.
TEST_F(GameData, NoDisc) {
  state::AppState empty;
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(retail_game_data(empty, cache).error(), no_disc);
  EXPECT_EQ(project_game_data(empty, cache).error(), no_disc);
  EXPECT_EQ(data_items_body(empty, cache, true).error(), no_disc);
  EXPECT_EQ(stage_enemy_edit(empty, 5, {}, {}).error(), no_disc);
}

TEST_F(GameData, ReadCommandsPickTheProjectOrTheDisc) {
  // The project's executable renames item 3.
  core::testing::GameTablesSet set = core::testing::full_game_tables_set();
  // The texts are laid 16 bytes apart from 0x801B8000, so item 3's is at 0x801B8030. Writing there
  // renames the item without touching its record.
  set.exe.text(0x801B8000 + 16 * 3, "Potion");
  stage("exe", set.exe.exe(0x801BA000));
  auto project_items = data_items_body(state, cache, false);
  auto retail_items = data_items_body(state, cache, true);
  ASSERT_TRUE(project_items && retail_items);
  EXPECT_EQ(project_items->items[3].name, "Potion");
  EXPECT_EQ(retail_items->items[3].name, "Item 3");

  // An executable that doesn't open as a PS-X EXE: the tables read the disc's.
  stage("exe", Bytes(4096, 0x11));
  auto fallback = data_items_body(state, cache, false);
  ASSERT_TRUE(fallback) << fallback.error().message;
  // The comparison covers the whole item table, so the renamed item 3 from the previous staging
  // must be gone as well.
  EXPECT_EQ(fallback->items, retail_items->items);

  auto enemy = data_enemy_body(state, cache, 7);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->profile.name, "Enemy 7");
  EXPECT_EQ(enemy->raw, enemy->retail_raw);
  // The unreadable executable is still staged at this point, but the flag and the two raw copies
  // speak of the enemy's own file, and enemy/7 has no staged copy.
  EXPECT_FALSE(enemy->staged);
  // 1 and 112 are the ids just outside the range 2 to 111 at either end.
  for (const std::uint16_t index : {1, 112}) {
    EXPECT_EQ(data_enemy_body(state, cache, index).error(),
              (core::CommandError{"TABLE_UNKNOWN_ENTRY",
                                  fmt::format("No enemy profile for enemy/{}: the enemies are enemy/2 to enemy/111.", index)}));
  }
}

TEST_F(GameData, EnemyEditsStageAndNameWhatDiffersFromTheDisc) {
  // The enemies are stored from id 2 on, so enemy 12 is element 10. The tables are fetched on each
  // call, so the fields include what earlier saves staged; ids 1 and 112 have no element and must
  // not be passed.
  auto fields = [&](std::uint16_t n) {
    auto tables = project_game_data(state, cache);
    return core::edit::enemy_fields_from_profile((*tables)->enemies[n - 2]);
  };
  core::edit::EnemyFields read = fields(12);
  core::edit::EnemyFields f = read;
  f.level = 13;
  auto first = stage_enemy_edit(state, 12, f, read);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first->project.has_value());
  EXPECT_EQ(first->edited, std::vector<std::string>{"level"});
  // Searching backwards from position 0 can match only at the start of the text, so a result of 0
  // means the text begins with this prefix.
  EXPECT_EQ(core::json::to_text(*first).rfind(R"({"project":{)", 0), 0u);

  // A second edit starts from the staged copy: the level stays 13.
  read = fields(12);
  EXPECT_EQ(read.level, 13);
  f = read;
  f.gold = 99;
  auto second = stage_enemy_edit(state, 12, f, read);
  ASSERT_TRUE(second);
  // Only gold changed against the read, yet level is listed too: the list compares the project's
  // copy with the disc's, not with what this save wrote.
  EXPECT_EQ(second->edited, (std::vector<std::string>{"level", "gold"}));
  auto detail = data_enemy_body(state, cache, 12);
  ASSERT_TRUE(detail);
  EXPECT_TRUE(detail->staged);
  EXPECT_NE(detail->raw, detail->retail_raw);

  // Back to the disc's values: nothing differs and the project keeps no entry.
  read = f;
  f.level = 12;
  f.gold = 12;
  auto back = stage_enemy_edit(state, 12, f, read);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->edited.empty());
  // Once the file equals the disc's copy again its entry is dropped from the manifest, instead of
  // being kept as an edit that changes nothing.
  EXPECT_TRUE((*state.project().lock())->manifest.entries.empty());

  struct Refusal {
    std::uint16_t n;
    std::string name;
    core::CommandError error;
  };
  const Refusal refusals[] = {
      {1, "x", {"TABLE_UNKNOWN_ENTRY", "No enemy profile for enemy/1: the enemies are enemy/2 to enemy/111."}},
      {112, "x", {"TABLE_UNKNOWN_ENTRY", "No enemy profile for enemy/112: the enemies are enemy/2 to enemy/111."}},
      {5, std::string(20, 'n'), {"ENEMY_NAME_LONG", "The name is 20 characters; the field holds 19."}},
  };
  const std::uint64_t rev = manifest_rev();
  for (const Refusal& r : refusals) {
    // Enemy 5's fields are used for all the cases, as ids 1 and 112 have no profile to read. The
    // changed name gives each save something to write.
    core::edit::EnemyFields g = fields(5);
    g.name = r.name;
    EXPECT_EQ(stage_enemy_edit(state, r.n, g, fields(5)).error(), r.error) << r.n;
  }
  EXPECT_EQ(manifest_rev(), rev);
}

// This test stands outside the fixture because it needs a disc whose own enemy/60 is broken, while
// the fixture's disc has all its profiles readable.
TEST(GameDataEnemyEdit, TheDiscsCopyIsDecodedBeforeAnythingIsStaged) {
  project::install_project_hooks();
  core::testing::GameTablesSet set = core::testing::full_game_tables_set();
  Bytes no_profile(28, 0);
  // Byte 25 is the second byte of the little-endian offset stored at 24, so 0x10 there means 0x10
  // * 256 = 0x1000.
  no_profile[25] = 0x10;  // the profile at 0x1000, past the disc's one sector
  set.files["enemy/60"] = no_profile;
  const auto built = game_tables_disc(set);
  const auto disc = open_disc(built, "game.bin");
  core::testing::TempDir dir;
  state::AppState state;
  state.set_disc(disc);
  // The disc's copy is already unreadable here, yet the answer is NO_PROJECT: the project is
  // checked before the profiles are decoded.
  EXPECT_EQ(stage_enemy_edit(state, 60, {}, {}).error(),
            (core::CommandError{"NO_PROJECT", "Open or create a project to save edits."}));

  auto made = cp::create_project({dir.path(), "Data", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
  ASSERT_TRUE(made.has_value());
  *state.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
  ASSERT_TRUE(project::reload_overlay(state));
  core::testing::EnemyFileSpec spec;
  spec.level = 3;
  // The project gets a readable enemy/60, so its own side of the edit decodes and only the disc's
  // copy, needed for the list of differences, can fail.
  ASSERT_TRUE(project::stage_project_file(state, state.lock_edits(), "enemy/60", core::testing::enemy_file(spec), "editor"));
  const cp::Manifest before = (*state.project().lock())->manifest;

  auto profile = gd::parse_enemy_file("enemy/60", 60, core::testing::enemy_file(spec), false);
  // The read comes from the same bytes that were staged, so level, 3 to 4, is the one changed
  // field and the save does have something to write.
  const core::edit::EnemyFields read = core::edit::enemy_fields_from_profile(*profile);
  core::edit::EnemyFields f = read;
  f.level = 4;
  auto edit = stage_enemy_edit(state, 60, f, read);
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error(), (core::CommandError{"DATA_BAD_FORMAT", "enemy/60: profile offset 0x1000 is past the end"}));
  // The whole manifest is compared, not just its revision: the staged copy with level 3 must still
  // be the current one after the failed save.
  EXPECT_EQ((*state.project().lock())->manifest, before);
}

TEST_F(GameData, CommandsAnswerThroughTheDispatcher) {
  auto app = make_app({});
  // The app made above has a state of its own and gets only the disc. The read commands below
  // therefore also show that they answer without a project, from the disc's tables.
  app->states.find<state::AppState>()->set_disc(disc);
  auto handler = make_command_handler(app);
  auto link = std::make_shared<dispatch::testing::TestLink>();
  struct Call {
    const char* command;
    const char* args;
    const char* starts;  // the answer's first bytes
  };
  // The calls leave `retail` out, give it as true and give it as null; null is accepted like a
  // missing argument.
  const Call calls[] = {
      {"data_items", "{}", R"({"items":[{"id":0,)"},
      {"data_shops", R"({"retail":true})", R"({"file":"ovr/2","tableOffset":122368,)"},
      {"data_growth", R"({"retail":null})", R"({"templates":[{"name":"Knigh",)"},
      {"data_toys", "{}", R"({"roster":[{"row":0,)"},
      {"data_encounters", "{}", R"({"file":"sys/9","tableOffset":64,"mirror":"sys/10","mirrorOffset":128,)"},
      {"data_enemies", "{}", R"([{"id":2,)"},
      {"data_enemy", R"({"index":7})", R"({"profile":{"id":7,)"},
  };
  // Each call gets its own number, so the wait below can't pick up the answer to an earlier call.
  std::uint32_t id = 1;
  for (const Call& c : calls) {
    ASSERT_TRUE(handler(dispatch::testing::json_call(link, c.command, c.args), shell::Responder(link, id)));
    auto answer = link->wait(id);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->kind, dispatch::testing::Answer::Kind::Resolve) << c.command << " " << answer->text;
    EXPECT_EQ(answer->text.rfind(c.starts, 0), 0u) << c.command << " " << answer->text.substr(0, 120);
    ++id;
  }
  // A save names the whole record as it read it: a short record, no read
  // or a wrong undo is refused before anything runs.
  const std::string five = core::json::to_text(core::edit::enemy_fields_from_profile(mine()->enemies[3]));
  struct Refusal {
    const char* command;
    std::string args;
    const char* text;  // found in the refusal
  };
  const Refusal refusals[] = {
      {"edits_enemy_stage", R"({"index":5,"fields":{"name":"x"},"read":)" + five + "}",
       "edits_enemy_stage needs \u201Cfields."},
      {"edits_enemy_stage", R"({"index":5,"fields":)" + five + "}", "edits_enemy_stage needs \u201Cread\u201D"},
      {"edits_enemy_stage", R"({"index":5,"fields":)" + five + R"(,"read":)" + five + R"(,"undo":"yes"})",
       "edits_enemy_stage's \u201Cundo\u201D takes "},
      {"data_set", R"({"edit":{"table":"drop","code":5,"item":42}})", "data_set needs \u201Cread\u201D"},
  };
  for (const Refusal& r : refusals) {
    ASSERT_TRUE(handler(dispatch::testing::json_call(link, r.command, r.args), shell::Responder(link, id)));
    auto refused = link->wait(id);
    ASSERT_TRUE(refused) << r.args;
    EXPECT_NE(refused->kind, dispatch::testing::Answer::Kind::Resolve) << r.args;
    // Only a piece of the message is looked for, enough to show which argument was refused. The
    // app has no project, so naming the argument also shows that arguments are checked before the
    // project is asked for.
    EXPECT_NE(refused->text.find(r.text), std::string::npos) << r.args << ": " << refused->text;
    ++id;
  }
}

// --- Table edits.

core::edit::Edit edit_of(const std::string& text) {
  // Parsing the edit from JSON puts it through the same reader a command's arguments use. A text
  // that doesn't parse is recorded as a failure and gives a default edit, since a function with a
  // return value can't use ASSERT.
  auto edit = core::json::from_text<core::edit::Edit>(text);
  EXPECT_TRUE(edit) << text << ": " << edit.error().message;
  return edit ? *edit : core::edit::Edit{};
}

TEST_F(GameData, EachTableEditStagesItsFilesAndReadsBack) {
  using Check = std::function<void(const gd::GameTables&)>;
  struct Case {
    std::string edit;
    std::vector<std::string> files;
    Check check;
  };
  // This pointer keeps the first tables alive for `before`, which is only a reference into them;
  // the cache replaces its own pointer as soon as a later load follows a staging.
  const SharedGameTables held = mine();
  ASSERT_TRUE(held);
  const gd::GameTables& before = *held;
  core::edit::ToyFields toy = core::edit::toy_row_reply(before.toys.roster[2]);
  toy.pp = 9;
  toy.name = "Top";
  toy.desc = "Top";  // the row's name and description share one text
  toy.category = 6;
  ASSERT_EQ(before.toys.unlisted.size(), 1u);
  // The abilities edit reaches a toy through its file, here toy/72, the one toy in the list of
  // those without a roster row.
  core::edit::AbilityFields abilities = core::edit::index_record_reply(before.toys.unlisted[0]);
  abilities.dims = {1, 2, 3};
  gd::TemplateFields knight = before.growth.templates[0];
  knight.level = 5;
  // The cases run in order on one project, so the four that write the executable build on each
  // other's staged copy. Story ids start at 0x100, which is why the edit of 319 is read back as
  // element 63.
  const Case cases[] = {
      {R"({"table":"item","id":3,"fields":{"name":"Item 3","price":99,"cls":2,"stat":1,"val":5,"stat2":0,"val2":-3,"elem":4,"desc":"Item 3"}})",
       {"exe"},
       [](const gd::GameTables& t) {
         EXPECT_EQ(t.items.items[3].price, 99);
         EXPECT_EQ(t.items.items[3].val2, -3);
       }},
      {R"({"table":"drop","code":5,"item":42})", {"ovr/4"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.items.drop_remap[5], 42); }},
      {R"({"table":"shop","id":3,"items":[9,8,7]})", {"ovr/2"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.shops.shops[3].items, (std::vector<std::uint8_t>{9, 8, 7})); }},
      {R"({"table":"toy","row":2,"fields":)" + core::json::to_text(toy) + "}", {"exe"},
       [](const gd::GameTables& t) {
         EXPECT_EQ(t.toys.roster[2].pp, 9);
         EXPECT_EQ(t.toys.roster[2].name, "Top");
       }},
      {R"({"table":"abilities","toy":72,"fields":)" + core::json::to_text(abilities) + "}", {"toy/72"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.toys.unlisted[0].dims, (std::array<std::uint16_t, 3>{1, 2, 3})); }},
      {R"({"table":"species","id":3,"fields":{"group":[5,6,7,8],"level":50}})", {"sys/9", "sys/10"},
       [](const gd::GameTables& t) {
         EXPECT_EQ(t.encounters.species[3].level, 50);
       }},
      {R"({"table":"zone","id":9,"fields":{"pairs":[[11,7],[12,0],[0,0],[0,0],[0,0]],"arena":4,"flags":2,"area":2}})",
       {"sys/9", "sys/10"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.encounters.zones[9].pairs[1], (gd::BytePair{12, 0})); }},
      {R"({"table":"story","id":319,"fields":{"formation":[[7,2],[0,0],[0,0]],"arena":1,"flags":0,"area":3}})",
       {"sys/9", "sys/10"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.encounters.story[63].formation[0], (gd::BytePair{7, 2})); }},
      {R"({"table":"scripted","index":1,"fields":{"map":515,"arena":5,"species":13,"area":0}})", {"exe"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.encounters.scripted[1].species, 13); }},
      {R"({"table":"template","index":0,"fields":)" + core::json::to_text(knight) + "}", {"exe"},
       [](const gd::GameTables& t) { EXPECT_EQ(t.growth.templates[0].level, 5); }},
  };
  for (const Case& c : cases) {
    const std::uint64_t rev = manifest_rev();
    auto reply = save(edit_of(c.edit));
    ASSERT_TRUE(reply) << c.edit << ": " << reply.error().message;
    // The order counts as well: files are reported in the order they were made, sys/9 before its
    // mirror sys/10.
    EXPECT_EQ(reply->files, c.files) << c.edit;
    ASSERT_TRUE(reply->project.has_value()) << c.edit;
    EXPECT_EQ(manifest_rev(), rev + 1) << c.edit;  // every file in one manifest write
    const SharedGameTables after = mine();
    ASSERT_TRUE(after);
    c.check(*after);

    // The same edit again changes nothing and stages nothing.
    auto again = save(edit_of(c.edit));
    ASSERT_TRUE(again) << c.edit;
    EXPECT_TRUE(again->files.empty()) << c.edit;
    EXPECT_FALSE(again->project.has_value()) << c.edit;
    EXPECT_EQ(manifest_rev(), rev + 1) << c.edit;
    // With nothing staged the overlay stamp stays where it was, so the same pointer is served.
    EXPECT_EQ(mine(), after) << c.edit;  // and the cached tables stay
  }
  // Only the records edited moved: every other item, toy and species reads as before.
  const SharedGameTables now = mine();
  for (std::size_t r = 0; r < before.items.items.size(); ++r) {
    if (r != 3) {
      EXPECT_EQ(now->items.items[r], before.items.items[r]) << r;
    }
  }
  for (std::size_t r = 0; r < before.toys.roster.size(); ++r) {
    if (r != 2) {
      EXPECT_EQ(now->toys.roster[r], before.toys.roster[r]) << r;
    }
  }
  // Each ghost.npc copy took the species record at its own T (0x40 and 0x80).
  for (const auto& [id, t] : {std::pair{"sys/9", 0x40}, std::pair{"sys/10", 0x80}}) {
    // Records are five bytes, four for the group and one for the level, so record 3 starts 3 * 5 =
    // 15 bytes into the table: 0x4F in sys/9 and 0x8F in sys/10. The range runs up to byte 20, not
    // including it.
    auto bytes = state.read_file_overlay_first(*disc, id);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(Bytes(bytes->begin() + t + 15, bytes->begin() + t + 20), (Bytes{5, 6, 7, 8, 50})) << id;
  }
}

TEST_F(GameData, RefusedTableEditsStageNothing) {
  struct Case {
    std::string edit;
    core::CommandError error;
  };
  // The species, zone, story and abilities cases each use the first key past the end of their
  // range; 320 is 0x140 in the message. A case with an empty message checks the error code alone.
  const Case cases[] = {
      {R"({"table":"species","id":128,"fields":{"group":[1,2,3,4],"level":1}})",
       {"TABLE_UNKNOWN_ENTRY", "There is no species record 128 (0\u2013127)."}},
      {R"({"table":"zone","id":244,"fields":{"pairs":[[0,0],[0,0],[0,0],[0,0],[0,0]],"arena":0,"flags":0,"area":0}})",
       {"TABLE_UNKNOWN_ENTRY", "There is no zone 244 (0\u2013243)."}},
      {R"({"table":"story","id":320,"fields":{"formation":[[7,1],[0,0],[0,0]],"arena":0,"flags":0,"area":0}})",
       {"TABLE_UNKNOWN_ENTRY", "There is no story battle 0x140 (0x100\u20130x13F)."}},
      {R"({"table":"abilities","toy":73,"fields":{"phases":[],"dims":[1,2,3]}})",
       {"TABLE_UNKNOWN_ENTRY", "There is no toy/73 (0\u201372)."}},
      // The disc is no Brimvale base: no behaviour table.
      {R"({"table":"behaviour","id":261,"value":1})",
       {"TABLE_NEEDS_BRIMVALE", "Story-battle behaviour is a Brimvale base's table; this EXE has none."}},
      {R"({"table":"shop","id":2,"items":[]})", {"SHOP_EMPTY", ""}},
      {R"({"table":"drop","code":500,"item":1})", {"DROP_CODE", ""}},
      {R"({"table":"template","index":2,"fields":{"name":"K","hp":1,"pp":1,"maxHp":1,"maxPp":1,"level":1,"spd":1,"atk":1,"def":1,"ppStat":1,"luck":1,"element":1,"affinity":1,"exp":1}})",
       {"TABLE_UNKNOWN_ENTRY", ""}},
      // Item 3's name and description are one text: they can't part.
      {R"({"table":"item","id":3,"fields":{"name":"Potion","price":1,"cls":1,"stat":0,"val":0,"stat2":0,"val2":0,"elem":0,"desc":"Item 3"}})",
       {"TEXT_SHARED", "The name and the description share one text in the EXE, so they can't be given different texts."}},
  };
  const std::uint64_t rev = manifest_rev();
  for (const Case& c : cases) {
    auto reply = save(edit_of(c.edit));
    ASSERT_FALSE(reply) << c.edit;
    EXPECT_EQ(reply.error().code, c.error.code) << c.edit << ": " << reply.error().message;
    if (!c.error.message.empty()) {
      EXPECT_EQ(reply.error().message, c.error.message) << c.edit;
    }
  }
  // Both checks run after the last case, so a single refusal that had staged a file would be
  // caught here.
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_TRUE((*state.project().lock())->manifest.entries.empty());

  // Accepted at the far ends of the same ranges.
  const char* edges[] = {
      R"({"table":"story","id":319,"fields":{"formation":[[7,1],[0,0],[0,0]],"arena":0,"flags":0,"area":0}})",
      R"({"table":"species","id":127,"fields":{"group":[1,2,3,4],"level":1}})",
  };
  // 319 is 0x13F, the last story battle, and 127 the last species record, so the refusals above
  // can't come from a limit set one too low.
  for (const char* edge : edges) {
    auto reply = save(edit_of(edge));
    EXPECT_TRUE(reply) << edge << ": " << reply.error().message;
  }
}

// The disc's templates hold level 0. A save is judged on the fields it
// writes: an HP typed into the Knight's row lands, level 0 kept with a note
// that says how to mend it; a level of 0 or 100 written is refused.
TEST_F(GameData, ATemplateSaveIsJudgedOnTheFieldsItWrites) {
  // The rest of the test depends on the disc holding an invalid level. If the synthetic set
  // changed this, the note expected below would never appear.
  ASSERT_EQ(mine()->growth.templates[0].level, 0);
  const std::string kept =
      "Level 0 is outside 1\u201399. This save left the level as it was; the game grows a member from its level, "
      "so set it to a level from 1 to 99.";
  // Starts from the row as the project holds it now and changes only what the caller's function
  // sets, so the save writes just those fields.
  const auto with = [&](auto change) {
    gd::TemplateFields knight = mine()->growth.templates[0];
    change(knight);
    return edit_of(R"({"table":"template","index":0,"fields":)" + core::json::to_text(knight) + "}");
  };
  auto hp = save(with([](gd::TemplateFields& k) { k.hp = 40; }));
  ASSERT_TRUE(hp) << hp.error().message;
  EXPECT_EQ(hp->files, std::vector<std::string>{"exe"});
  EXPECT_EQ(hp->notes, std::vector<std::string>{kept});
  EXPECT_EQ(mine()->growth.templates[0].hp, 40);
  EXPECT_EQ(mine()->growth.templates[0].level, 0);

  const std::uint64_t rev = manifest_rev();
  auto refused = save(with([](gd::TemplateFields& k) {
    // Level and HP are sent together, and the bad level refuses both: the revision doesn't move,
    // so HP stays 40 and isn't saved as 41.
    k.level = 100;
    k.hp = 41;
  }));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (core::CommandError{"LEVEL_RANGE", "Level 100 is outside 1\u201399."}));
  EXPECT_EQ(manifest_rev(), rev);

  // Mended: the level written, and no note. Then 0 written over it is refused.
  auto mended = save(with([](gd::TemplateFields& k) { k.level = 1; }));
  ASSERT_TRUE(mended) << mended.error().message;
  EXPECT_TRUE(mended->notes.empty());
  // Level 0 was tolerated in the first save because it was left alone. Here the project holds 1,
  // so 0 is a changed field and is judged.
  auto zero = save(with([](gd::TemplateFields& k) { k.level = 0; }));
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().code, "LEVEL_RANGE");
  EXPECT_EQ(mine()->growth.templates[0].level, 1);
}

TEST_F(GameData, GhostCopiesLandTogetherOrNotAtAll) {
  const std::string edit = R"({"table":"species","id":3,"fields":{"group":[5,6,7,8],"level":50}})";
  const Bytes sys9 = *core::fs::read_disc_file(*disc, "sys/9");
  Bytes sys10 = *core::fs::read_disc_file(*disc, "sys/10");

  // sys/10 too short for its table: the edit fails and sys/9 is not staged either.
  stage("sys/10", Bytes(sys10.begin(), sys10.begin() + 0x80 + 10));
  const cp::Manifest before = (*state.project().lock())->manifest;
  auto failed = save(edit_of(edit));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "DATA_BAD_FORMAT");
  // The cut sys/10 is itself staged, so the comparison is with the manifest after that staging. A
  // new sys/9 entry would mean the two copies had parted.
  EXPECT_EQ((*state.project().lock())->manifest, before);

  // sys/10 already holds the new record: only sys/9 changes.
  const Bytes record{5, 6, 7, 8, 50};
  // Puts the wanted bytes at record 3 of the mirror in advance: 0x80 for the table plus 15 for the
  // record.
  std::copy(record.begin(), record.end(), sys10.begin() + 0x80 + 15);
  stage("sys/10", sys10);
  auto reply = save(edit_of(edit));
  ASSERT_TRUE(reply) << reply.error().message;
  // A file whose bytes come out unchanged is left out of the result, so the mirror isn't staged a
  // second time.
  EXPECT_EQ(reply->files, std::vector<std::string>{"sys/9"});
  // The expected file is the disc's sys/9 with five bytes replaced, which shows that the writer
  // leaves the bytes around the record alone.
  Bytes want9 = sys9;
  std::copy(record.begin(), record.end(), want9.begin() + 0x40 + 15);
  EXPECT_EQ(*state.read_file_overlay_first(*disc, "sys/9"), want9);
}

TEST_F(GameData, AShopEditNamesTheShopsThatShareItsList) {
  // Shops 1, 4 and 9 share one list; every other shop has its own.
  std::vector<Bytes> lists;
  std::vector<std::size_t> list_of;
  // Shops 4 and 9 add no list and point at list 1. Shops 0 and 1 came first, so that is shop 1's
  // own list. From shop 5 on the list number falls behind the shop number: shop 5 uses list 4,
  // which holds the value 6. The 23 shops end up with 21 lists.
  for (std::size_t i = 0; i < 23; ++i) {
    const bool shared = i == 4 || i == 9;
    if (!shared) lists.push_back({static_cast<std::uint8_t>(i + 1)});
    list_of.push_back(shared ? 1 : lists.size() - 1);
  }
  stage("ovr/2", core::testing::shop_overlay(lists, list_of));
  auto joint = save(edit_of(R"({"table":"shop","id":4,"items":[30,31]})"));
  ASSERT_TRUE(joint) << joint.error().message;
  EXPECT_EQ(joint->files, std::vector<std::string>{"ovr/2"});
  // The reply names the other shops the change reached, not shop 4, which the caller asked for.
  EXPECT_EQ(joint->also, (std::vector<std::string>{"shop 1", "shop 9"}));
  const SharedGameTables t = mine();
  for (const std::size_t shop : {1, 4, 9}) EXPECT_EQ(t->shops.shops[shop].items, (std::vector<std::uint8_t>{30, 31}));

  // Split gives shop 9 a list of its own before the items are written. No other shop is reached,
  // and shops 1 and 4 stay on the shared list.
  auto split = save(edit_of(R"({"table":"shop","id":9,"items":[32],"split":true})"));
  ASSERT_TRUE(split) << split.error().message;
  EXPECT_TRUE(split->also.empty());
  EXPECT_EQ(mine()->shops.shops[1].items, (std::vector<std::uint8_t>{30, 31}));
  EXPECT_EQ(mine()->shops.shops[9].items, std::vector<std::uint8_t>{32});
}

TEST_F(GameData, HousesGetAZoneForTheirSong) {
  // Zone 1 plays song 0 in the synthetic set.
  auto same = find_or_add_zone_record(state, *disc, 0);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->zone, 1);
  EXPECT_TRUE(same->result.files.empty());

  auto taken = find_or_add_zone_record(state, *disc, 5);
  ASSERT_TRUE(taken) << taken.error().message;
  // No zone plays song 5, so an unused record is taken, the one at 0x28. The song goes into that
  // record's flags, as the check after the staging shows.
  EXPECT_EQ(taken->zone, 0x28);
  ASSERT_EQ(taken->result.files.size(), 2u);
  EXPECT_EQ(taken->result.files[0].id, "sys/9");
  EXPECT_EQ(taken->result.files[1].id, "sys/10");
  // Finding the zone only produces the two files. Until the caller stages them the project doesn't
  // have the new record, and another search wouldn't find it.
  ASSERT_TRUE(project::stage_project_files(state, state.lock_edits(), std::move(taken->result.files), "editor"));
  EXPECT_EQ(mine()->encounters.zones[0x28].flags, 5);

  // A second house with the same song shares the zone; another song takes the next.
  auto again = find_or_add_zone_record(state, *disc, 5);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->zone, 0x28);
  EXPECT_TRUE(again->result.files.empty());
  auto next = find_or_add_zone_record(state, *disc, 6);
  ASSERT_TRUE(next);
  // Record 0x28 is in use in the project's staged copy by now, so the search for a free one moves
  // on to 0x29.
  EXPECT_EQ(next->zone, 0x29);
}

TEST_F(GameData, OverlappingEditsFromTwoConnectionsAllLand) {
  auto app = make_app({});
  auto* shared = app->states.find<state::AppState>();
  shared->set_disc(disc);
  *shared->project().lock() = std::move(*state.project().lock());
  ASSERT_TRUE(project::reload_overlay(*shared));
  const std::uint64_t rev_before = (*shared->project().lock())->manifest.rev;
  auto handler = make_command_handler(app);

  // Two pages at once, 20 edits each: every edit reads both ghost.npc copies,
  // changes its own species record and stages both.
  constexpr std::uint32_t kEdits = 40;
  // Gives each record a level of its own, from 99 for id 0 down to 60 for id 39, so a value that
  // landed in the wrong record would be noticed.
  auto level_of = [](std::uint32_t id) { return 99 - id; };
  // Both pages use tables read before the first save. Their reads grow old as the other page
  // saves, but no two edits share a record, so none of them clash.
  const SharedGameTables held = mine();
  ASSERT_TRUE(held);
  std::vector<std::shared_ptr<dispatch::testing::TestLink>> links{std::make_shared<dispatch::testing::TestLink>(),
                                                                  std::make_shared<dispatch::testing::TestLink>()};
  std::vector<std::thread> pages;
  for (std::uint32_t page = 0; page < 2; ++page) {
    // Page 0 sends the even ids and page 1 the odd ones, each over its own link. The page number
    // is captured by value because the loop variable changes while the threads run.
    pages.emplace_back([&, page] {
      for (std::uint32_t id = page; id < kEdits; id += 2) {
        core::edit::Edit named;
        // Only the table and the key are looked at when the held record is searched for, so the
        // fields can stay empty.
        named.value = core::edit::SpeciesEdit{static_cast<std::uint8_t>(id), {}};
        const core::edit::Edit read = *held_table_record(*held, named);
        // Doubled braces are how the formatter writes a single brace; the plain pairs are the
        // places for id, level and read.
        const std::string args = fmt::format(
            R"({{"edit":{{"table":"species","id":{},"fields":{{"group":[1,2,3,4],"level":{}}}}},"read":{}}})", id,
            level_of(id), core::json::to_text(read));
        handler(dispatch::testing::json_call(links[page], "data_set", args), shell::Responder(links[page], id));
      }
    });
  }
  for (std::thread& t : pages) t.join();
  for (std::uint32_t id = 0; id < kEdits; ++id) {
    // Joining the threads only means that the calls were handed over. The answers may come later,
    // so each is waited for on the link its id was sent over.
    const auto answer = links[id % 2]->wait(id, std::chrono::minutes(1));
    ASSERT_TRUE(answer) << id;
    EXPECT_EQ(answer->kind, dispatch::testing::Answer::Kind::Resolve) << id << ": " << answer->text;
    EXPECT_NE(answer->text.find(R"("files":["sys/9","sys/10"])"), std::string::npos) << id << ": " << answer->text;
  }
  EXPECT_EQ((*shared->project().lock())->manifest.rev, rev_before + kEdits);  // one manifest write each
  // The fixture's cache was filled from another state, and its key is just disc and stamp. A new
  // cache makes sure these tables come from the shared project.
  GameDataCache fresh;
  auto tables = project_game_data(*shared, fresh);
  ASSERT_TRUE(tables) << tables.error().message;
  std::vector<std::uint32_t> lost;
  for (std::uint32_t id = 0; id < kEdits; ++id) {
    // Losses are collected before the check, so a failure reports how many edits disappeared and
    // not just the first one.
    if ((*tables)->encounters.species[id].level != level_of(id)) lost.push_back(id);
  }
  EXPECT_TRUE(lost.empty()) << lost.size() << " of " << kEdits << " acknowledged edits were lost";
}

// An item edit and a toy edit both write the executable: started at once,
// each reads it under the edit lock after the other's staging, so both land.
TEST_F(GameData, AnItemAndAToyEditAtOnceBothLandInTheExecutable) {
  const SharedGameTables held = mine();
  ASSERT_TRUE(held);
  core::edit::ToyFields toy = core::edit::toy_row_reply(held->toys.roster[2]);
  toy.pp = 9;
  toy.category = 6;
  const core::edit::Edit item = edit_of(
      R"({"table":"item","id":3,"fields":{"name":"Item 3","price":77,"cls":2,"stat":1,"val":5,"stat2":0,"val2":-3,"elem":4,"desc":"Item 3"}})");
  const core::edit::Edit row = edit_of(R"({"table":"toy","row":2,"fields":)" + core::json::to_text(toy) + "}");
  // Both reads are made before either save starts, so neither caller knows of the other's change.
  // They edit different records, which makes this a race over one file and not a clash over a
  // field.
  const core::edit::Edit item_read = read_of(item);
  const core::edit::Edit row_read = read_of(row);
  const std::uint64_t rev = manifest_rev();
  // A result can't be left without a value, so both start as errors. If one of the functions below
  // didn't run, its check would fail.
  core::CommandResult<DataSetReply> first = std::unexpected(core::CommandError{});
  core::CommandResult<DataSetReply> second = std::unexpected(core::CommandError{});
  core::testing::run_at_once([&] { first = data_set_body(state, cache, item, item_read); },
                             [&] { second = data_set_body(state, cache, row, row_read); });
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_EQ(first->files, std::vector<std::string>{"exe"});
  EXPECT_EQ(second->files, std::vector<std::string>{"exe"});
  EXPECT_EQ(manifest_rev(), rev + 2);  // one manifest write each
  const SharedGameTables after = mine();
  ASSERT_TRUE(after);
  // If both saves had started from the same copy of the executable, the later staging would have
  // replaced the earlier one, and one of these two values would be back to the old one.
  EXPECT_EQ(after->items.items[3].price, 77) << "the item edit was lost";
  EXPECT_EQ(after->toys.roster[2].pp, 9) << "the toy edit was lost";
}

TEST_F(GameData, DataSetAnswersThroughTheDispatcher) {
  auto app = make_app({});
  auto* shared = app->states.find<state::AppState>();
  shared->set_disc(disc);
  auto handler = make_command_handler(app);
  auto link = std::make_shared<dispatch::testing::TestLink>();
  // Sends one data_set call and returns its answer. When none arrives the failure is recorded and
  // an empty answer is returned, so the checks that follow still have something to read.
  auto call = [&](std::uint32_t id, const char* args) {
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, "data_set", args), shell::Responder(link, id)));
    auto answer = link->wait(id);
    EXPECT_TRUE(answer);
    return answer ? *answer : dispatch::testing::Answer{};
  };
  const SharedGameTables held = mine();
  ASSERT_TRUE(held);
  const std::uint16_t was = held->items.drop_remap[5];
  // If the disc already held 42 here, the save would change nothing and the reply would list no
  // files, so the test would prove nothing.
  ASSERT_NE(was, 42);
  const std::string set_42 = fmt::format(
      R"({{"edit":{{"table":"drop","code":5,"item":42}},"read":{{"table":"drop","code":5,"item":{}}}}})", was);
  // No project is open in this app.
  auto none = call(1, set_42.c_str());
  EXPECT_NE(none.kind, dispatch::testing::Answer::Kind::Resolve);
  EXPECT_NE(none.text.find("Open or create a project to save edits."), std::string::npos) << none.text;

  *shared->project().lock() = std::move(*state.project().lock());
  ASSERT_TRUE(project::reload_overlay(*shared));
  auto staged = call(2, set_42.c_str());
  EXPECT_EQ(staged.kind, dispatch::testing::Answer::Kind::Resolve) << staged.text;
  EXPECT_EQ(staged.text.rfind(R"({"project":{"path":)", 0), 0u) << staged.text;
  EXPECT_NE(staged.text.find(R"("files":["ovr/4"],"also":[],"notes":[],"now":{"table":"drop","code":5,"item":42},)"
                             R"("clashes":[]})"),
            std::string::npos)
      << staged.text;
  // The same save again: the project already holds it.
  auto repeat = call(3, set_42.c_str());
  // The repeated call still sends the old value as its read. That is no clash, because the project
  // already holds the 42 the caller wants; nothing is written and the project is null in the
  // reply.
  EXPECT_EQ(repeat.text, R"({"project":null,"files":[],"also":[],"notes":[],)"
                         R"("now":{"table":"drop","code":5,"item":42},"clashes":[]})");

  // Refused before anything is written: a key too wide for its table, and a
  // read of another table or another record.
  struct Refusal {
    const char* args;
    const char* text;  // found in the refusal
  };
  // Species 300 doesn't fit the one-byte key and is refused while the arguments are read, unlike
  // 128, which fits and is refused later as an unknown record. In the other two cases edit and
  // read are valid alone but don't name the same record.
  const Refusal refusals[] = {
      {R"({"edit":{"table":"species","id":300,"fields":{"group":[1,2,3,4],"level":1}},)"
       R"("read":{"table":"species","id":300,"fields":{"group":[1,2,3,4],"level":1}}})",
       "data_set's \u201Cedit"},
      {R"({"edit":{"table":"drop","code":5,"item":7},"read":{"table":"shop","id":5,"items":[1]}})",
       "The values read are of the shop table, but the edit is of the drop table."},
      {R"({"edit":{"table":"drop","code":5,"item":7},"read":{"table":"drop","code":6,"item":42}})",
       "The values read are of drop code 6, but the edit is of drop code 5."},
  };
  const std::uint64_t rev = (*shared->project().lock())->manifest.rev;
  std::uint32_t id = 4;
  for (const Refusal& r : refusals) {
    auto refused = call(id++, r.args);
    EXPECT_NE(refused.kind, dispatch::testing::Answer::Kind::Resolve) << r.args;
    EXPECT_NE(refused.text.find(r.text), std::string::npos) << r.args << ": " << refused.text;
  }
  // The revision is taken after the successful save, so it covers the three refusals alone.
  EXPECT_EQ((*shared->project().lock())->manifest.rev, rev);
}

}  // namespace
}  // namespace tw::editor::commands
