// The start card on a retail project and on a Brimvale-shaped base: what
// reads back after an edit, the refusals that stage nothing, an edit that
// changes nothing staging nothing, and a start edit beside a table edit of
// the same executable, both kept.

#include "editor/commands/gamedata/start.hpp"

#include <gtest/gtest.h>

#include "editor/commands/gamedata/walk.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace t = core::testing;
using core::Bytes;
using core::CommandError;

// The retail test expects this text twice, as the card's reason and as the message of the
// START_NEEDS_BRIMVALE refusal, so both must be worded alike.
constexpr const char* kRetailReason =
    "A retail project starts with the retail opening: the Knight alone at level 1, and the story gives the Baby. "
    "Build the project on a Brimvale base (Build on a base\u2026) to set the start here.";

// The game tables' disc with a boot map: a new game begins on chunk 12 at
// (64, 80), which the area pack table serves with npc/5 (a scene pack);
// chunk 12 is floor at -100; the Knight starts at level 1, the Baby at 3. `brimvale` false leaves the boot map out.
// The two party template rows: the Knight at level 1, the Baby at level 3.
Bytes start_template_rows() {
  // Two rows of 40 bytes. The zero fill also ends each name, because the copy below stops before
  // the terminator.
  Bytes rows(80, 0);
  const struct {
    const char* name;
    std::uint16_t level, hp, pp;
  } members[] = {{"Knight", 1, 20, 10}, {"Baby", 3, 30, 12}};
  for (std::size_t i = 0; i < 2; ++i) {
    // Row i begins at 40 * i, so the Baby's row begins at byte 40 and its level, at offset 20 of
    // the row, lands on byte 60.
    std::uint8_t* p = rows.data() + 40 * i;
    for (std::size_t k = 0; members[i].name[k] != 0; ++k) p[k] = static_cast<std::uint8_t>(members[i].name[k]);
    // HP and PP are each stored twice, at offsets 12 and 14 and again at 16 and 18, with equal
    // numbers: the Knight has 20 and 10 in both pairs.
    core::store_u16le(p + 12, members[i].hp);
    core::store_u16le(p + 14, members[i].pp);
    core::store_u16le(p + 16, members[i].hp);
    core::store_u16le(p + 18, members[i].pp);
    core::store_u16le(p + 20, members[i].level);
    for (std::size_t k = 22; k < 30; k += 2) core::store_u16le(p + k, 10);
  }
  return rows;
}

// Builds a small disc in memory, opens it in an AppState and makes a project on it, so that the
// commands run against real bytes. A test calls open() itself, since NeedADisc relies on there
// being no disc.
class StartCommands : public ::testing::Test {
 protected:
  void SetUp() override { project::install_project_hooks(); }
  // `brimvale` puts the boot map on the disc and registers its layout, while `base` marks the app
  // as having a mounted base. The tests that edit the start pass true for both, the retail test
  // false for both.
  void open(bool brimvale, bool base) {
    t::GameTablesSet set = t::full_game_tables_set();
    set.exe.templates(start_template_rows());
    Bytes& ovr2 = set.files["ovr/2"];
    const std::size_t at = core::container::kChunkPackTableOffset;
    // The table's first word has to exist before it is zeroed. With no pairs in ovr/2, the start
    // pack can only come from the boot map's own pair, chunk 12 with pack 5.
    if (ovr2.size() < at + 4) ovr2.resize(at + 4, 0);
    core::store_u32le(ovr2.data() + at, 0);  // no chunk pairs
    retail = core::edit::scene::test::scene_retail();
    set.files["npc/5"] = retail;
    t::DiscBuilder builder;
    set.apply(builder);
    builder.chunk(12, t::walk_layer_chunk(t::height_layer(-100)));
    t::BootMapSpec spec;
    // The order is chunk, x, y, z, angle. The y of -100 matches the height layer of chunk 12
    // above, so the record stands on the floor.
    spec.record = {12, 64, -100, 80, core::edit::boot::angle_of_facing(5)};
    spec.named = {{12, 5}};
    if (brimvale) t::with_boot_map(builder, spec);
    const t::BuiltDisc built = builder.build();
    // The layout is worked out from the finished disc, so this can't move above build().
    if (brimvale) core::layout::register_exe_layout(t::boot_map_layout(built, spec));
    disc = t::open_built_disc(built);
    app.set_disc(disc);
    if (base) app.set_base(std::make_shared<const state::MountedBase>());
    auto made = cp::create_project({dir.path(), "Start", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    // A failed ASSERT in a helper leaves only the helper: the test that called open() would still
    // run on.
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // The reload is handed only the app, so the new project has to be in place there first.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Gives the project's staged bytes when there are some, else the disc's. A file that can't be
  // read comes back empty.
  Bytes project_file(const std::string& id) { return app.read_file_overlay_first(*disc, id).value_or(Bytes{}); }
  core::gamedata::TemplateFields project_row(std::uint8_t row) {
    return core::edit::read_template_row(project_file("exe"), row).value();
  }
  // An edit that keeps both levels and empties the card. The levels are read from the project at
  // each call, so after a Knight at level 5 is staged this gives 5 again, not the disc's 1.
  StartEdit plain_edit() {
    return {project_row(0).level, project_row(1).level, false, {}, {}, std::nullopt};
  }

  // Members are destroyed in reverse order, so the folder is removed only after the app that holds
  // the project in it.
  t::TempDir dir;
  Bytes retail;
  state::DiscHandle disc;
  state::AppState app;
  GameDataCache cache;
};

TEST(StartEditJson, RubiesMayBeLeftOutAndOtherKeysAreIgnored) {
  // "note" is not a field of StartEdit, and parsing passes over it.
  auto full = core::json::from_text<StartEdit>(
      R"({"level":3,"babyLevel":4,"baby":true,"items":[3,1005],"flags":[64],"rubies":250,"note":"x"})");
  ASSERT_TRUE(full.has_value()) << full.error().message;
  EXPECT_EQ(*full, (StartEdit{3, 4, true, {3, 1005}, {64}, 250}));
  auto none = core::json::from_text<StartEdit>(R"({"level":3,"babyLevel":4,"baby":false,"items":[],"flags":[]})");
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_FALSE(none->rubies.has_value());
  // An explicit null parses as well as a missing key does.
  EXPECT_TRUE(core::json::from_text<StartEdit>(R"({"level":3,"babyLevel":4,"baby":false,"items":[],"flags":[],"rubies":null})"));
  // Here "items" is missing. Only "rubies" is declared `defaulted`, so leaving out another field
  // is an error.
  EXPECT_FALSE(core::json::from_text<StartEdit>(R"({"level":3,"babyLevel":4,"baby":false,"flags":[]})"));
}

TEST_F(StartCommands, NeedADisc) {
  EXPECT_EQ(start_get(app, cache).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(start_set(app, cache, {}).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(StartCommands, ARetailProjectReadsOnly) {
  open(false, false);
  auto card = start_get(app, cache);
  ASSERT_TRUE(card.has_value()) << card.error().message;
  EXPECT_FALSE(card->supported);
  EXPECT_EQ(card->reason, kRetailReason);
  EXPECT_FALSE(card->pack.has_value());
  EXPECT_FALSE(card->starter.has_value());
  EXPECT_EQ(card->rubies_now, 100u);
  EXPECT_EQ(card->knight.name, project_row(0).name);
  EXPECT_EQ(card->knight.level, project_row(0).level);
  EXPECT_EQ(card->knight.hp, project_row(0).max_hp);
  ASSERT_EQ(card->knight.levels.size(), 99u);
  EXPECT_EQ(card->baby_member.name, project_row(1).name);
  EXPECT_EQ(card->base_equipped, (std::vector<std::uint16_t>{19, 73, 121, 127}));
  EXPECT_EQ(card->base_key_items, (std::vector<std::uint16_t>{514, 515}));
  // The refusal doesn't depend on what is asked: this edit keeps the levels and has an empty card.
  EXPECT_EQ(start_set(app, cache, plain_edit()).error(), (CommandError{"START_NEEDS_BRIMVALE", kRetailReason}));
}

TEST_F(StartCommands, ACardWrittenReadsBack) {
  open(true, true);
  auto first = start_get(app, cache);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_TRUE(first->supported);
  EXPECT_FALSE(first->reason.has_value());
  EXPECT_EQ(first->pack, 5u);
  EXPECT_FALSE(first->starter.has_value());  // no scene at the boot spot yet

  StartEdit edit = plain_edit();
  // From the template's level 1 this gives level 5.
  edit.level = static_cast<std::uint16_t>(project_row(0).level + 4);
  edit.baby = true;
  edit.rubies = 5000;
  // 514 is also one of the base's key items, yet it is accepted and has to read back in its place
  // in the list.
  edit.items = {3, 514, 1005};
  edit.flags = {0x40, 0x41};
  auto set = start_set(app, cache, edit);
  ASSERT_TRUE(set.has_value()) << set.error().message;
  EXPECT_TRUE(set->project.has_value());
  const StartCard& info = set->info;
  ASSERT_TRUE(info.starter.has_value());  // the scene was added at the spot
  EXPECT_TRUE(info.baby);
  EXPECT_EQ(info.rubies, 5000u);
  EXPECT_EQ(info.rubies_now, 5000u);
  EXPECT_EQ(info.items, edit.items);
  EXPECT_EQ(info.flags, edit.flags);
  EXPECT_EQ(info.knight.level, edit.level);
  // The levels list starts at level 1, so level 5 is entry 4, with HP first and PP second.
  EXPECT_EQ(info.knight.hp, info.knight.levels[edit.level - 1][0]);
  EXPECT_EQ(info.knight.pp, info.knight.levels[edit.level - 1][1]);
  // The reply is made from the new bytes before they are staged, so a fresh read has to give the
  // same card.
  EXPECT_EQ(start_get(app, cache).value(), info);
  EXPECT_EQ(boot_get(app).value().starter, info.starter);

  // The same edit again stages nothing.
  auto again = start_set(app, cache, edit);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // A reply without a project is how the caller learns that nothing was staged.
  EXPECT_FALSE(again->project.has_value());
  EXPECT_EQ(again->info, info);

  // Emptied: the card reads back empty, the levels stay.
  StartEdit emptied = plain_edit();
  // plain_edit() ran after the first edit was staged, so it asks for level 5 and isn't refused for
  // going below the base's level.
  auto empty = start_set(app, cache, emptied);
  ASSERT_TRUE(empty.has_value()) << empty.error().message;
  EXPECT_FALSE(empty->info.baby);
  EXPECT_FALSE(empty->info.rubies.has_value());
  EXPECT_EQ(empty->info.rubies_now, 100u);
  EXPECT_TRUE(empty->info.items.empty());
  EXPECT_TRUE(empty->info.flags.empty());
  EXPECT_EQ(empty->info.knight.level, edit.level);
}

TEST_F(StartCommands, RefusalsStageNothing) {
  open(true, true);
  const Bytes exe = project_file("exe");
  const Bytes pack = project_file("npc/5");
  const std::uint16_t baby_level = project_row(1).level;
  // The `low` case asks for one level less. From 3 that is 2, still within 1 to 99, so only the
  // rule about the base's level can refuse it; from 1 it would be 0 and break the range rule too.
  ASSERT_GT(baby_level, 1);
  struct Case {
    StartEdit edit;
    std::string code;
    std::string message;
  };
  StartEdit rubies = plain_edit();
  // One more than the cap of 999999, the smallest amount that is refused.
  rubies.rubies = 1000000;
  StartEdit toy = plain_edit();
  toy.items = {1005, 1005};
  StartEdit flag = plain_edit();
  flag.flags = {0xFD};
  StartEdit low = plain_edit();
  low.baby_level = static_cast<std::uint16_t>(baby_level - 1);
  StartEdit high = plain_edit();
  high.level = 100;
  const Case cases[] = {
      {rubies, "START_RUBIES", "1000000 rubies is past the game's cap of 999999."},
      {toy, "START_ITEM", "Quinder Toy 5 is in the list twice; a toy is owned once."},
      {flag, "START_FLAG", "Flag 0x0FD isn't a flag to SET: SET 0xFD wipes flags 0\u201363."},
      {low, "START_LEVEL",
       "The base's " + project_row(1).name + " starts at level " + std::to_string(baby_level) +
           "; a start can't go below it."},
      {high, "START_LEVEL", "Level 100 is outside 1\u201399."},
  };
  // Each edit differs from a plain one in a single field, so the code shows which check refused
  // it. The bytes are compared after the loop, which covers all the cases at once.
  for (const Case& c : cases) {
    auto got = start_set(app, cache, c.edit);
    ASSERT_FALSE(got.has_value()) << c.code;
    EXPECT_EQ(got.error(), (CommandError{c.code, c.message}));
  }
  EXPECT_EQ(project_file("exe"), exe);
  EXPECT_EQ(project_file("npc/5"), pack);
}

TEST_F(StartCommands, AStartEditBesideATableEditBothLand) {
  open(true, true);
  StartEdit edit = plain_edit();
  edit.level = static_cast<std::uint16_t>(project_row(0).level + 2);
  edit.items = {7};
  auto item = core::json::from_text<core::edit::Edit>(
      R"({"table":"item","id":3,"fields":{"name":"Item 3","price":99,"cls":2,"stat":1,"val":5,"stat2":0,"val2":-3,"elem":4,"desc":"Item 3"}})");
  ASSERT_TRUE(item.has_value()) << item.error().message;
  // The item's record is taken before either edit runs, and data_set_body gets it along with the
  // new values.
  auto held = project_game_data(app, cache);
  ASSERT_TRUE(held.has_value()) << held.error().message;
  const std::optional<core::edit::Edit> read = held_table_record(**held, *item);
  ASSERT_TRUE(read.has_value());
  // Both results start as errors, so a call that never ran would fail the asserts below.
  core::CommandResult<StartSetReply> started = std::unexpected(CommandError{});
  core::CommandResult<DataSetReply> priced = std::unexpected(CommandError{});
  // Both edits rewrite the same executable. If one worked from bytes read before the other was
  // staged, it would put back the old level or the old price, so both are checked afterwards.
  t::run_at_once([&] { started = start_set(app, cache, edit); },
                 [&] { priced = data_set_body(app, cache, *item, *read); });
  ASSERT_TRUE(started.has_value()) << started.error().message;
  ASSERT_TRUE(priced.has_value()) << priced.error().message;
  EXPECT_EQ(project_row(0).level, edit.level);
  auto tables = project_game_data(app, cache);
  ASSERT_TRUE(tables.has_value()) << tables.error().message;
  EXPECT_EQ((*tables)->items.items[3].price, 99u);
  EXPECT_EQ(start_get(app, cache).value().items, edit.items);
}

}  // namespace
}  // namespace tw::editor::commands
