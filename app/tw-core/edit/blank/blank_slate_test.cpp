/*
 * Blanks, reads and restores one small built pack and compares counts and bytes. Besides the party
 * it holds one person in each of two chunks, an examine spot and five trigger records, so a count
 * can be traced to known slots and records. Reports are written as actors, objects, scenes, flags
 * and doors taken out, then actors and triggers left. The later tests mix the blank slate with
 * edits by hand and with an added start scene.
 */
#include "tw-core/edit/blank/blank_slate.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::blank {
namespace {

using testing::door_words;
using testing::short_words;

// Slot 2 a person of chunk 12, slot 3 one of chunk 13, slot 4 an examine spot
// of chunk 12. Chunk 12: a door, a set-flag record and a talk record; chunk
// 13 (table 2): a talk record and a record of another type.
testing::PackSpec story_spec() {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = testing::Table2Place::AfterTable1;
  spec.table1 = {{12, {{0, {door_words(10, 20, 2, 300, 5, 6), short_words(1, 2, 8, 4), short_words(3, 4, 10, 2)}}}}};
  spec.table2 = {{13, {{0, {short_words(5, 6, 10, 3), short_words(7, 8, 0x30, 1)}}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // Slots follow the push order: the first two homes become slots 0 and 1, the party that the
  // blank slate passes over, and the next two slots 2 and 3. The examine spot pushed last is slot
  // 4.
  for (std::uint16_t home : {12, 12, 12, 13}) {
    spec.actors.push_back({.home = home, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  }
  spec.actors.push_back({.home = 12, .d = 0x0400, .program = 0, .ladder = {}});
  return spec;
}

// A restored pack has been through the text-section rebuild, so the baseline goes through it too,
// with no edits.
Bytes unedited(const Bytes& retail) { return text::rebuild_pack_text_section(retail, retail, {}).value().bytes; }

TEST(BlankSlate, WhatEachOptionTakesOut) {
  const Bytes retail = testing::build_npc_pack(story_spec()).bytes;
  struct Case {
    const char* what;
    Options options;
    BlankReport want;
  };
  // In the second case the two flags are chunk 12's set-flag record and chunk 13's record of
  // another type, and the one trigger left is the door. With chunk 12 alone, slot 3 and chunk 13's
  // two records are left.
  const Case cases[] = {
      {"nothing", {}, {0, 0, 0, 0, 0, 3, 5}},
      {"the story, doors kept", {.actors = true, .objects = true, .scenes = true, .flags = true},
       {2, 1, 2, 2, 0, 0, 1}},
      {"examine spots only", {.objects = true}, {0, 1, 0, 0, 0, 2, 5}},
      {"doors only", {.doors = true}, {0, 0, 0, 0, 1, 3, 4}},
      {"chunk 12", {.actors = true, .objects = true, .scenes = true, .flags = true, .doors = true, .chunk = 12},
       {1, 1, 1, 1, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto applied = blank_slate_pack(retail, retail, c.options);
    ASSERT_TRUE(applied.has_value()) << applied.error().code << ": " << applied.error().message;
    EXPECT_EQ(json::to_text(applied->report), json::to_text(c.want));
    EXPECT_EQ(blank_slate_pack_status(retail, applied->pack).value(), c.want);
    // Applying again changes nothing.
    auto twice = blank_slate_pack(retail, applied->pack, c.options);
    ASSERT_TRUE(twice.has_value()) << twice.error().message;
    // The second run finds the same slots already removed and writes the same positions, so the
    // bytes must match.
    EXPECT_EQ(twice->pack, applied->pack);
    // Restoring gives the disc's pack back.
    auto back = restore_blank_slate_pack(retail, applied->pack, std::nullopt);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->pack, unedited(retail));
  }

  // The party alone: nothing to take out, nothing left.
  testing::PackSpec party = story_spec();
  // Cuts the actors to slots 0 and 1. The trigger tables stay, so the checks below look at actor
  // and object counts alone.
  party.actors.resize(2);
  const Bytes two = testing::build_npc_pack(party).bytes;
  auto none = blank_slate_pack(two, two, {.actors = true, .objects = true});
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_EQ(none->report.actors_left, 0u);
  EXPECT_EQ(none->report.actors + none->report.objects, 0u);

  // Passed as retail, these bytes fail at the header, which all three functions read before they
  // look at the project.
  const Bytes junk(16, 0);
  const EditError no_header{"NPC_BAD_HEADER", "The retail pack has no header."};
  EXPECT_EQ(blank_slate_pack(junk, retail, {}).error(), no_header);
  EXPECT_EQ(blank_slate_pack_status(junk, retail).error(), no_header);
  EXPECT_EQ(restore_blank_slate_pack(junk, retail, std::nullopt).error(), no_header);
}

TEST(BlankSlate, TheRestoreNamesWhatItPutBackAlsoWhatWasTakenOutByHand) {
  const testing::BuiltPack built = testing::build_npc_pack(story_spec());
  const Bytes& retail = built.bytes;
  // By hand: slot 3 taken out, chunk 13's talk record moved to the emptied spot.
  auto by_hand = text::rebuild_pack_text_section(retail, retail, {.removed_actors = {3}});
  ASSERT_TRUE(by_hand.has_value()) << by_hand.error().message;
  const auto header = npc::parse_npc_pack_header(retail);
  // Offsets in table order: at[0] is the door, at[1] the set-flag record and at[2] the talk record
  // of chunk 12; at[3] is the talk record and at[4] the other record of chunk 13.
  std::vector<std::uint32_t> at;
  for (const auto& g : trigger::pack_trigger_tables(*header, retail)) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) at.push_back(r.at);
    }
  }
  ASSERT_EQ(at.size(), 5u);
  // A record counts as emptied by its position, whatever wrote it, so this one will look like the
  // blank slate's own work.
  auto moved = text::apply_trigger_writes(retail, by_hand->bytes, {{at[3], 0x7000, 0x7000}});
  ASSERT_TRUE(moved.has_value()) << moved.error().message;

  const Options story{.actors = true, .objects = true, .scenes = true, .flags = true, .chunk = 12};
  auto applied = blank_slate_pack(retail, *moved, story);
  ASSERT_TRUE(applied.has_value()) << applied.error().message;
  // Slots 2 and 3 are out, the latter by hand, and so are the talk records at[2] and at[3]. The
  // two triggers left are the door, whose option is off, and at[4], which lies outside chunk 12.
  EXPECT_EQ(applied->report, (BlankReport{2, 1, 2, 1, 0, 0, 2}));

  // Chunk 12 back: its actors and records; chunk 13's stay out.
  auto twelve = restore_blank_slate_pack(retail, applied->pack, 12);
  ASSERT_TRUE(twelve.has_value()) << twelve.error().message;
  EXPECT_EQ(twelve->slots, (std::vector<std::uint32_t>{2, 4}));
  // The door at[0] lies in chunk 12 too but was not emptied, so the restore doesn't name it.
  EXPECT_EQ(twelve->records, (std::vector<std::uint32_t>{at[1], at[2]}));
  // Slot 3 and at[3] are still out; slots 2 and 4 and the other four records are in the game.
  EXPECT_EQ(blank_slate_pack_status(retail, twelve->pack).value(), (BlankReport{1, 0, 1, 0, 0, 2, 4}));

  // The rest back, naming what was taken out by hand.
  auto all = restore_blank_slate_pack(retail, twelve->pack, std::nullopt);
  ASSERT_TRUE(all.has_value()) << all.error().message;
  EXPECT_EQ(all->slots, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(all->records, (std::vector<std::uint32_t>{at[3]}));
  // With the edits by hand undone as well, no trace of them may remain in the bytes.
  EXPECT_EQ(all->pack, unedited(retail));
}

TEST(BlankSlate, TheStartSceneIsMadeOnceAtItsSpot) {
  const Bytes retail = testing::build_npc_pack(story_spec()).bytes;
  auto blank = blank_slate_pack(retail, retail, {.actors = true, .objects = true, .scenes = true, .flags = true});
  ASSERT_TRUE(blank.has_value()) << blank.error().message;
  auto made = ensure_blank_start_scene(retail, blank->pack, engine::default_engine_profile());
  ASSERT_TRUE(made.has_value()) << made.error().code << ": " << made.error().message;
  // Slot 5, after the five records; number 4, the examine spot taking none.
  EXPECT_EQ(made->slot, 5u);
  EXPECT_EQ(scene::list_project_scenes(retail, made->pack).value(),
            (std::vector<scene::ProjectScene>{{5, 4, 326, 508, 76, scene::kStartSceneCue}}));
  auto layers = text::diff_pack_edits(retail, made->pack);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  // The scene listing above shows no height, so it is read from the added actor's layer.
  EXPECT_EQ(layers->added_actors.at(0).h, -33);
  // The status walks retail's actors and records, so an added scene must not change its counts.
  EXPECT_EQ(blank_slate_pack_status(retail, made->pack).value(), blank_slate_pack_status(retail, blank->pack).value());

  auto again = ensure_blank_start_scene(retail, made->pack, engine::default_engine_profile());
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // Compares the whole result, pack included: the second call must find the scene and add no
  // other.
  EXPECT_EQ(*again, *made);
}

}  // namespace
}  // namespace tw::core::edit::blank
