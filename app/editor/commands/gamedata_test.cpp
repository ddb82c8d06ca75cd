/*
 * Exercises the game tables as read from the disc and as the project overlays them, then enemy
 * edits and the commands that expose both. The fixture builds a disc in memory, creates a project
 * for it in a temporary directory and shares one GameDataCache between the retail and project
 * readers. Tests stage files into the project and then check which cached tables survive, what the
 * next load answers and what the manifest holds. Pointer equality stands for a cache hit, equality
 * of the pointed-to tables for equal contents.
 */
#include "editor/commands/gamedata.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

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
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace gd = core::gamedata;
using core::Bytes;

// Opens a built disc from memory, with `name` as its image path. The volume, executable and file
// table are all read while `image` is still whole; only then is everything moved into the
// OpenDisc.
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

core::testing::BuiltDisc build(const core::testing::GameTablesSet& set) {
  core::testing::DiscBuilder builder;
  // sys/3 is a filler file that no table reads, so tests can restage it to change the project
  // without changing a table.
  set.apply(builder).file("sys/3", Bytes(100, 3));
  return builder.build();
}

// Order matters in SetUp: the disc is open before the project, which takes its disc reference from
// it, and reload_overlay comes last, once the state holds both.
class GameData : public ::testing::Test {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    built = build(core::testing::full_game_tables_set());
    disc = open_disc(built, "game.bin");
    state.set_disc(disc);
    auto made = cp::create_project({dir.path(), "Data", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *state.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(state));
  }

  // Null after a failed load, with the failure already recorded; EXPECT is used because gtest's
  // ASSERT macros need a function returning void.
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
  void stage(const std::string& id, Bytes bytes) {
    auto staged = project::stage_project_file(state, id, std::move(bytes), "editor");
    ASSERT_TRUE(staged) << staged.error().message;
  }
  // The manifest's revision, compared before and after refused edits to show that none of them
  // staged anything.
  std::uint64_t manifest_rev() { return (*state.project().lock())->manifest.rev; }

  // Declared first and so destroyed last: the project's directory outlives the state that holds
  // the project.
  core::testing::TempDir dir;
  core::testing::BuiltDisc built;
  std::shared_ptr<const core::fs::OpenDisc> disc;
  state::AppState state;
  GameDataCache cache;
};

TEST_F(GameData, RepeatedLoadsShareAndAnyStagingReloads) {
  const SharedGameTables first = retail();
  ASSERT_TRUE(first);
  EXPECT_EQ(retail(), first);
  // Nothing staged: the project's tables are the retail ones themselves.
  EXPECT_EQ(mine(), first);

  // A staging no table reads still makes the project's tables stale.
  stage("sys/3", Bytes(100, 4));
  const SharedGameTables after = mine();
  ASSERT_TRUE(after);
  // A new object with equal contents: the staging forced a reload although no table's bytes
  // changed.
  EXPECT_NE(after, first);
  EXPECT_EQ(*after, *first);
  EXPECT_EQ(mine(), after);   // and then kept
  EXPECT_EQ(retail(), first);  // the retail entry is untouched

  // The same image opened again keeps the retail entry; another path reloads.
  state.set_disc(open_disc(built, "game.bin"));
  EXPECT_EQ(retail(), first);
  state.set_disc(open_disc(built, "other.bin"));
  const SharedGameTables other = retail();
  EXPECT_NE(other, first);
  EXPECT_EQ(*other, *first);
}

TEST_F(GameData, ConcurrentMissesLoadOnce) {
  // Retail and project readers at once on an empty cache: each slot loads
  // once, the project slot shares the retail tables, and nothing deadlocks.
  std::vector<SharedGameTables> got(8);
  // `got` has its full size before the first thread starts, so each thread writes its own element
  // and nothing reallocates. Even indexes read retail, odd ones the project.
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = i % 2 == 0 ? retail() : mine(); });
  }
  // Joining first makes every write to `got` visible to the comparison below.
  for (auto& t : threads) t.join();
  for (const SharedGameTables& t : got) EXPECT_EQ(t, got[0]);
}

TEST_F(GameData, AFailedProjectLoadLeavesTheRetailTables) {
  const SharedGameTables first = retail();
  // Staging accepts the bytes as they are; the profile is decoded only when the tables load. A
  // hundred zeros give a profile offset of 0, which the parser refuses.
  stage("enemy/60", Bytes(100, 0));
  auto failed = project_game_data(state, cache);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (core::CommandError{"DATA_BAD_FORMAT", "enemy/60: profile offset 0x0 is past the end"}));
  // Encounters come from the same project load, so a bad enemy file refuses them too.
  EXPECT_FALSE(project_encounters(state, cache).has_value());
  EXPECT_EQ(retail(), first);
  // Putting the disc's copy back serves the retail tables again.
  stage("enemy/60", *core::fs::read_disc_file(*disc, "enemy/60"));
  // Pointer equality, not just equal values: once the staged copy matches the disc's, the project
  // is back to sharing the retail tables.
  EXPECT_EQ(mine(), first);
}

TEST_F(GameData, AStagedTableFileThatCannotBeServedFailsTheLoad) {
  const SharedGameTables first = retail();
  // Another enemy's valid file, so the bytes differ from the disc's enemy/9 and the manifest keeps
  // the entry that is looked up below.
  stage("enemy/9", *core::fs::read_disc_file(*disc, "enemy/10"));
  stage("sys/3", Bytes(100, 5));
  // The enemy's object goes bad; reopening serves every other file.
  {
    // The slot's lock is released at the end of this block, before reload_overlay works on the
    // same state.
    auto slot = state.project().lock();
    const std::string digest = (*slot)->manifest.entries.at("enemy/9").current.sha256;
    // An object's path is derived from its SHA-256, so new text under the old name no longer
    // matches its digest and the load answers BLOB_CORRUPT.
    ASSERT_TRUE(cp::write_text_atomic(*cp::blob_path((*slot)->objects_dir(), digest), "tampered"));
  }
  ASSERT_TRUE(project::reload_overlay(state));
  auto failed = project_game_data(state, cache);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "BLOB_CORRUPT");
  EXPECT_EQ(retail(), first);
}

// The empty state has no project either, yet even the enemy edit answers NO_DISC: the disc is
// checked before the project.
TEST_F(GameData, NoDisc) {
  state::AppState empty;
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(retail_game_data(empty, cache).error(), no_disc);
  EXPECT_EQ(project_game_data(empty, cache).error(), no_disc);
  EXPECT_EQ(data_items_body(empty, cache, true).error(), no_disc);
  EXPECT_EQ(stage_enemy_edit(empty, 5, {}).error(), no_disc);
}

TEST_F(GameData, ReadCommandsPickTheProjectOrTheDisc) {
  // The project's executable renames item 3.
  core::testing::GameTablesSet set = core::testing::full_game_tables_set();
  // Item names sit 16 bytes apart, so item 3's text is at 0x801B8000 + 48 = 0x801B8030.
  set.exe.text(0x801B8000 + 16 * 3, "Potion");
  stage("exe", set.exe.exe(0x801BA000));
  auto project_items = data_items_body(state, cache, false);
  auto retail_items = data_items_body(state, cache, true);
  ASSERT_TRUE(project_items && retail_items);
  EXPECT_EQ(project_items->items[3].name, "Potion");
  EXPECT_EQ(retail_items->items[3].name, "Item 3");

  // An executable that doesn't open as a PS-X EXE: the tables read the disc's.
  stage("exe", Bytes(4096, 0x11));
  // This staging replaced the renamed executable, so item 3 reads as on the disc again instead of
  // the load failing.
  auto fallback = data_items_body(state, cache, false);
  ASSERT_TRUE(fallback) << fallback.error().message;
  EXPECT_EQ(fallback->items, retail_items->items);

  auto enemy = data_enemy_body(state, cache, 7);
  ASSERT_TRUE(enemy);
  EXPECT_EQ(enemy->profile.name, "Enemy 7");
  // Nothing is staged for enemy/7, so its raw bytes are the disc's, whatever happened to the
  // executable.
  EXPECT_EQ(enemy->raw, enemy->retail_raw);
  EXPECT_FALSE(enemy->staged);
  // The nearest indexes outside the valid range 2 to 111.
  for (const std::uint16_t index : {1, 112}) {
    EXPECT_EQ(data_enemy_body(state, cache, index).error(),
              (core::CommandError{"TABLE_UNKNOWN_ENTRY", fmt::format("no enemy profile for enemy/{}", index)}));
  }
}

TEST_F(GameData, EnemyEditsStageAndNameWhatDiffersFromTheDisc) {
  auto fields = [&](std::uint16_t n) {
    auto tables = project_game_data(state, cache);
    // The enemy list begins at enemy 2, so enemy 12 is element 10.
    return core::edit::enemy_fields_from_profile((*tables)->enemies[n - 2]);
  };
  // On this disc enemy 12 has level 12 and gold 12, so raising the level to 13 is the only
  // difference the first edit reports.
  core::edit::EnemyFields f = fields(12);
  f.level = 13;
  auto first = stage_enemy_edit(state, 12, f);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(first->project.has_value());
  EXPECT_EQ(first->edited, std::vector<std::string>{"level"});
  EXPECT_EQ(core::json::to_text(*first).rfind(R"({"project":{)", 0), 0u);

  // A second edit starts from the staged copy: the level stays 13.
  f = fields(12);
  EXPECT_EQ(f.level, 13);
  f.gold = 99;
  auto second = stage_enemy_edit(state, 12, f);
  ASSERT_TRUE(second);
  // `edited` compares with the disc, not with the previous staging: the second edit touches only
  // gold, yet level is still listed.
  EXPECT_EQ(second->edited, (std::vector<std::string>{"level", "gold"}));
  auto detail = data_enemy_body(state, cache, 12);
  ASSERT_TRUE(detail);
  EXPECT_TRUE(detail->staged);
  EXPECT_NE(detail->raw, detail->retail_raw);

  // Back to the disc's values: nothing differs and the project keeps no entry.
  f.level = 12;
  f.gold = 12;
  auto back = stage_enemy_edit(state, 12, f);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->edited.empty());
  // An edit that brings back the disc's bytes drops the entry rather than staging an identical
  // copy.
  EXPECT_TRUE((*state.project().lock())->manifest.entries.empty());

  struct Refusal {
    std::uint16_t n;
    std::string name;
    core::CommandError error;
  };
  const Refusal refusals[] = {
      {1, "x", {"TABLE_UNKNOWN_ENTRY", "enemy/1 has no profile (2\u2013111)"}},
      {112, "x", {"TABLE_UNKNOWN_ENTRY", "enemy/112 has no profile (2\u2013111)"}},
      {5, std::string(20, 'n'), {"ENEMY_NAME_LONG", "The name is 20 characters; the field holds 19."}},
  };
  const std::uint64_t rev = manifest_rev();
  for (const Refusal& r : refusals) {
    // Every refusal starts from enemy 5's valid fields, so only the index or the name can be at
    // fault. The name of 20 characters is one over the limit.
    core::edit::EnemyFields g = fields(5);
    g.name = r.name;
    EXPECT_EQ(stage_enemy_edit(state, r.n, g).error(), r.error) << r.n;
  }
  EXPECT_EQ(manifest_rev(), rev);
}

// Built without the fixture because it needs a disc whose own enemy/60 can't be decoded.
TEST(GameDataEnemyEdit, TheDiscsCopyIsDecodedBeforeAnythingIsStaged) {
  project::install_project_hooks();
  core::testing::GameTablesSet set = core::testing::full_game_tables_set();
  Bytes no_profile(28, 0);
  // Byte 25 is the second byte of the little-endian offset at 24, so 0x10 there reads as 0x1000.
  no_profile[25] = 0x10;  // the profile at 0x1000, past the disc's one sector
  set.files["enemy/60"] = no_profile;
  const auto built = build(set);
  const auto disc = open_disc(built, "game.bin");
  core::testing::TempDir dir;
  state::AppState state;
  state.set_disc(disc);
  // The disc's bad profile isn't reported yet: a missing project is refused before the file is
  // decoded.
  EXPECT_EQ(stage_enemy_edit(state, 60, {}).error(),
            (core::CommandError{"NO_PROJECT", "Open or create a project to save edits."}));

  auto made = cp::create_project({dir.path(), "Data", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
  ASSERT_TRUE(made.has_value());
  *state.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
  ASSERT_TRUE(project::reload_overlay(state));
  core::testing::EnemyFileSpec spec;
  spec.level = 3;
  // The project's copy is valid, which leaves the disc's copy as the only one that can fail the
  // edit below.
  ASSERT_TRUE(project::stage_project_file(state, "enemy/60", core::testing::enemy_file(spec), "editor"));
  const cp::Manifest before = (*state.project().lock())->manifest;

  auto profile = gd::parse_enemy_file("enemy/60", 60, core::testing::enemy_file(spec), false);
  core::edit::EnemyFields f = core::edit::enemy_fields_from_profile(*profile);
  f.level = 4;
  auto edit = stage_enemy_edit(state, 60, f);
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error(), (core::CommandError{"DATA_BAD_FORMAT", "enemy/60: profile offset 0x1000 is past the end"}));
  // The entry staged above must survive too, so the whole manifest is compared.
  EXPECT_EQ((*state.project().lock())->manifest, before);
}

TEST_F(GameData, CommandsAnswerThroughTheDispatcher) {
  auto app = make_app({});
  // The app has an AppState of its own, so the disc is handed over here; the fixture's project
  // stays behind.
  app->states.find<state::AppState>()->set_disc(disc);
  auto handler = make_command_handler(app);
  auto link = std::make_shared<dispatch::testing::TestLink>();
  struct Call {
    const char* command;
    const char* args;
    const char* starts;  // the answer's first bytes
  };
  const Call calls[] = {
      {"data_items", "{}", R"({"items":[{"id":0,)"},
      {"data_shops", R"({"retail":true})", R"({"file":"ovr/2","tableOffset":122368,)"},
      {"data_growth", R"({"retail":null})", R"({"templates":[{"name":"Knigh",)"},
      {"data_toys", "{}", R"({"roster":[{"row":0,)"},
      {"data_encounters", "{}", R"({"file":"sys/9","tableOffset":64,"mirror":"sys/10","mirrorOffset":128,)"},
      {"data_enemies", "{}", R"([{"id":2,)"},
      {"data_enemy", R"({"index":7})", R"({"profile":{"id":7,)"},
  };
  std::uint32_t id = 1;
  for (const Call& c : calls) {
    // Each call gets a fresh id, and the answer is awaited by that id on the link they share.
    ASSERT_TRUE(handler(dispatch::testing::json_call(link, c.command, c.args), shell::Responder(link, id)));
    auto answer = link->wait(id);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_EQ(answer->kind, dispatch::testing::Answer::Kind::Resolve) << c.command << " " << answer->text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(answer->text.rfind(c.starts, 0), 0u) << c.command << " " << answer->text.substr(0, 120);
    ++id;
  }
  // Index 5 is valid, but `fields` carries only a name: the arguments must be refused for the
  // fields left out, not filled with defaults.
  ASSERT_TRUE(handler(dispatch::testing::json_call(link, "edits_enemy_stage", R"({"index":5,"fields":{"name":"x"}})"),
                      shell::Responder(link, id)));
  auto refused = link->wait(id);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->kind, dispatch::testing::Answer::Kind::Resolve);
  EXPECT_NE(refused->text.find("missing field"), std::string::npos) << refused->text;
}

}  // namespace
}  // namespace tw::editor::commands
