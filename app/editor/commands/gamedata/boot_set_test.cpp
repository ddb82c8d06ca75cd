// Moving where a new game begins on a Brimvale-shaped base: the refusals,
// which stage nothing; the boot record, the area pack table, the starter
// scene and the carried start card, staged together; and two moves at once.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "editor/commands/gamedata/walk.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/boot/boot_tables.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/edit/start/start_program.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/gamedata/boot_record.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace t = core::testing;
using core::Bytes;
using core::CommandError;

// The x or z of the middle of walk cell `cell`.
std::int16_t boot_cell_middle(std::uint32_t cell) { return static_cast<std::int16_t>(cell * 32 - 2048 + 16); }

// A disc whose executable has a boot map (a new game begins on chunk 12 at
// (64, 80); the area pack table of 40 entries names chunk 12 with npc/5, or
// is full with chunks 30 to 69), ovr/2 serves chunk 20 with npc/3, npc/3 and npc/5 hold scene packs, and
// chunks 12, 13, 14, 20 and 30 are floor at -100 (chunk 12 without floor in
// cell (100, 100)); chunk 15 has one floor cell only, (60, 60).
class BootSetCommands : public ::testing::Test {
 protected:
  // These three steps run before each test, so the fixture has its layouts, hooks and retail pack
  // ready before a test opens a disc. No disc is opened here, because each test picks its own:
  // plain, with a full area table, without a boot map, or none yet.
  void SetUp() override {
    t::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    retail = core::edit::scene::test::scene_retail();
  }
  void open_disc(bool full_table) {
    t::BootMapSpec spec;
    // The disc starts out facing 5, so a move to facing 3 at the same chunk and spot still changes
    // the record.
    spec.record = {12, 64, -100, 80, core::edit::boot::angle_of_facing(5)};
    if (full_table) {
      // Gives chunks 30 to 69 one entry each, all with npc/5, which uses up the 40 entries. Chunk
      // 12 then has no entry, though the boot record still begins there.
      for (std::uint16_t i = 0; i < 40; ++i) spec.named.push_back({static_cast<std::uint16_t>(30 + i), 5});
    } else {
      spec.named = {{12, 5}};
    }
    auto heights = t::height_layer(-100);
    // Cells are stored row by row, 128 to a row, so cell (100, 100) is index 12900. 0xFFFF marks a
    // cell without floor; it is the same 16 bits as the -1 that fills chunk 15 around its one
    // floor cell.
    heights[100 * 128 + 100] = 0xFFFF;
    t::DiscBuilder builder;
    builder.file("npc/5", retail)
        .file("npc/3", retail)
        .file("ovr/2", t::ovr2_with_chunk_packs({{20, 3}}))
        .chunk(12, t::walk_layer_chunk(heights))
        .chunk(15, t::walk_layer_chunk(t::height_layer(-1, 60, 60, 61, 61, -100)));
    for (std::uint32_t c : {13u, 14u, 20u, 30u}) builder.chunk(c, t::walk_layer_chunk(t::height_layer(-100)));
    t::with_boot_map(builder, spec);
    const t::BuiltDisc built = builder.build();
    // The layout is made from the built disc and the same spec that placed the boot map, so the
    // two agree on where it lies. It is registered before the disc is opened.
    core::layout::register_exe_layout(t::boot_map_layout(built, spec));
    disc = t::open_built_disc(built);
    app.set_disc(disc);
  }
  void open_project() {
    auto made = cp::create_project({dir.path(), "Start", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    // ASSERT macros return from the function they stand in and so need one that returns void,
    // which is why this helper hands nothing back.
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Reads the project's copy of a file if it has one, else the disc's, so the same call serves
  // before and after a move. A failed read gives empty bytes.
  Bytes project_file(const std::string& id) { return app.read_file_overlay_first(*disc, id).value_or(Bytes{}); }
  core::release::BootExe project_exe() {
    auto exe = core::release::parse_boot_exe(0, project_file("exe"));
    // EXPECT rather than ASSERT, since this helper returns a value. After a failed parse the test
    // goes on with an empty BootExe and is already marked as failed.
    EXPECT_TRUE(exe.has_value());
    return exe.value_or(core::release::BootExe{});
  }
  // Leaving `pack` out asks the command to keep the pack the chunk already loads. That works for
  // chunk 12, which the table names, and is refused for chunk 13, which has none.
  core::CommandResult<BootSetReply> move(std::uint32_t chunk, std::int16_t x, std::int16_t z, std::uint8_t facing,
                                         std::optional<std::uint32_t> pack = std::nullopt) {
    return boot_set(app, cache, {chunk, x, z, facing, pack});
  }

  // Members are destroyed in reverse order, so the cache, the app and the disc handle are gone
  // before the temporary folder that holds the project.
  t::TempDir dir;
  Bytes retail;
  state::DiscHandle disc;
  state::AppState app;
  world::WorldCache cache;
};

TEST_F(BootSetCommands, RefusalsStageNothing) {
  // The first two refusals depend on what has been opened so far, so they must be checked in this
  // order, between the opening steps.
  EXPECT_EQ(move(12, 0, 0, 0).error(), (CommandError{"NO_DISC", "No disc is open."}));
  open_disc(false);
  EXPECT_EQ(move(12, 0, 0, 0).error(), (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project();
  // Copies taken before any refused move; the end of the test compares against them.
  const Bytes exe_before = project_file("exe");
  const Bytes pack_before = project_file("npc/5");
  // Cell 100 has its middle at 100 * 32 - 2048 + 16 = 1168, and cell 60 at -112. Cell 60 spans
  // -128 to -96, so on chunk 15 the walls begin 16 units from the middle on either side.
  const std::int16_t hole = boot_cell_middle(100);
  const std::int16_t lone = boot_cell_middle(60);
  // Each row is meant to fail for one reason only. The chunk 15 row names a pack, for instance, so
  // that its refusal can't be about a missing one, and the chunk 20 row asks for npc/4 where ovr/2
  // already gives npc/3.
  const struct {
    std::uint32_t chunk;
    std::int16_t x, z;
    std::uint8_t facing;
    std::optional<std::uint32_t> pack;
    std::string code;
    std::string message;  // checked when not empty
  } cases[] = {
      {524, 0, 0, 0, {}, "BOOT_CHUNK", "chunk/524 is neither a chunk of the game nor one of this project's new areas."},
      {2500, 0, 0, 0, {}, "BOOT_CHUNK", "chunk/2500 is neither a chunk of the game nor one of this project's new areas."},
      {1400, 0, 0, 0, {}, "BOOT_CHUNK", "chunk/1400 is neither a chunk of the game nor one of this project's new areas."},
      {12, 0, 0, 8, {}, "BOOT_FACING", "Facing 8 is outside 0\u20137 (eighths of a turn)."},
      {12, hole, hole, 0, {}, "BOOT_SPOT_BLOCKED", ""},
      {15, lone, lone, 0, 5, "BOOT_SPOT_BLOCKED",
       fmt::format("({}, {}) on chunk/15 has walls within 32 units on both sides: the Knight would have no room to move.",
                   lone, lone)},
      {20, 0, 0, 0, 4, "BOOT_TABLE_PACK", "chunk/20 loads npc/3 (the OVR02 pack table); its pack can't be changed here."},
      {13, 0, 0, 0, {}, "BOOT_PACK_NEEDED", "chunk/13 has no NPC pack yet. Choose the pack it loads."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk);
    auto got = move(c.chunk, c.x, c.z, c.facing, c.pack);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().code, c.code);
    // The row on the hole leaves its message empty; its text is checked after the loop by its
    // start and end, which leaves the reason in between free to change.
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().message, c.message);
    }
  }
  const auto blocked = move(12, hole, hole, 0);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().message.starts_with("On chunk/12: ")) << blocked.error().message;
  EXPECT_TRUE(blocked.error().message.ends_with(" Pick a spot the Knight can stand on.")) << blocked.error().message;
  EXPECT_EQ(project_file("exe"), exe_before);
  EXPECT_EQ(project_file("npc/5"), pack_before);
}

TEST_F(BootSetCommands, AProjectWithoutABootMapIsRefused) {
  // Same start pack and floor as the usual disc, but no boot map and no registered layout, so only
  // the base itself can be the cause of the refusal.
  disc = t::open_built_disc(t::DiscBuilder().file("npc/5", retail).chunk(12, t::walk_layer_chunk(t::height_layer(-100))).build());
  app.set_disc(disc);
  open_project();
  EXPECT_EQ(move(12, 0, 0, 0, 5).error(),
            (CommandError{"BOOT_NEEDS_BRIMVALE",
                          "Moving the start needs a Brimvale base with a boot map (v1). Put the project on one first."}));
}

TEST_F(BootSetCommands, MovesTheStartAndReadsBack) {
  open_disc(false);
  open_project();
  auto first = move(12, 64, 80, 3);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_TRUE(first->project.has_value());
  // Checked on its own because the comparison below takes the starter from the reply itself and
  // would hold even if it were empty.
  ASSERT_TRUE(first->info.starter.has_value());
  EXPECT_EQ(first->info, (BootInfo{true, 12, 64, 80, 3, 5, false, first->info.starter, 1, 40}));
  EXPECT_EQ(boot_get(app).value(), first->info);
  // The move passes no height, yet the record must hold one: -100, the floor of chunk 12.
  EXPECT_EQ(core::gamedata::read_boot_record(project_exe()),
            (core::gamedata::BootRecord{12, 64, -100, 80, core::edit::boot::angle_of_facing(3)}));

  // A new chunk named with its pack takes a free entry of the table.
  auto second = move(13, -200, 300, 7, 5);
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(second->info.chunk, 13);
  EXPECT_EQ(second->info.facing, 7);
  // The count goes from 1 to 2, because chunk 12 keeps its entry when the start leaves it.
  EXPECT_EQ(second->info.areas_named, 2u);
  EXPECT_NE(second->info.starter, first->info.starter);
  EXPECT_EQ(boot_get(app).value(), second->info);
  EXPECT_EQ(core::edit::boot::area_pack_of(project_exe(), 13), 5);

  // A chunk the ovr/2 table serves keeps its pack and leaves the table alone.
  const Bytes table_before = project_file("exe");
  auto third = move(20, 0, 0, 1, 3);
  ASSERT_TRUE(third.has_value()) << third.error().message;
  // Naming npc/3 is accepted here because it is the pack ovr/2 already gives chunk 20; any entry
  // in the area table would raise the count past 2.
  EXPECT_EQ(third->info.pack, 3u);
  EXPECT_TRUE(third->info.table_pack);
  EXPECT_EQ(third->info.areas_named, 2u);
  EXPECT_FALSE(core::edit::boot::area_pack_of(project_exe(), 20).has_value());
  EXPECT_EQ(boot_get(app).value(), third->info);
}

TEST_F(BootSetCommands, TheStartCardMovesWithTheStart) {
  open_disc(false);
  open_project();
  // This move makes the starter scene that the card is then written into.
  auto first = move(12, 64, 80, 5);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  const core::edit::start::StartCardContent card{true, 1234, {3, 514, 1002}, {0x40, 0x41}};
  {
    const Bytes pack = project_file("npc/5");
    auto written = core::edit::start::write_start_card(retail, pack, *first->info.starter, card, 512, {},
                                                       *core::engine::engine_profile());
    ASSERT_TRUE(written.has_value()) << written.error().message;
    // The lock lasts only to the end of this block, so it is free again before the next move
    // stages its own files.
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_file(app, edit, "npc/5", *written, "test").has_value());
  }
  auto moved = move(14, 100, -100, 2, 5);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  ASSERT_TRUE(moved->info.starter.has_value());
  // Read through the new starter, not the old one: the card has to be found in the scene made for
  // chunk 14.
  auto carried = core::edit::start::read_start_card(retail, project_file("npc/5"), *moved->info.starter);
  ASSERT_TRUE(carried.has_value()) << carried.error().message;
  EXPECT_EQ(carried->card, card);
}

TEST_F(BootSetCommands, AFullAreaTable) {
  open_disc(true);
  open_project();
  // Chunk 13 would need a 41st entry. It has floor and names an existing pack, so the full table
  // is the only thing in its way.
  auto full = move(13, 0, 0, 0, 5);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), (CommandError{"BOOT_AREA_FULL",
                                        "The base's area pack table is full (40 areas). Take an area's entry out first."}));
  // A chunk already in the table changes in place.
  auto in_place = move(30, 0, 0, 0, 3);
  ASSERT_TRUE(in_place.has_value()) << in_place.error().message;
  EXPECT_EQ(in_place->info.pack, 3u);
  // Still 40: the entry for chunk 30 went from npc/5 to npc/3 without a new one being added.
  EXPECT_EQ(in_place->info.areas_named, 40u);
  EXPECT_EQ(core::edit::boot::area_pack_of(project_exe(), 30), 3);
}

TEST_F(BootSetCommands, TwoMovesAtOnceBothLand) {
  open_disc(false);
  open_project();
  // Both results start as errors, so a move that never ran would fail the checks below.
  core::CommandResult<BootSetReply> a = std::unexpected(CommandError{});
  core::CommandResult<BootSetReply> b = std::unexpected(CommandError{});
  // Both moves rewrite the executable and npc/5. If one worked from a copy read before the other
  // had landed, its write would drop the other's table entry or starter scene. The boot record
  // holds one start only, so which move came last is left unchecked.
  t::run_at_once([&] { a = move(13, 0, 0, 0, 5); }, [&] { b = move(14, 0, 0, 0, 5); });
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  const core::release::BootExe exe = project_exe();
  EXPECT_EQ(core::edit::boot::area_pack_of(exe, 13), 5);
  EXPECT_EQ(core::edit::boot::area_pack_of(exe, 14), 5);
  // Both starter scenes stand in the pack.
  const Bytes pack = project_file("npc/5");
  for (std::uint16_t chunk : {13, 14}) {
    auto at = core::edit::scene::find_project_scene_at(retail, pack, chunk, 0, 0);
    ASSERT_TRUE(at.has_value());
    EXPECT_TRUE(at->found) << chunk;
  }
}

}  // namespace
}  // namespace tw::editor::commands
