/*
 * Tests the pack-record edits on a small built pack, npc/12, served from a built disc. The fixture
 * finds the byte offsets of the ladder branch and the trigger records, which the writes use to
 * name their targets. Each test stages through the public functions and then checks the reply's
 * lists, the manifest and the pack bytes. The tests cover edits and their undoing, refusals that
 * must leave the revision alone, and pairs of edits run at once.
 */
#include "editor/commands/world/pack_records.hpp"

#include <gtest/gtest.h>

#include "editor/commands/world/area_edit_testing.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {
namespace {

namespace ce = core::edit;
using core::Bytes;
using core::CommandError;
using core::house::TriggerMove;

// npc/12: three people on one ladder (a place branch under flag 5, then
// absent) and an examine spot; table 1 a set record and a door, table 2 right
// after it with room for added actors.
core::testing::BuiltPack record_pack() {
  core::testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = core::testing::Table2Place::AfterTable1;
  // The first two words of each record are its position, (1, 2) for the set record and (10, 20)
  // for the door. They come back as the last two values of the expected trigger moves.
  spec.table1 = {{12, {{0, {core::testing::short_words(1, 2, 8, 4), core::testing::door_words(10, 20, 2, 300, 5, 6)}}}}};
  spec.table2 = {{12, {{0, std::vector<core::testing::PackTriggerWords>(6, core::testing::short_words(-1, -2, 8, 0))}}}};
  // The four words after 0xA005 are the branch's place, x 100, h 0, z 200 and dir 7, the same as
  // kRetail.
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // All four actors, the spot included, point at ladder 0, so moving its one place branch moves
  // all of them.
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  return core::testing::build_npc_pack(spec);
}

class PackRecordEdits : public testing::AreaEditTest {
 protected:
  void SetUp() override {
    built = record_pack();
    const auto header = core::npc::parse_npc_pack_header(built.bytes);
    // Walks the tables in order, so the set record is at index 0 and the door at 1; table 2's
    // records follow.
    for (const auto& g : core::trigger::pack_trigger_tables(*header, built.bytes)) {
      for (const auto& l : g.lists) {
        for (const auto& r : l.records) records.push_back(r.at);
      }
    }
    use_disc(core::testing::DiscBuilder().file("npc/12", built.bytes).build());
  }
  Bytes project_pack() { return project_file("npc/12"); }
  // Offset of the ladder's first rung, the place branch.
  std::uint32_t branch() const { return built.ladder_at[0]; }
  std::uint32_t set_record() const { return records.at(0); }
  std::uint32_t door() const { return records.at(1); }

  core::testing::BuiltPack built;
  std::vector<std::uint32_t> records;  // table order
};

const ce::Place kRetail{100, 0, 200, 7};

TEST_F(PackRecordEdits, NoDiscComesBeforeNoProject) {
  const CommandError no_project{"NO_PROJECT", "Open or create a project to save edits."};
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  const std::vector<ce::PlaceWrite> places{{branch(), ce::Place{1, 2, 3, 4}}};
  EXPECT_EQ(stage_places(app, 12, places).error(), no_project);
  EXPECT_EQ(stage_ladder(app, 12, 2, std::nullopt).error(), no_project);
  EXPECT_EQ(stage_triggers(app, 12, {}, places).error(), no_project);
  // The project was never opened, so with the disc gone both are absent, and the disc's error must
  // win.
  app.take_disc();
  EXPECT_EQ(stage_places(app, 12, places).error(), no_disc);
  EXPECT_EQ(stage_ladder(app, 12, 2, std::nullopt).error(), no_disc);
  EXPECT_EQ(stage_triggers(app, 12, {}, places).error(), no_disc);
}

TEST_F(PackRecordEdits, PlacesMoveAndComeBack) {
  open_project();
  const ce::Place there{-300, -8, 640, 1024};
  const PlacesStaged moved = testing::succeeded(stage_places(app, 12, {{branch(), there}}));
  // The people and the spot share the branch: each is listed, by slot.
  ASSERT_EQ(moved.moved.size(), 4u);
  EXPECT_EQ(moved.moved[0], (ce::MovedActor{0, branch(), there, kRetail}));
  ASSERT_TRUE(moved.project.has_value());
  EXPECT_EQ(moved.project->changed_files, 1u);
  EXPECT_EQ(core::json::to_text(PlacesStaged{std::nullopt, {moved.moved[0]}}),
            R"({"project":null,"moved":[{"slot":0,"at":)" + std::to_string(branch()) +
                R"(,"place":{"x":-300,"h":-8,"z":640,"dir":1024},"retail":{"x":100,"h":0,"z":200,"dir":7}}]})");

  // A refusal stages nothing.
  const std::uint64_t rev = manifest_rev();
  // The first has a direction of 4096, which is refused. The second points ten bytes on, past the
  // branch's five 16-bit words, where the absent rung starts and there is no place to write.
  const CommandError refusals[] = {
      stage_places(app, 12, {{branch(), ce::Place{0, 0, 0, 4096}}}).error(),
      stage_places(app, 12, {{branch() + 10, ce::Place{0, 0, 0, 0}}}).error(),
  };
  EXPECT_EQ(refusals[0].code, "PLACE_DIR");
  EXPECT_EQ(refusals[1].code, "PLACE_NOT_A_BRANCH");
  EXPECT_EQ(manifest_rev(), rev);

  // No place puts the retail one back: the pack leaves the project.
  const PlacesStaged back = testing::succeeded(stage_places(app, 12, {{branch(), std::nullopt}}));
  EXPECT_TRUE(back.moved.empty());
  // The pack equals the disc's again, so the manifest keeps no entry for it.
  EXPECT_TRUE(project::list_manifest(app).empty());
}

TEST_F(PackRecordEdits, LaddersReplacedAndPutBack) {
  open_project();
  const std::vector<ce::RungEdit> swapped{{0, 7, std::nullopt, std::nullopt}, {1, 0, std::nullopt, std::nullopt}};
  const LadderStaged edited = testing::succeeded(stage_ladder(app, 12, 2, swapped));
  // Four actors share the ladder, yet only slot 2 is listed: the edit changes that actor's ladder
  // and leaves the others on the shared one.
  EXPECT_EQ(edited.ladders, (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(edited.moved.empty());
  EXPECT_EQ(project::list_manifest(app).size(), 1u);

  const std::uint64_t rev = manifest_rev();
  // The pack has slots 0 to 3, so slot 9 names no actor.
  EXPECT_EQ(stage_ladder(app, 12, 9, swapped).error().code, "ACTOR_UNKNOWN");
  EXPECT_EQ(manifest_rev(), rev);

  const LadderStaged back = testing::succeeded(stage_ladder(app, 12, 2, std::nullopt));
  EXPECT_TRUE(back.ladders.empty());
  EXPECT_TRUE(project::list_manifest(app).empty());
}

TEST_F(PackRecordEdits, TriggersMoveWithPlacesInOneStaging) {
  // A pack the project never staged has no rewrites, and isn't read: a pack
  // the disc lacks answers the same.
  EXPECT_TRUE(testing::succeeded(pack_trigger_rewrites(app, *disc, 12)).empty());
  EXPECT_TRUE(testing::succeeded(pack_trigger_rewrites(app, *disc, 30)).empty());
  open_project();
  const std::vector<ce::TriggerWrite> writes{{set_record(), 40, -40}};
  // Each move holds the record's offset, its new position and then the retail one, (1, 2) here.
  const std::vector<TriggerMove> expected{{set_record(), 40, -40, 1, 2}};
  // No places and an empty list of them are the same edit.
  for (const auto& places : {std::optional<std::vector<ce::PlaceWrite>>(), std::optional(std::vector<ce::PlaceWrite>{})}) {
    const TriggersStaged t = testing::succeeded(stage_triggers(app, 12, writes, places));
    EXPECT_EQ(t.triggers, expected);
    EXPECT_TRUE(t.moved.empty());
    EXPECT_EQ(testing::succeeded(pack_trigger_rewrites(app, *disc, 12)), expected);
  }

  const std::uint64_t rev = manifest_rev();
  const Bytes before = project_pack();
  // A position is written whole or put back whole; one value beside a null is refused.
  const auto half = stage_triggers(app, 12, {{door(), 5, std::nullopt}}, std::nullopt);
  ASSERT_FALSE(half.has_value());
  EXPECT_EQ(half.error().code, "TRIGGER_HALF_WRITE");
  // A good place with a bad trigger write: neither lands.
  const auto refused = stage_triggers(app, 12, {{branch(), 1, 1}}, std::vector<ce::PlaceWrite>{{branch(), ce::Place{}}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "TRIGGER_NOT_A_RECORD");
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_EQ(project_pack(), before);

  const ce::Place there{64, -4, 64, 2048};
  const TriggersStaged both =
      testing::succeeded(stage_triggers(app, 12, {{door(), 7, 9}}, std::vector<ce::PlaceWrite>{{branch(), there}}));
  // Only the door is written in this call. The set record is listed as well because its earlier
  // move is still in the project.
  EXPECT_EQ(both.triggers, (std::vector<TriggerMove>{{set_record(), 40, -40, 1, 2}, {door(), 7, 9, 10, 20}}));
  ASSERT_EQ(both.moved.size(), 4u);
  EXPECT_EQ(both.moved[2], (ce::MovedActor{2, branch(), there, kRetail}));
  // Place and trigger raise the revision by one together, which shows a single staging.
  EXPECT_EQ(manifest_rev(), rev + 1);

  // Both records and the place back: the disc's pack again.
  const TriggersStaged back = testing::succeeded(stage_triggers(app, 12, {{door(), {}, {}}, {set_record(), {}, {}}},
                                                std::vector<ce::PlaceWrite>{{branch(), std::nullopt}}));
  EXPECT_TRUE(back.triggers.empty());
  EXPECT_TRUE(back.moved.empty());
  EXPECT_TRUE(project::list_manifest(app).empty());
  EXPECT_TRUE(testing::succeeded(pack_trigger_rewrites(app, *disc, 12)).empty());
}

// Two record edits of one pack at the same moment: each reads what the
// other staged, so both are in the pack afterwards.
TEST_F(PackRecordEdits, EditsAtOnceBothLand) {
  open_project();
  const auto both = [](auto first, auto second) { core::testing::run_at_once(first, second); };
  // Reports the error's code and message when one of the paired edits is refused.
  const auto landed = [&](const auto& r) { EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message; };
  const std::vector<ce::RungEdit> swapped{{0, 7, std::nullopt, std::nullopt}, {1, 0, std::nullopt, std::nullopt}};
  // The round number goes into the written positions, so each round expects new values and an edit
  // lost in a later round would leave old ones behind.
  for (std::int16_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const ce::Place there{round, 0, round, 0};
    // Each pair changes different parts of the same pack. If both started from the same project
    // bytes, the later staging would wipe out the earlier one.
    both([&] { landed(stage_places(app, 12, {{branch(), there}})); },
         [&] { landed(stage_triggers(app, 12, {{door(), round, round}}, std::nullopt)); });
    both([&] { landed(stage_ladder(app, 12, 2, swapped)); },
         [&] { landed(stage_triggers(app, 12, {{set_record(), round, -round}}, std::nullopt)); });
    // Taken before the calls below, which stage the pack again to get their lists.
    const Bytes now = project_pack();
    const Bytes retail = built.bytes;
    EXPECT_EQ(testing::succeeded(pack_trigger_rewrites(app, *disc, 12)),
              (std::vector<TriggerMove>{{set_record(), round, static_cast<std::int16_t>(-round), 1, 2},
                                        {door(), round, round, 10, 20}}));
    // With no writes the pack keeps its content, and the reply lists the moves already in it.
    const auto moved = testing::succeeded(stage_places(app, 12, {}));
    ASSERT_FALSE(moved.moved.empty());
    EXPECT_EQ(moved.moved[0].place, there);
    // Staging the same rungs again changes nothing more, so slot 2 is still the one edited ladder.
    EXPECT_EQ(testing::succeeded(stage_ladder(app, 12, 2, swapped)).ladders, (std::vector<std::uint32_t>{2}));
    EXPECT_NE(now, retail);
  }
}

}  // namespace
}  // namespace tw::editor::commands
