/*
 * Runs edits_spot_add_run against a small built disc and checks the slots, places and wake points
 * it answers, the exact error of each refusal, and that edits made at the same time all land.
 * spot_disc gives chunk 2 open floor, a void and a high block, so one chunk yields both placement
 * refusals, and gives chunk 3 a pack that can't be parsed. SpotEdits opens the disc but no
 * project, so tests that stage call open_project first. Its added() reads the spots back from the
 * packs instead of relying on the reply.
 */
#include "editor/commands/world/spots.hpp"

#include <gtest/gtest.h>

#include "editor/commands/world/pack_records.hpp"
#include "editor/commands/world/area_edit_testing.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/world/walk_map.hpp"
#include "tw-core/world/walk_reach.hpp"

namespace tw::editor::commands {
namespace {

namespace ce = core::edit;
using core::Bytes;
using core::CommandError;

// Chunk 2, served by npc/4 (a door of its table 1 leads there): floor at
// -100 with room for twelve added actors, a void in the corner (columns and rows 0-19) and a high block (90-119)
// whose top is no floor.
core::testing::BuiltDisc spot_disc() {
  core::testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = core::testing::Table2Place::AfterTable1;
  // The 2 is the chunk this door leads to, and it ties npc/4 to chunk 2. Without the record, spots
  // there would end in ACTOR_NO_PACK. EditsAtOnceBothLand also moves this record.
  spec.table1 = {{1, {{0, {core::testing::door_words(0, 0, 0, 2, 0, 0)}}}}};
  spec.table2 = {{1, {{0, std::vector<core::testing::PackTriggerWords>(24, core::testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // Three actors here and one below fill the retail slots 0 to 3, so the first added spot gets
  // slot 4, as the tests expect.
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  // The end index 120 is excluded. Cell 105 lies so deep in the block that the reach of 112 units,
  // 3.5 cells, meets nothing but wall top.
  auto heights = core::testing::height_layer(-100, 90, 90, 120, 120, -700);
  // Heights lie row by row, 128 to a row: column 3 of row 2 is entry 2 * 128 + 3 = 259. Cell 5, 5
  // has only void within its 3.5 cells of reach.
  for (std::uint32_t r = 0; r < 20; ++r) {
    for (std::uint32_t c = 0; c < 20; ++c) heights[r * 128 + c] = 0;
  }
  // ovr/2 has npc/9, whose bytes hold no header, serve chunk 3 (flat floor).
  Bytes ovr2(core::container::kChunkPackTableOffset + 8, 0);
  // An entry is a chunk number followed by a pack number, 16 bits each; this one says that chunk 3
  // is served by pack 9.
  core::store_u16le(ovr2.data() + core::container::kChunkPackTableOffset, 3);
  core::store_u16le(ovr2.data() + core::container::kChunkPackTableOffset + 2, 9);
  return core::testing::DiscBuilder()
      .file("npc/4", core::testing::build_npc_pack(spec).bytes)
      .file("npc/9", Bytes(48, 0xFF))
      .file("ovr/2", ovr2)
      .chunk(2, core::testing::walk_layer_chunk(heights))
      .chunk(3, core::testing::walk_layer_chunk(core::testing::height_layer(-100)))
      .build();
}

class SpotEdits : public testing::AreaEditTest {
 protected:
  void SetUp() override { use_disc(spot_disc()); }
  // Compares the pack as the project sees it with the disc's own, so the list shows what was
  // really staged. The checks are EXPECT because googletest's ASSERT macros can't be used in a
  // function that returns a value.
  std::vector<core::npc::AddedActor> added() {
    auto project_pack = app.read_file_overlay_first(*disc, "npc/4");
    auto retail_pack = core::fs::read_disc_file(*disc, "npc/4");
    EXPECT_TRUE(project_pack && retail_pack);
    auto layers = ce::text::diff_pack_edits(*retail_pack, *project_pack);
    // The streamed part is evaluated only when the check fails, so error() isn't called on a
    // result that holds a value.
    EXPECT_TRUE(layers.has_value()) << layers.error().message;
    return layers ? layers->added_actors : std::vector<core::npc::AddedActor>{};
  }
  core::CommandResult<SpotAdded> add(SpotPlace where, ce::SpotKind preset,
                                     std::optional<std::vector<std::uint16_t>> flags = std::nullopt) {
    return edits_spot_add_run(app, cache, where, preset, flags);
  }

  world::WorldCache cache;
};

const ce::SpotKind kSign{ce::SignSpot{"Keep out!"}};

TEST_F(SpotEdits, NoDiscComesBeforeNoProject) {
  EXPECT_EQ(add({2, 64, 64, 0}, kSign).error(), (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  // Now disc and project are both missing, so the answer tells which check runs first. Above, with
  // the disc open, only the project was missing.
  app.take_disc();
  EXPECT_EQ(add({2, 64, 64, 0}, kSign).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(SpotEdits, SpotsTakeTheNextSlotsAndOnlyABedWakes) {
  open_project();
  // Flag 5 is given twice to show that repeats do no harm. Column 64 gives x = 64 * 32 - 2032 = 16
  // and row 60 gives z = 60 * 32 - 2032 = -112, the values expected below.
  const SpotAdded sign = testing::succeeded(add({2, 64, 60, 1024}, kSign, std::vector<std::uint16_t>{5, 5}));
  EXPECT_EQ(sign.pack, 4u);
  EXPECT_EQ(sign.slot, 4u);
  EXPECT_EQ(sign.label, "Sign");
  EXPECT_EQ(sign.wake, std::nullopt);
  ASSERT_TRUE(sign.project.has_value());
  EXPECT_EQ(core::json::to_text(SpotAdded{std::nullopt, 4, 4, "Sign", std::nullopt, {std::nullopt, "ab"}}),
            R"({"project":null,"pack":4,"slot":4,"label":"Sign","wake":null,"undo":{"before":null,"after":"ab"}})");
  // The disc's pack was served before the spot; after it, the staged bytes are the project's.
  EXPECT_EQ(sign.undo.before, std::nullopt);
  ASSERT_TRUE(sign.undo.after.has_value());
  // The digest has to match the bytes a reader gets now, which ties the undo state to the staged
  // pack.
  EXPECT_EQ(*sign.undo.after, core::digest::sha256_hex(*app.read_file_overlay_first(*disc, "npc/4")));
  auto spots = added();
  ASSERT_EQ(spots.size(), 1u);
  // At the cell's centre, on its floor, an examine spot with a program of its own.
  EXPECT_TRUE(spots[0].spot);
  EXPECT_EQ(std::tuple(spots[0].chunk, spots[0].x, spots[0].h, spots[0].z, spots[0].dir),
            std::tuple(std::uint16_t{2}, std::int16_t{16}, std::int16_t{-100}, std::int16_t{-112}, std::uint16_t{1024}));
  EXPECT_TRUE(spots[0].program.has_value());

  // A bed facing +x wakes the Knight 64 units ahead of it.
  const SpotAdded bed = testing::succeeded(add({2, 64, 64, 1024}, ce::SpotKind{ce::BedSpot{}}));
  EXPECT_EQ(bed.slot, 5u);
  EXPECT_EQ(bed.label, "Bed");
  // Both come to 16, so the expected wake point is 80, 16.
  const std::int16_t x = 64 * 32 - 2032;
  const std::int16_t z = 64 * 32 - 2032;
  ASSERT_TRUE(bed.wake.has_value());
  EXPECT_EQ(*bed.wake, (std::array<std::int16_t, 2>{static_cast<std::int16_t>(x + 64), z}));
  // Chest and shop go on the same cell, as a cell already in use is no ground for refusal. With
  // the sign and the bed they make the four spots counted at the end.
  for (const ce::SpotKind& kind : {ce::SpotKind{ce::ChestSpot{7, 0x1A}}, ce::SpotKind{ce::ShopSpot{2, "Buy!"}}}) {
    const SpotAdded s = testing::succeeded(add({2, 40, 40, 0}, kind));
    EXPECT_EQ(s.wake, std::nullopt);
  }
  EXPECT_EQ(added().size(), 4u);
}

TEST_F(SpotEdits, RefusalsStageNothing) {
  open_project();
  // One accepted spot comes first, so the final checks would also notice a refusal that lost
  // earlier work.
  testing::succeeded(add({2, 64, 64, 0}, kSign));
  const std::uint64_t rev = manifest_rev();
  // The wall top's own explanation comes first.
  const std::int32_t wx = 105 * 32 - 2032;
  const core::world::WalkMap map =
      core::world::build_walk_map(2, core::fs::read_disc_file(*disc, "chunk/2").value(), {});
  // The column and row 105 give 105 * 32 - 2032 = 1328. The text is made with the same calls as in
  // stage_spot_add, so the test pins how the message is joined and not how the wall is worded.
  const std::string wall = core::world::explain_box_reach(core::world::probe_walk_cell(map, wx, wx), wx, wx);
  struct Case {
    SpotPlace where;
    ce::SpotKind preset;
    CommandError error;
  };
  // Each case is good for the checks that run before the one it names. Chunk 7 is in range but has
  // no pack; the chest flags, 248 and 672, are refused on a cell with good floor; chunk 3 gets
  // through the floor and script steps before its pack fails.
  const Case cases[] = {
      {{524, 1, 1, 0}, kSign, {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {{2, 128, 1, 0}, kSign, {"CHUNK_CELL", "Cell 128, 1 is outside the 128 × 128 grid."}},
      {{2, 1, 128, 0}, kSign, {"CHUNK_CELL", "Cell 1, 128 is outside the 128 × 128 grid."}},
      {{7, 1, 1, 0}, kSign,
       {"ACTOR_NO_PACK", "Chunk 7 has no NPC pack yet. Link it to a chunk of the game with a door first."}},
      {{2, 5, 5, 0}, kSign,
       {"SPOT_UNREACHABLE", "No floor the Knight can stand on is within 112 units of cell 5, 5 (wall tops and gaps "
                            "don't count), so he couldn't examine it there."}},
      {{2, 105, 105, 0}, kSign,
       {"SPOT_ON_WALL", wall + " No floor the Knight can stand on is within 112 units of it, so he couldn't examine "
                               "it. Put it beside the floor."}},
      {{2, 64, 64, 0}, ce::SpotKind{ce::ChestSpot{1, 0x0F8}},
       {"SPOT_CHEST_FLAG", "Flag 0x0F8 never sets, so the chest would give its item every time. Pick a free flag."}},
      {{2, 64, 64, 0}, ce::SpotKind{ce::ChestSpot{1, 0x2A0}},
       {"SPOT_CHEST_FLAG", "Flag 0x2A0 is past the game's 512 story flags, so the chest would give its item every "
                           "time. Pick a free flag."}},
      {{2, 64, 64, 0}, ce::SpotKind{ce::SignSpot{"  "}}, {"SPOT_EMPTY_LINE", "A sign or a shop needs a line to show."}},
      // A pack without a header gives the spot no slot (never slot 0).
      {{3, 64, 64, 0}, kSign, {"NPC_BAD_HEADER", "The retail pack has no header."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.code);
    EXPECT_EQ(add(c.where, c.preset).error(), c.error);
  }
  // Checked once for all cases: a single stray stage among them would change the revision or the
  // count.
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_EQ(added().size(), 1u);
}

// A spot added while another spot and a trigger move land on the same pack:
// all of them are in it afterwards.
TEST_F(SpotEdits, EditsAtOnceBothLand) {
  open_project();
  const auto landed = [](const auto& r) { EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message; };
  for (std::uint32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each side reads the pack, adds a spot and writes the whole pack back. If the two overlapped,
    // the later write would lose the earlier spot, and the count would miss its 2, 4 or 6.
    core::testing::run_at_once([&] { landed(add({2, 60, 60 + round, 0}, kSign)); },
                               [&] { landed(add({2, 70, 60 + round, 0}, ce::SpotKind{ce::ShopSpot{1, "Hi"}})); });
    EXPECT_EQ(added().size(), 2 * round + 2);
  }
  const auto header_records = [&] {
    auto r = pack_trigger_rewrites(app, *disc, 4);
    EXPECT_TRUE(r.has_value());
    return r.value_or(std::vector<core::house::TriggerMove>{});
  };
  // The door record of table 1 is the first record of the pack's D section tables.
  const auto door_at = [&]() -> std::uint32_t {
    // Read from the disc's pack, so the spots staged in the rounds above have no part in the
    // record's place.
    const auto header = core::npc::parse_npc_pack_header(core::fs::read_disc_file(*disc, "npc/4").value());
    const auto tables = core::trigger::pack_trigger_tables(*header, core::fs::read_disc_file(*disc, "npc/4").value());
    return tables.at(0).lists.at(0).records.at(0).at;
  }();
  core::testing::run_at_once([&] { landed(add({2, 80, 80, 0}, kSign)); },
                             [&] { landed(stage_triggers(app, 4, {{door_at, 32, 32}}, std::nullopt)); });
  // Six spots from the rounds and this one make seven. A trigger move that lost the spot would
  // show here, a spot that lost the move in the next line.
  EXPECT_EQ(added().size(), 7u);
  EXPECT_EQ(header_records().size(), 1u);
}

}  // namespace
}  // namespace tw::editor::commands
