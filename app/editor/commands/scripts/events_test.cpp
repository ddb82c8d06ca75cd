/*
 * Checks the events snapshot cache, the full view of one pack, the comparison with retail and the
 * pack slot parser, all on discs and packs built in memory. The fixture hands events_snapshot a
 * runner that counts its runs, so a cache hit shows as an unchanged counter and the same snapshot
 * pointer, a miss as one more run. Staging passes replace_overlay the complete set of files wanted
 * for that step. The comparison tests work on plain byte pairs first; a later fixture test stages
 * the same kind of edit and finds the result attached to what events_pack shows.
 */
#include "editor/commands/scripts/events.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "editor/state/mounted_base.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;
using core::CommandError;

// Takes the bytes by value, so a caller that passes a variable keeps its own copy. The cache test
// relies on this to stage one edited pack twice under two different pointers.
core::SharedBytes shared(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

// npc/3: the dialogue pack; npc/5 an alias of it; every other pack row holds
// filler bytes that are no pack.
class EventPacks : public ::testing::Test {
 protected:
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    // Has to be filled before open(), which builds the disc from this member.
    pack = core::testing::dialogue_pack().bytes;
    disc = open("game.bin");
    app.set_disc(disc);
  }
  // Every call builds the same content, whatever the name. A miss after switching to a second disc
  // therefore comes from which disc is open, not from different pack bytes.
  state::DiscHandle open(const char* name) {
    return core::testing::open_built_disc(
        core::testing::DiscBuilder().file("npc/3", pack).alias("npc/5", "npc/3").build(), name);
  }
  // Runs the job at once on the calling thread. The counter goes up inside the runner, which a
  // cache hit never reaches.
  core::CommandResult<SharedEventsSnapshot> snapshot() {
    return events_snapshot(app, cache, [&](const SnapshotJob& job) {
      ++runs;
      return core::CommandResult<SharedEventsSnapshot>(job());
    });
  }
  // A failure is recorded but doesn't end the test; the caller then gets null. The message is
  // streamed only when the expectation fails, so error() isn't asked of a result that holds a
  // value.
  SharedEventsSnapshot ok() {
    auto s = snapshot();
    EXPECT_TRUE(s.has_value()) << s.error().message;
    return s.value_or(nullptr);
  }
  // The reference points into the snapshot, so the caller has to keep the shared pointer for as
  // long as it uses the entry.
  const PackEntry& entry(const SharedEventsSnapshot& s, std::string_view id) {
    const auto it = std::ranges::find(s->packs, id, &PackEntry::id);
    EXPECT_NE(it, s->packs.end()) << id;
    return *it;
  }

  // The bytes npc/3 has on the disc. Tests edit copies and leave this one alone, because it is
  // also the reference for sizes and comparisons.
  Bytes pack;
  state::DiscHandle disc;
  state::AppState app;
  EventsCache cache;
  // A plain int is enough here, as the runner that counts it is used from the test's own thread;
  // the test with two threads has its own atomic counter.
  int runs = 0;
};

// The wording is compared along with the code.
const CommandError kNoDisc{"NO_DISC", "No disc is open."};

TEST_F(EventPacks, WithoutADiscBothCommandsAnswerNoDiscAndTheCacheStaysEmpty) {
  // Takes away the disc that SetUp opened.
  app.take_disc();
  auto list = snapshot();
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(), kNoDisc);
  auto one = events_pack(app, 3, false);
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error(), kNoDisc);
  // The missing disc has to be noticed before the runner is called, not inside the job.
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(cache.slot.lock()->entry.has_value());
}

TEST_F(EventPacks, EntriesCarryTheSummaryTheAliasAndTheHeaderErrorAndFeedTheFlagIndex) {
  const SharedEventsSnapshot s = ok();
  ASSERT_TRUE(s);
  // File-table order means ascending global index, so sorting by that field must change nothing.
  EXPECT_TRUE(std::ranges::is_sorted(s->packs, {}, &PackEntry::global));
  EXPECT_TRUE(std::ranges::all_of(s->packs, [](const PackEntry& e) { return e.id == "npc/" + std::to_string(e.index); }));

  const PackEntry& three = entry(s, "npc/3");
  ASSERT_TRUE(three.summary.has_value());
  EXPECT_EQ(three.summary->actors, 3u);
  EXPECT_EQ(three.error, std::nullopt);
  EXPECT_EQ(three.alias_of, std::nullopt);
  EXPECT_FALSE(three.staged);

  // An alias still carries a complete summary of its own, equal to that of the pack it points to.
  // Being an alias only keeps it out of the flag index, where its flags would otherwise count
  // twice.
  const PackEntry& five = entry(s, "npc/5");
  EXPECT_EQ(five.alias_of, "npc/3");
  EXPECT_EQ(five.summary, three.summary);

  // A row that doesn't parse stays in the list, with the error in place of the summary.
  const PackEntry& zero = entry(s, "npc/0");
  EXPECT_EQ(zero.summary, std::nullopt);
  EXPECT_EQ(zero.error, "NPC_BAD_HEADER");

  // Only the pack that parses and is no alias is indexed.
  EXPECT_EQ(s->flags.packs, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(s->flags.wipes.size(), 1u);

  // Pins the order of the fields and that an empty optional is written as null instead of being
  // left out.
  const std::string text = core::json::to_text(three);
  EXPECT_TRUE(text.starts_with(R"({"index":3,"id":"npc/3","global":)")) << text;
  EXPECT_NE(text.find(R"("aliasOf":null,"summary":{"actors":3,)"), std::string::npos) << text;
}

// What each change between two calls does to the cached snapshot.
TEST_F(EventPacks, TheCacheHitsOnTheSameStampOrStagedPacksAndMissesOnAnotherDiscFlagCountOrBase) {
  const SharedEventsSnapshot first = ok();
  // Comparing shared pointers compares addresses, so equality means the very same snapshot was
  // handed out, not one with equal content.
  EXPECT_EQ(ok(), first) << "a second call without staging";
  EXPECT_EQ(runs, 1);

  // The stamp moves, but the set of staged NPC packs is still empty, so the entry stays usable.
  app.replace_overlay({{"sys/3", shared(Bytes{1, 2, 3})}});
  EXPECT_EQ(ok(), first) << "a staged file that is no pack";
  EXPECT_EQ(runs, 1);
  // The reused entry has taken over the new stamp, so the next call can match on the stamp alone.
  // The lock is held only until the end of this statement.
  EXPECT_EQ(cache.slot.lock()->entry->stamp, app.change_stamp());

  Bytes edited = pack;
  edited.push_back(0);
  app.replace_overlay({{"sys/3", shared(Bytes{1, 2, 3})}, {"npc/3", shared(edited)}});
  const SharedEventsSnapshot staged = ok();
  EXPECT_NE(staged, first);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(entry(staged, "npc/3").staged);

  // Dropping sys/3 moves the stamp again, and the pack is a fresh copy behind another pointer. The
  // hit therefore rests on the bytes being equal.
  app.replace_overlay({{"npc/3", shared(edited)}});
  EXPECT_EQ(ok(), staged) << "the same staged pack bytes under a new stamp";
  EXPECT_EQ(runs, 2);

  app.set_disc(open("other.bin"));
  const SharedEventsSnapshot other = ok();
  EXPECT_NE(other, staged) << "another disc";
  EXPECT_EQ(runs, 3);

  // The flag index's categories follow the usable flag count.
  auto profile = std::make_shared<core::engine::EngineProfile>(core::engine::default_engine_profile());
  // Set on a copy of the default profile, which keeps all its other values.
  profile->flag_count = 600;
  core::engine::set_engine_profile(profile);
  const SharedEventsSnapshot wider = ok();
  // The profile is global, so it is cleared right after the one call that needs it, before any
  // expectation and before the next snapshot.
  core::engine::set_engine_profile(nullptr);
  EXPECT_NE(wider, other) << "another flag count";
  EXPECT_EQ(wider->flags.cats.size(), 600u);
  EXPECT_EQ(runs, 4);

  app.set_base(std::make_shared<const state::MountedBase>());
  EXPECT_NE(ok(), wider) << "a mounted base";
  EXPECT_EQ(runs, 5);
}

// The first caller is held inside its runner while a second thread asks for the same key. Two
// promises set the order: one reports that the computation has begun, the other lets it finish.
TEST_F(EventPacks, ACallerDuringAComputationWaitsForItInsteadOfComputingAgain) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  // Atomic because either thread's runner may add to it.
  std::atomic<int> computed{0};
  const auto slow = [&](const SnapshotJob& job) {
    ++computed;
    // A promise can be set only once, so a second run of this runner would throw as well as raise
    // the counter.
    started.set_value();
    go.wait();
    return core::CommandResult<SharedEventsSnapshot>(job());
  };
  std::future<core::CommandResult<SharedEventsSnapshot>> first =
      std::async(std::launch::async, [&] { return events_snapshot(app, cache, slow); });
  // Until the runner has started there may be no pending computation to join, so the second caller
  // is launched only after this.
  started.get_future().wait();
  std::future<core::CommandResult<SharedEventsSnapshot>> second = std::async(std::launch::async, [&] {
    return events_snapshot(app, cache, [&](const SnapshotJob& job) {
      ++computed;
      return core::CommandResult<SharedEventsSnapshot>(job());
    });
  });
  // Holds for either timing: a second caller that comes before the first is done waits for the
  // pending result, and one that comes later finds the stored entry. The counter stays at 1 both
  // ways.
  release.set_value();
  const auto a = first.get();
  const auto b = second.get();
  ASSERT_TRUE(a.has_value() && b.has_value());
  // Compares the shared pointers inside the results, so both callers got one snapshot.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(computed.load(), 1);
}

TEST_F(EventPacks, APackInFullAsTheDiscOrTheProjectHasIt) {
  auto shown = events_pack(app, 3, false);
  ASSERT_TRUE(shown.has_value()) << shown.error().message;
  EXPECT_EQ(shown->id, "npc/3");
  EXPECT_EQ(shown->cap_sectors, 98u);
  EXPECT_EQ(shown->actors.size(), 3u);
  EXPECT_EQ(shown->programs.size(), 2u);
  EXPECT_EQ(shown->edited, std::nullopt);
  EXPECT_EQ(shown->aliases, (std::vector<std::string>{"npc/5"}));
  ASSERT_FALSE(shown->doors.empty());
  // With nothing staged, no record has another position to report and no door has an earlier
  // target.
  for (const DoorView& door : shown->doors) {
    EXPECT_EQ(door.now, door.at);
    EXPECT_EQ(door.retail, std::nullopt);
  }
  ASSERT_EQ(shown->triggers.size(), 2u);
  EXPECT_EQ(shown->triggers[0].pass, 0);
  EXPECT_EQ(shown->triggers[1].pass, 1);
  EXPECT_LE(shown->code_start, shown->code_end);
  const std::string text = core::json::to_text(*shown);
  EXPECT_NE(text.find(R"("records":[{"kind":"talk","at":)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"({"kind":"door","at":)"), std::string::npos) << text;

  // Staged copies of other lengths: whole sectors only, zeros counted from the end.
  struct Case {
    std::size_t length;
    std::uint32_t sectors;
  };
  // Without its own trailing zeros the pack has a known end, so the zeros expected later are
  // exactly the ones that resize adds.
  Bytes trimmed = pack;
  while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
  // Keeps every length below larger than the trimmed pack, so resize only appends and never cuts
  // into its content.
  ASSERT_LT(trimmed.size(), 4096u - 300);
  for (const Case c : {Case{4096, 2}, Case{4097, 2}, Case{trimmed.size() + 300, 0}}) {
    SCOPED_TRACE(c.length);
    Bytes staged = trimmed;
    staged.resize(c.length, 0);
    app.replace_overlay({{"npc/3", shared(staged)}});
    auto project = events_pack(app, 3, false);
    ASSERT_TRUE(project.has_value()) << project.error().message;
    EXPECT_EQ(project->size, c.length);
    // Integer division drops a begun sector: 4097 bytes are 2 sectors, the same as 4096.
    EXPECT_EQ(project->sectors, c.length / 2048);
    EXPECT_EQ(project->trailing_zeros, c.length - trimmed.size());
    // The staged copy is still in the overlay here; asking for retail has to pass it over.
    auto retail = events_pack(app, 3, true);
    ASSERT_TRUE(retail.has_value());
    EXPECT_EQ(retail->size, pack.size()) << "retail shows the disc's bytes";
    EXPECT_EQ(retail->edited, std::nullopt);
  }
}

TEST_F(EventPacks, APackThatCannotBeShownAnswersWhy) {
  struct Case {
    std::uint16_t index;
    CommandError error;
  };
  // NPC rows are numbered from 0, so their count is itself the first index without a row.
  const std::size_t packs = std::ranges::count(disc->table->entries, core::fs::FileKind::Npc, &core::fs::FileEntry::kind);
  const auto past = static_cast<std::uint16_t>(packs);
  // The two failures differ: the first index has no row at all, while npc/0 exists and can be read
  // but holds filler bytes.
  for (const Case& c : {Case{past, {"TABLE_UNKNOWN_ENTRY", "no npc/" + std::to_string(past)}},
                        Case{0, {"NPC_BAD_HEADER", "npc/0 has no pack header"}}}) {
    auto got = events_pack(app, c.index, false);
    ASSERT_FALSE(got.has_value()) << c.index;
    EXPECT_EQ(got.error(), c.error);
  }
}

// The dialogue pack (slots 0 and 2 run program 0, which says line 1; slot 1
// runs program 1, which says lines 2 and 1; a talk record for actor 2) with
// one kind of change each.
TEST(PackEdits, WhatTheProjectChangedAgainstRetail) {
  namespace edit = core::edit;
  const core::testing::BuiltPack built = core::testing::dialogue_pack({.d_tail = 8});
  const Bytes& retail = built.bytes;
  const auto header = core::npc::parse_npc_pack_header(retail);
  ASSERT_TRUE(header);
  // Passes retail as both the retail and the project copy, so the given lines are the only change.
  // A failed rebuild is recorded and gives empty bytes, since a fatal assertion can't be used in a
  // lambda that returns a value.
  const auto rewritten = [&](std::map<std::uint32_t, std::string> text) {
    edit::text::PackEdits edits;
    edits.text = std::move(text);
    auto rebuilt = edit::text::rebuild_pack_text_section(retail, retail, edits);
    EXPECT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
    return rebuilt ? rebuilt->bytes : Bytes{};
  };
  // 0 stands for not found yet, so the first talk record wins and the check after the loops
  // catches a pack without one.
  std::uint32_t talk = 0;
  for (const auto& group : core::trigger::pack_trigger_tables(*header, retail)) {
    for (const auto& list : group.lists) {
      for (const auto& r : list.records) {
        if (r.kind == core::trigger::TriggerKind::Talk && talk == 0) talk = r.at;
      }
    }
  }
  ASSERT_NE(talk, 0u);
  auto moved_talk = edit::text::apply_trigger_writes(retail, retail, {{talk, std::int16_t{40}, std::int16_t{-40}}});
  ASSERT_TRUE(moved_talk.has_value()) << moved_talk.error().message;
  Bytes tail = retail;
  // XOR with a nonzero value is sure to change the byte. It is the last one of the d section, so
  // the change falls outside the lines and trigger records the other cases edit.
  tail[header->d + header->d_span - 1] ^= 0x5A;

  // The lists hold what the comparison should name: lines and triggers by their offset in the
  // pack, actors by slot.
  struct Case {
    const char* name;
    Bytes shown;
    std::vector<std::uint32_t> lines, actors, triggers;
    bool other, compared;
  };
  const std::uint32_t bye = built.text_at.at(2), yes = built.text_at.at(1);
  // A change is reported at each place it touches: moving the talk record names its own offset and
  // also actor 2, to whom it belongs. Bytes that no comparison accounts for set only the other
  // flag. A pack that can't be read sets that flag too, but with compared false, which tells it
  // from the case before.
  const std::vector<Case> cases = {
      {"unchanged", retail, {}, {}, {}, false, true},
      {"a line said by slot 1 only", rewritten({{bye, "Farewell"}}), {bye}, {1}, {}, false, true},
      {"a line both programs say", rewritten({{yes, "No"}}), {yes}, {0, 1}, {}, false, true},
      {"the talk record moved", *moved_talk, {}, {2}, {talk}, false, true},
      {"bytes no layer explains", tail, {}, {}, {}, true, true},
      {"a pack the comparisons can't read", Bytes(64, 0xFF), {}, {}, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PackEdited e = compare_with_retail(retail, c.shown);
    EXPECT_EQ(e.lines, c.lines);
    EXPECT_EQ(e.actors, c.actors);
    EXPECT_EQ(e.triggers, c.triggers);
    EXPECT_EQ(e.other, c.other);
    EXPECT_EQ(e.compared, c.compared);
    // The retail figures come from the retail side alone, so they are filled in even when the
    // shown pack can't be read.
    EXPECT_EQ(e.retail_actors, 3u);
    EXPECT_EQ(e.retail_size, retail.size());
    // The moved talk record must not turn up here: it counts as a changed trigger, not as a moved
    // actor.
    EXPECT_TRUE(e.moved.empty());
    EXPECT_TRUE(e.scripts.empty());
  }
}

// A scene's talk record is part of the scene: the doors count the other
// added trigger records. The scene pack: slot 10 takes number 9.
TEST(PackEdits, AScenesTalkRecordCountsAsTheSceneNotADoor) {
  namespace scene = core::edit::scene;
  const Bytes retail = scene::test::scene_retail();
  const Bytes directed = scene::test::with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  // Starts from the edits the project already has, so a scene in it survives the rebuild, and adds
  // one talk record for the given number.
  const auto with_talk = [&](const Bytes& project, std::uint16_t number) {
    auto layers = core::edit::text::diff_pack_edits(retail, project);
    EXPECT_TRUE(layers.has_value());
    if (!layers) return Bytes{};
    layers->doors.push_back(scene::scene_talk_record(12, 96, 96, number, 0x21));
    layers->doors = core::edit::door::expected_door_records(retail, layers->doors).value();
    auto rebuilt = core::edit::text::rebuild_pack_text_section(retail, project, *layers);
    EXPECT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
    return rebuilt ? rebuilt->bytes : Bytes{};
  };
  struct Case {
    const char* name;
    Bytes shown;
    std::uint32_t doors;
    std::vector<std::uint32_t> scenes;
  };
  // Adding a scene brings its own talk record, yet doors stays 0. A further record for number 4
  // makes it 1 and leaves the scene listed. Number 9 belongs to the scene's actor only where the
  // scene exists; added to plain retail, the same number counts as a door and no scene is
  // reported.
  const Case cases[] = {
      {"a scene", directed, 0, {10}},
      {"a scene and a talk record for a retail actor", with_talk(directed, 4), 1, {10}},
      {"a talk record naming no actor", with_talk(retail, 9), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PackEdited e = compare_with_retail(retail, c.shown);
    EXPECT_TRUE(e.compared);
    EXPECT_EQ(e.doors, c.doors);
    EXPECT_EQ(e.scenes, c.scenes);
  }
}

TEST_F(EventPacks, AStagedPackShowsWhatTheProjectChanged) {
  const auto header = core::npc::parse_npc_pack_header(pack);
  ASSERT_TRUE(header);
  core::edit::text::PackEdits edits;
  // The pack is built again just for its line offsets, which fit the fixture's pack because both
  // come from the same call.
  edits.text = {{core::testing::dialogue_pack().text_at.at(2), "Farewell, then"}};
  auto staged = core::edit::text::rebuild_pack_text_section(pack, pack, edits);
  ASSERT_TRUE(staged.has_value()) << staged.error().message;
  app.replace_overlay({{"npc/3", shared(staged->bytes)}});
  auto shown = events_pack(app, 3, false);
  ASSERT_TRUE(shown.has_value()) << shown.error().message;
  ASSERT_TRUE(shown->edited.has_value());
  EXPECT_EQ(shown->edited->lines.size(), 1u);
  EXPECT_EQ(shown->edited->actors, (std::vector<std::uint32_t>{1}));
  const std::string text = core::json::to_text(*shown->edited);
  // The size at the end is that of the disc's pack, not of the staged one, whose text has changed.
  EXPECT_TRUE(text.ends_with(R"("doors":0,"scenes":[],"retailActors":3,"retailSize":)" + std::to_string(pack.size()) +
                             R"(,"other":false,"compared":true})"))
      << text;
  auto retail = events_pack(app, 3, true);
  ASSERT_TRUE(retail.has_value());
  EXPECT_EQ(retail->edited, std::nullopt);

  // A retargeted door shows where retail sent it.
  std::optional<core::trigger::TriggerRecord> door;
  for (const auto& group : core::trigger::pack_trigger_tables(*header, pack)) {
    for (const auto& list : group.lists) {
      for (const auto& r : list.records) {
        if (r.kind == core::trigger::TriggerKind::Door && !door) door = r;
      }
    }
  }
  ASSERT_TRUE(door.has_value());
  const DoorTarget was{door->to, door->tx, door->tz, static_cast<std::int16_t>(door->facing), door->pack};
  DoorTarget now = was;
  // One differing field is enough for a retarget. The others stay equal, so the check below proves
  // that the whole retail target is reported.
  now.to = static_cast<std::uint16_t>(was.to + 1);
  auto retargeted = core::edit::text::apply_door_retargets(pack, pack, {{door->at, now}});
  ASSERT_TRUE(retargeted.has_value()) << retargeted.error().message;
  // Replaces the staged text edit, so this pack differs from retail by the door alone.
  app.replace_overlay({{"npc/3", shared(*retargeted)}});
  auto with_door = events_pack(app, 3, false);
  ASSERT_TRUE(with_door.has_value()) << with_door.error().message;
  ASSERT_EQ(with_door->doors.size(), 1u);
  EXPECT_EQ(with_door->doors[0].retail, was);
  ASSERT_TRUE(with_door->edited.has_value());
  EXPECT_TRUE(with_door->edited->compared);
}

TEST(PackSlotRef, ReadsPackAndModelNumbers) {
  // Both ends of the number ranges are covered: 4294967295 is the largest pack and
  // 18446744073709551615 the largest model, and one more is refused instead of wrapping. A single
  // plus is accepted before either number, but a second plus, a minus, a space, an empty number,
  // another # or a prefix in capitals gives none.
  const std::pair<std::string_view, std::optional<PackSlotRef>> cases[] = {
      {"npc/7#3", PackSlotRef{7, 3}},
      {"npc/+7#+3", PackSlotRef{7, 3}},
      {"npc/4294967295#18446744073709551615", PackSlotRef{4294967295u, 18446744073709551615u}},
      {"npc/4294967296#0", std::nullopt},
      {"npc/0#18446744073709551616", std::nullopt},
      {"NPC/7#3", std::nullopt},
      {"npc/7", std::nullopt},
      {"npc/#3", std::nullopt},
      {"npc/7#", std::nullopt},
      {"npc/-7#3", std::nullopt},
      {"npc/7#3#1", std::nullopt},
      {"npc/ 7#3", std::nullopt},
      {"npc/++7#3", std::nullopt},
  };
  for (const auto& [text, ref] : cases) EXPECT_EQ(parse_pack_slot_ref(text), ref) << text;
}

}  // namespace
}  // namespace tw::editor::commands
