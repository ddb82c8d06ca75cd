/*
 * Builds one small retail pack in memory, makes project packs from it by writes or by a rebuild,
 * and checks what the diffs and the views then read. Writes name a record by its retail D offset,
 * even where an added actor has shifted the tables of the project pack. Putting a record back has
 * to give the retail bytes again, so those checks compare whole packs. The refusal tables compare
 * the whole error, code and message.
 */
#include "tw-core/edit/text/trigger_writes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/text/trigger_views.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::text {
namespace {

using testing::door_words;
using testing::short_words;
using trigger::TriggerKind;

// Chunk 12. Table 1: a door and a set record. Table 2 right after it: a
// conditional list with a door, then the unconditional list of a door and
// five set records. Three people who may be copied, one examine spot.
testing::BuiltPack trigger_pack(std::size_t people = 3) {
  testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  // Table 2 follows table 1 directly, so a table 1 that shifts leaves table 2 no room where it
  // stood; the view tests rely on table 2 moving.
  spec.table2_place = testing::Table2Place::AfterTable1;
  // The door stands at (10, 20) with facing 2 and leads to chunk 300, arrival (5, 6), pack 4, with
  // music 1. Read back as a destination it is {300, 5, 6, 2, 4}, the retail value the retarget
  // test expects.
  spec.table1 = {{12, {{0, {door_words(10, 20, 2, 300, 5, 6, 0, 4, 1), short_words(1, 2, 8, 4)}}}}};
  std::vector<testing::PackTriggerWords> unconditional{door_words(30, 40, 1, 301, 7, 8, 0, 5, 2)};
  for (int i = 0; i < 5; ++i) unconditional.push_back(short_words(-1, -2, 8, 0));
  // Flag 0x21 makes the first list conditional and flag 0 marks the unconditional one, which
  // stands last. With table 1 that gives 2 + 1 + 6 = 9 records.
  spec.table2 = {{12, {{0x21, {door_words(50, 60, 3, 302, 9, 10)}}, {0, unconditional}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // The number of people is a parameter so that a pack with another actor count, and so another
  // layout, can be built beside the usual one.
  for (std::size_t i = 0; i < people; ++i) {
    spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  }
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  return testing::build_npc_pack(spec);
}

// The records are flattened in table order: 0 and 1 from table 1, 2 the conditional door, 3 the
// unconditional door, 4 to 8 the set records after it. The accessors rest on this order, so a
// change to trigger_pack must keep it. `retail` refers into `built`, so a copied Fixture would
// still refer to the bytes of the one it was copied from.
struct Fixture {
  testing::BuiltPack built = trigger_pack();
  const Bytes& retail = built.bytes;
  std::vector<trigger::TriggerRecord> records;  // table order
  Fixture() {
    const auto header = npc::parse_npc_pack_header(retail);
    for (const auto& g : trigger::pack_trigger_tables(*header, retail)) {
      for (const auto& l : g.lists) records.insert(records.end(), l.records.begin(), l.records.end());
    }
  }
  // Table 1's door and set record, table 2's conditional and unconditional doors.
  std::uint32_t door1() const { return records.at(0).at; }
  std::uint32_t set1() const { return records.at(1).at; }
  std::uint32_t door2() const { return records.at(2).at; }
  std::uint32_t door3() const { return records.at(3).at; }
};

// The error is read only when the expectation fails, since gtest evaluates the streamed message
// only then. A failure gives empty bytes and lets the test run on, so later comparisons may fail
// too.
Bytes ok(EditResult<Bytes> r) {
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(Bytes{});
}

// Spells an offset as the error messages do: 0xFFF0 becomes "D+0xFFF0", with at least four
// uppercase digits.
std::string at(std::uint32_t v) { return fmt::format("D+0x{:04X}", v); }

TEST(TriggerWrites, MovesAreWrittenListedAndPutBack) {
  Fixture f;
  ASSERT_EQ(f.records.size(), 9u);
  EXPECT_EQ(find_trigger_record(trigger::pack_trigger_tables(*npc::parse_npc_pack_header(f.retail), f.retail),
                                f.door3())
                ->to,
            301u);

  // z = 32767 is a position like any other; two writes of one record: the second wins.
  const Bytes moved = ok(apply_trigger_writes(
      f.retail, f.retail,
      {{f.set1(), 5, 32767}, {f.door3(), 1, 1}, {f.door3(), kEmptiedPosition, kEmptiedPosition}}));
  auto moves = diff_trigger_writes(f.retail, moved);
  ASSERT_TRUE(moves.has_value()) << moves.error().message;
  // Each row holds the offset, the new position and then the retail one. The rows come in table
  // order, and the first write of door3 to (1, 1) leaves no trace.
  EXPECT_EQ(*moves, (std::vector<house::TriggerMove>{{f.set1(), 5, 32767, 1, 2},
                                                      {f.door3(), kEmptiedPosition, kEmptiedPosition, 30, 40}}));
  // set1 has moved as well but isn't at the emptied position, so only door3 is listed.
  EXPECT_EQ(list_emptied_triggers(f.retail, moved).value(), (std::vector<std::uint32_t>{f.door3()}));
  EXPECT_TRUE(diff_door_retargets(f.retail, moved)->empty());
  // Only x and z changed.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < f.retail.size(); ++i) differing += f.retail[i] != moved[i];
  // Two records with two 16-bit words each make 8 bytes at most. Here 7 differ, since x going from
  // 1 to 5 leaves its high byte at zero.
  EXPECT_LE(differing, 8u);

  // Moves in both tables survive a rebuild for another layer.
  auto removed = rebuild_pack_text_section(f.retail, moved, {.removed_actors = {2}});
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  // The whole rows are compared, so the moves must keep their retail offsets and retail positions
  // through the removal of actor 2.
  EXPECT_EQ(diff_trigger_writes(f.retail, removed->bytes).value(), *moves);

  // {at} alone puts the retail position back: the disc's bytes again.
  EXPECT_EQ(ok(apply_trigger_writes(f.retail, moved, {{f.set1(), {}, {}}, {f.door3(), {}, {}}})), f.retail);
  EXPECT_TRUE(diff_trigger_writes(f.retail, f.retail)->empty());
}

TEST(TriggerWrites, RefusalsLeaveNothingOfTheList) {
  Fixture f;
  struct Case {
    std::vector<TriggerWrite> writes;
    EditError error;
  };
  // A position needs both coordinates or neither. The reserved value 32767 is refused for x only;
  // the test above writes it as z. An offset inside a record is refused just like one that no
  // record reaches.
  const Case cases[] = {
      {{{f.door1(), 100, {}}},
       {"TRIGGER_HALF_WRITE", at(f.door1()) + ": give both x and z, or neither to restore retail."}},
      {{{f.door1(), {}, 7}},
       {"TRIGGER_HALF_WRITE", at(f.door1()) + ": give both x and z, or neither to restore retail."}},
      {{{f.set1(), 32767, 0}}, {"TRIGGER_RESERVED_X", "x = 32767 ends the record list in game; move one unit over."}},
      {{{f.door1() + 2, 0, 0}}, {"TRIGGER_NOT_A_RECORD", at(f.door1() + 2) + " is not the start of a trigger record."}},
      // A good write before a refused one: neither lands.
      {{{f.set1(), 3, 3}, {0xFFF0, 0, 0}}, {"TRIGGER_NOT_A_RECORD", "D+0xFFF0 is not the start of a trigger record."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    auto r = apply_trigger_writes(f.retail, f.retail, c.writes);
    ASSERT_FALSE(r.has_value());
    // The result holds either a pack or an error, so an equal error also means that no partly
    // written pack came back.
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(DoorRetargets, DestinationsAreWrittenListedAndPutBack) {
  Fixture f;
  // These are the outermost accepted values: arrival -2048 and 2047, facing 7. The refusals below
  // go one step past such limits with 2048, -2049 and 8.
  const DoorDest far{900, -2048, 2047, 7, 9};
  const Bytes moved = ok(apply_door_retargets(f.retail, f.retail, {{f.door1(), far}, {f.door2(), std::nullopt}}));
  auto rows = diff_door_retargets(f.retail, moved);
  ASSERT_TRUE(rows.has_value()) << rows.error().message;
  // Only door1 gives a row, with its new destination and then its retail one. The null write of
  // door2 puts in what was already there, which is no change.
  EXPECT_EQ(*rows, (std::vector<DoorRetargetRow>{{f.door1(), far, {300, 5, 6, 2, 4}}}));
  // Flags and music stay.
  const auto header = npc::parse_npc_pack_header(moved);
  // A retarget rewrites the record where it stands, so the retail offset still finds door1 in the
  // project pack.
  const auto r = find_trigger_record(trigger::pack_trigger_tables(*header, moved), f.door1());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->music, 1u);
  EXPECT_EQ(r->x, 10);
  EXPECT_TRUE(diff_trigger_writes(f.retail, moved)->empty());

  // Null on a door never changed writes equal bytes; null on the moved one puts it back.
  EXPECT_EQ(ok(apply_door_retargets(f.retail, f.retail, {{f.door3(), std::nullopt}})), f.retail);
  EXPECT_EQ(ok(apply_door_retargets(f.retail, moved, {{f.door1(), std::nullopt}})), f.retail);
}

TEST(DoorRetargets, Refusals) {
  Fixture f;
  const DoorDest good{900, 0, 0, 0, 1};
  // Changes one field in a copy of the good destination, so each case breaks a single rule and its
  // error can't come from another.
  const auto with = [&](auto change) {
    DoorDest d = good;
    change(d);
    return d;
  };
  struct Case {
    DoorRetargetWrite write;
    EditError error;
  };
  const std::string end_word = "A word of the door at " + at(f.door1()) +
                               " would be 0x7FFF, which ends the record list in game.";
  const Case cases[] = {
      {{f.set1(), good}, {"DOOR_NOT_A_DOOR", at(f.set1()) + " is a trigger, not a door."}},
      {{f.door1() + 4, good}, {"TRIGGER_NOT_A_RECORD", at(f.door1() + 4) + " is not the start of a trigger record."}},
      {{f.door1(), with([](DoorDest& d) { d.facing = 8; })},
       {"DOOR_FACING", "Facing 8 isn't one of the 8 directions (0–7)."}},
      {{f.door1(), with([](DoorDest& d) { d.facing = -1; })},
       {"DOOR_FACING", "Facing -1 isn't one of the 8 directions (0–7)."}},
      {{f.door1(), with([](DoorDest& d) { d.tx = 2048; })},
       {"DOOR_ARRIVAL_OUTSIDE", "The arrival (2048, 0) is outside the destination chunk."}},
      {{f.door1(), with([](DoorDest& d) { d.tz = -2049; })},
       {"DOOR_ARRIVAL_OUTSIDE", "The arrival (0, -2049) is outside the destination chunk."}},
      {{f.door1(), with([](DoorDest& d) { d.to = 0x7FFF; })}, {"DOOR_END_WORD", end_word}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    // A valid retarget of door2 goes first, so each refusal is met with an accepted write already
    // in the list.
    auto r = apply_door_retargets(f.retail, f.retail, {{f.door2(), good}, c.write});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(TriggerWrites, AddedActorsAndAddedListsMoveRecordsButNotTheirKeys) {
  Fixture f;
  PackEdits edits;
  // The added actor copies actor 2, the last of the three people, and makes the tables stand at
  // other offsets than in retail.
  edits.added_actors = {npc::AddedActor{.source = 2, .chunk = 12}};
  door::DoorEdit guarded;
  guarded.record.kind = TriggerKind::Door;
  guarded.record.x = 100;
  guarded.record.z = 100;
  guarded.record.to = 800;
  guarded.chunk = 12;
  guarded.flag = 0x40;  // an added conditional list: it copies the unconditional door
  edits.doors = {guarded};
  auto built = rebuild_pack_text_section(f.retail, f.retail, edits);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  const Bytes& project = built->bytes;

  // The write takes door1's retail offset although the record stands elsewhere in the project
  // pack, so the call has to map one to the other.
  const Bytes written = ok(apply_trigger_writes(f.retail, project, {{f.door1(), 11, 21}}));
  EXPECT_EQ(diff_trigger_writes(f.retail, written).value(),
            (std::vector<house::TriggerMove>{{f.door1(), 11, 21, 10, 20}}));
  const auto header = npc::parse_npc_pack_header(written);
  const auto tables = trigger::pack_trigger_tables(*header, written);
  ASSERT_FALSE(tables.empty());
  // One added actor shifts table 1 by 16 bytes. The record is still the first of its list and
  // carries the new x.
  EXPECT_EQ(tables[0].lists[0].records[0].at, f.door1() + 16);
  EXPECT_EQ(tables[0].lists[0].records[0].x, 11);

  // The unconditional door retargeted: its copy in the added list leads there too.
  const DoorDest far{901, 1, 2, 3, 4};
  const Bytes retargeted = ok(apply_door_retargets(f.retail, written, {{f.door3(), far}}));
  EXPECT_EQ(diff_door_retargets(f.retail, retargeted).value(),
            (std::vector<DoorRetargetRow>{{f.door3(), far, {301, 7, 8, 1, 5}}}));
  // The rewritten copy must still be recognised as part of the added list; otherwise the reading
  // would lose the added door or count another edit.
  auto layers = diff_pack_edits(f.retail, retargeted);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  EXPECT_EQ(layers->added_actors.size(), 1u);
  EXPECT_EQ(layers->doors.size(), 1u);
  const auto h2 = npc::parse_npc_pack_header(retargeted);
  std::size_t copies = 0;
  for (const auto& g : trigger::pack_trigger_tables(*h2, retargeted)) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        // x = 30 picks out door3 and its copies: the other doors stand at 11, 50 and 100.
        if (r.kind == TriggerKind::Door && r.x == 30) {
          EXPECT_EQ(r.to, 901u) << "the door at D+" << r.at;
          ++copies;
        }
      }
    }
  }
  EXPECT_EQ(copies, 2u) << "the retail door and its copy in the added list";
  // The earlier move of door1 is still there after the retarget, and the added records don't count
  // as moves.
  EXPECT_EQ(diff_trigger_writes(f.retail, retargeted).value().size(), 1u);
}

TEST(TriggerWrites, APackReplacedOrDamagedIsNotReadAsUnedited) {
  Fixture f;
  // Fewer actor records than retail: a pack written by something else.
  const Bytes shifted = trigger_pack(2).bytes;
  // The two errors share a code and differ only in naming trigger or door edits. Listing the
  // emptied records answers with the trigger wording.
  const EditError triggers{"TRIGGER_LAYOUT_CHANGED",
                           "This pack was replaced as a whole file; trigger edits need the retail layout."};
  const EditError doors{"TRIGGER_LAYOUT_CHANGED",
                        "This pack was replaced as a whole file; door edits need the retail layout."};
  // The write lists are empty, so the layout has to be checked even when there is nothing to
  // write.
  EXPECT_EQ(apply_trigger_writes(f.retail, shifted, {}).error(), triggers);
  EXPECT_EQ(apply_door_retargets(f.retail, shifted, {}).error(), doors);
  EXPECT_EQ(diff_trigger_writes(f.retail, shifted).error(), triggers);
  EXPECT_EQ(diff_door_retargets(f.retail, shifted).error(), doors);
  EXPECT_EQ(list_emptied_triggers(f.retail, shifted).error(), triggers);

  // Sixteen zero bytes don't parse as a pack header. The same code is answered whether the project
  // or the retail pack is the bad one.
  const Bytes none(16, 0);
  EXPECT_EQ(diff_trigger_writes(f.retail, none).error().code, "NPC_BAD_HEADER");
  EXPECT_EQ(apply_trigger_writes(none, f.retail, {}).error().code, "NPC_BAD_HEADER");
}

// Chunk 800 is used by no retail door of trigger_pack, so a test can tell the added door by its
// destination alone. Flag 0 adds it unconditionally; any other flag gives it a conditional list.
door::DoorEdit added_door(std::uint16_t flag) {
  door::DoorEdit e;
  e.record.kind = TriggerKind::Door;
  e.record.x = 100;
  e.record.z = 100;
  e.record.to = 800;
  e.chunk = 12;
  e.flag = flag;
  return e;
}

// Every record of the view with the list flag it stands under.
std::vector<std::pair<std::uint16_t, trigger::TriggerRecord>> view_records(const ChunkTriggerView& v) {
  std::vector<std::pair<std::uint16_t, trigger::TriggerRecord>> out;
  for (const auto& g : v.groups) {
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) out.emplace_back(l.flag, r);
    }
  }
  return out;
}

TEST(TriggerViews, RetailRecordsKeepTheirRetailOffsets) {
  Fixture f;
  auto same = chunk_trigger_view(f.retail, f.retail);
  ASSERT_TRUE(same.has_value()) << same.error().message;
  EXPECT_TRUE(same->added.empty());
  EXPECT_EQ(same->groups, trigger::pack_trigger_tables(*npc::parse_npc_pack_header(f.retail), f.retail));
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Each pair is a door's retail offset and its offset in the project pack, equal here because
  // nothing moved. The set records give no pair.
  EXPECT_EQ(pack_door_table_view(f.retail, f.retail).value(),
            (Pairs{{f.door1(), f.door1()}, {f.door2(), f.door2()}, {f.door3(), f.door3()}}));

  // An added actor moves table 1 by 16 and table 2 to the D section's end.
  auto built = rebuild_pack_text_section(f.retail, f.retail, {.added_actors = {npc::AddedActor{.source = 2}}});
  ASSERT_TRUE(built.has_value()) << built.error().message;
  auto moved = chunk_trigger_view(f.retail, built->bytes);
  ASSERT_TRUE(moved.has_value()) << moved.error().message;
  // Drops groups and flags to compare plain records in table order. The comparison includes `at`,
  // so it holds only if the view gives retail offsets for records that have shifted.
  const auto records = [](const ChunkTriggerView& v) {
    std::vector<trigger::TriggerRecord> out;
    for (const auto& [flag, r] : view_records(v)) out.push_back(r);
    return out;
  };
  EXPECT_EQ(records(*same), f.records);
  EXPECT_EQ(records(*moved), f.records);
  auto doors = pack_door_table_view(f.retail, built->bytes);
  ASSERT_TRUE(doors.has_value()) << doors.error().message;
  ASSERT_EQ(doors->size(), 3u);
  EXPECT_EQ((*doors)[0], (std::pair{f.door1(), f.door1() + 16}));
  // Table 2's new place depends on the size of the D section, so the test asks only that the door
  // has left its retail offset.
  EXPECT_NE((*doors)[1].second, f.door2());
}

TEST(TriggerViews, AddedRecordsShowUnderTheirOwnOffsets) {
  Fixture f;
  struct Case {
    const char* what;
    std::uint16_t flag;
    std::size_t shown;  // times the added door appears
    std::size_t retail_records;
  };
  const Case cases[] = {
      // In both retail lists (the last of them is unconditional).
      {"unconditional", 0, 2, 9},
      // Its own list only; the retail records it copies are left out.
      {"conditional", 0x40, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto built = rebuild_pack_text_section(f.retail, f.retail, {.doors = {added_door(c.flag)}});
    ASSERT_TRUE(built.has_value()) << built.error().message;
    auto view = chunk_trigger_view(f.retail, built->bytes);
    ASSERT_TRUE(view.has_value()) << view.error().message;
    // The added door is reported once, even where it appears in two lists.
    ASSERT_EQ(view->added.size(), 1u);
    std::size_t shown = 0, retail = 0;
    for (const auto& [flag, r] : view_records(*view)) {
      if (r.to == 800) {
        // Only the first appearance is compared with the reported offset; a second copy is a
        // record of its own at another offset.
        if (shown++ == 0) EXPECT_EQ(r.at, view->added[0].at);
      } else {
        ++retail;
        EXPECT_TRUE(std::ranges::find(f.records, r) != f.records.end()) << "D+" << r.at;
      }
      // The added conditional list must show nothing but the added door. Flag 0 is left out
      // because retail records stand in the unconditional list too.
      if (flag == c.flag && c.flag != 0) EXPECT_EQ(r.to, 800u);
    }
    EXPECT_EQ(shown, c.shown);
    // All 9 retail records must show exactly once, so the view holds 11 records in the
    // unconditional case and 10 in the conditional one.
    EXPECT_EQ(retail, c.retail_records);
  }
}

}  // namespace
}  // namespace tw::core::edit::text
