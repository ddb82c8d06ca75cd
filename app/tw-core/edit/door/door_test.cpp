/*
 * Covers door records from their word form up to a full round trip through a pack. Most tests
 * start from one retail pack: Fixture builds it, rewrite has build_trigger_table2 write a new
 * table 2 with some edits, and project_with places that table in a project pack. The pack is then
 * read back with map_retail_trigger_records, list_trigger_record_edits or diff_door_edits and
 * compared with the retail records or with expected_door_records. Other tests damage a header or a
 * table and expect a particular error, and the last one checks how retail lists are located among
 * rewritten ones.
 */
#include <gtest/gtest.h>

#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::door {
namespace {

using testing::door_words;
using testing::short_words;
using trigger::TriggerKind;

// Leaves flags, pack, music and the offset at their defaults; tests that need them set them
// afterwards.
TriggerRecord door(std::int16_t x, std::int16_t z, std::uint16_t facing, std::uint16_t to, std::int16_t tx,
                   std::int16_t tz) {
  TriggerRecord r;
  r.kind = TriggerKind::Door;
  r.x = x;
  r.z = z;
  r.facing = facing;
  r.to = to;
  r.tx = tx;
  r.tz = tz;
  return r;
}
TriggerRecord talk(std::int16_t x, std::int16_t z, std::uint16_t actor) {
  TriggerRecord r;
  r.kind = TriggerKind::Talk;
  r.x = x;
  r.z = z;
  r.actor = actor;
  return r;
}
// x and z stay 0, which is inside the chunk, so in the checks below the type alone decides the
// outcome.
TriggerRecord other(std::uint16_t typ, std::uint16_t arg) {
  TriggerRecord r;
  r.kind = TriggerKind::Other;
  r.typ = typ;
  r.arg = arg;
  return r;
}

// Three actors; table 1: chunk 3 with one set record; table 2 right after it:
// chunk 7 with three conditional lists, chunk 5 with a conditional list and an
// unconditional list of five records.
testing::PackSpec retail_spec() {
  // The counts and flags here are relied on further down: one record in table 1, three in chunk 7
  // and six in chunk 5, with chunk 7 ahead of chunk 5 and without an unconditional list. Adding a
  // record or reordering the groups means updating those tests.
  testing::PackSpec spec;
  spec.actors.resize(3);
  spec.table1 = {{3, {{0, {short_words(10, 10, 8, 100)}}}}};
  spec.table2 = {
      {7,
       {{0x21, {door_words(1, 1, 2, 700, 5, 5, 0, 4, 1)}},
        {0x22, {short_words(2, 2, 10, 2)}},
        {0x23, {door_words(3, 3, 4, 701, 6, 6)}}}},
      {5,
       {{0x31, {short_words(4, 4, 8, 50)}},
        {0,
         {door_words(5, 5, 1, 500, 7, 7), short_words(6, 6, 8, 51), short_words(7, 7, 9, 52),
          short_words(8, 8, 10, 2), short_words(9, 9, 0x30, 1)}}}},
  };
  spec.table2_place = testing::Table2Place::AfterTable1;
  spec.texts = {Bytes{0x41, 0x42}};
  spec.ladders = {{0xA000, 1, 2, 3, 4, 0}};
  return spec;
}

// The retail pack with `added` more actor records and `table2` written at
// the end of the D section, as the rebuild places it.
Bytes project_with(const Bytes& table2, std::size_t added = 0) {
  testing::PackSpec spec = retail_spec();
  // Actor records come ahead of table 1, so an added one moves that table by 16 bytes; the tests
  // with two added actors expect a shift of 32.
  spec.actors.resize(spec.actors.size() + added);
  spec.table2_raw = table2;
  spec.table2_place = testing::Table2Place::AfterDSection;
  return testing::build_npc_pack(spec).bytes;
}

// Holds the retail pack the tests compare against. retail is a reference to the bytes in built, so
// a copied Fixture would still refer to the first one's bytes.
struct Fixture {
  testing::BuiltPack built = testing::build_npc_pack(retail_spec());
  const Bytes& retail = built.bytes;
  // Comparing retail with itself gives the unedited bytes of each record, keyed by its retail
  // offset. That is the form build_trigger_table2 takes.
  CurrentBytes current() const { return list_trigger_record_edits(retail, retail, pack_as_is).value(); }
  // Writes table 2 from the unedited retail records plus the edits, then lays out a project pack
  // around it. added stands for actors the project put in, which shift table 1 without changing
  // the edits.
  Bytes rewrite(const std::vector<DoorEdit>& edits, std::size_t added = 0) const {
    auto t2 = build_trigger_table2(retail, current(), edits);
    EXPECT_TRUE(t2) << t2.error().message;
    return project_with(*t2, added);
  }
};

TEST(DoorRecords, WordForm) {
  TriggerRecord d = door(-1, 2, 3, 400, -5, 6);
  d.flags = 0x77;
  d.pack = 9;
  d.music = 0x12;
  // Negative coordinates keep their two's complement words: -1 is 0xFFFF and -5 is 0xFFFB. The
  // last word joins music 0x12 and pack 9.
  EXPECT_EQ(encode_trigger_record(d),
            (std::vector<std::uint16_t>{0xFFFF, 2, 3, 400, 0xFFFB, 6, 0x77, 0x1209}));
  EXPECT_EQ(encode_trigger_record(talk(1, 2, 30)), (std::vector<std::uint16_t>{1, 2, 10, 30}));
  EXPECT_EQ(encode_trigger_record(other(0x40, 5)), (std::vector<std::uint16_t>{0, 0, 0x40, 5}));
  TriggerRecord set;
  set.kind = TriggerKind::Set;
  set.flag = 8;
  // The two 8s have different origins: the first is the set type, the second the flag number.
  EXPECT_EQ(encode_trigger_record(set), (std::vector<std::uint16_t>{0, 0, 8, 8}));
  TriggerRecord moved = d;
  // The offset says where a record was read, not what it holds, so changing it must not break
  // equality.
  moved.at = 0x400;
  EXPECT_TRUE(same_record(d, moved));
}

TEST(DoorRecords, ChecksOfAnAddedRecord) {
  // Takes the record by value, so the changes never reach ok and each case differs from it in one
  // field.
  auto with = [](TriggerRecord r, auto change) {
    change(r);
    return r;
  };
  // Valid, but right at the limits: facing 7 is the highest allowed, and the arrival uses both
  // ends of the -2048 to 2047 range. One step further in any of them has its own failing case
  // below.
  const TriggerRecord ok = door(0, 0, 7, 1, -2048, 2047);
  struct Case {
    TriggerRecord record;
    std::optional<EditError> error;
  };
  const std::string end_word =
      "A word of the record is 0x7FFF, which ends the record list in game. Move it one unit.";
  // The x of 0x7FFF is outside the chunk as well, so its DOOR_END_WORD shows that the end marker
  // is tested first. Types 3 and 0xFFFF lie on either side of 0 and are both refused, while 8 is
  // the first accepted. A talk actor of 0xFFFF passes because the checks put no range on actor
  // numbers.
  const Case cases[] = {
      {ok, std::nullopt},
      {with(ok, [](auto& r) { r.flags = 0x7FFF; }), EditError{"DOOR_END_WORD", end_word}},
      {with(ok, [](auto& r) { r.x = 0x7FFF; }), EditError{"DOOR_END_WORD", end_word}},
      {with(ok, [](auto& r) { r.x = 2048; }),
       EditError{"DOOR_OUTSIDE", "(2048, 0) is outside the chunk (\u22122048\u20262047)."}},
      {with(ok, [](auto& r) { r.z = -2049; }),
       EditError{"DOOR_OUTSIDE", "(0, -2049) is outside the chunk (\u22122048\u20262047)."}},
      {other(3, 0), EditError{"DOOR_TYPE", "Type 3 reads as a door."}},
      {other(0xFFFF, 0), EditError{"DOOR_TYPE", "Type -1 reads as a door."}},
      {other(8, 0), std::nullopt},
      {talk(0, 0, 0xFFFF), std::nullopt},
      {with(ok, [](auto& r) { r.facing = 8; }),
       EditError{"DOOR_FACING", "Facing 8 isn't one of the 8 directions (0\u20137)."}},
      {with(ok, [](auto& r) { r.tx = 2048; }),
       EditError{"DOOR_ARRIVAL_OUTSIDE", "The arrival (2048, 2047) is outside the destination chunk."}},
      {with(ok, [](auto& r) { r.tz = -2049; }),
       EditError{"DOOR_ARRIVAL_OUTSIDE", "The arrival (-2048, -2049) is outside the destination chunk."}},
  };
  for (const Case& c : cases) {
    auto got = check_added_trigger_record(c.record);
    if (c.error) {
      ASSERT_FALSE(got);
      // Compares the whole error, so a change to the message wording fails here as well as a
      // change of code.
      EXPECT_EQ(got.error(), *c.error);
    } else {
      EXPECT_TRUE(got) << got.error().message;
    }
  }
}

TEST(RecordMap, AnUnchangedPackMapsEveryRecordToItself) {
  Fixture f;
  auto map = map_retail_trigger_records(f.retail, f.retail, pack_as_is);
  ASSERT_TRUE(map) << map.error().message;
  // One record from table 1, three from chunk 7 and six from chunk 5.
  EXPECT_EQ(map->size(), 1u + 3u + 6u);
  for (const auto& [r, p] : *map) EXPECT_EQ(r, p);
  EXPECT_TRUE(diff_door_edits(f.retail, f.retail)->empty());
  const CurrentBytes current = f.current();
  ASSERT_EQ(current.size(), map->size());
  // Record offsets count from the start of the D section, not of the file, so the bytes are looked
  // up in this subspan.
  const ByteSpan dsec = ByteSpan(f.retail).subspan(f.built.d);
  for (const auto& [r, bytes] : current) {
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), dsec.begin() + r)) << r;
  }
  EXPECT_EQ(current.begin()->second.size(), 8u);  // the table-1 set record
}

TEST(RecordMap, AddedActorsMoveTableOneAndNeedANewTableTwo) {
  Fixture f;
  // Same pass1 as retail but one more actor record.
  testing::PackSpec spec = retail_spec();
  spec.actors.resize(4);
  Bytes same_pass1 = testing::build_npc_pack(spec).bytes;
  // Gives the four-actor pack retail's pass1 value by overwriting the word that follows 4 bytes
  // and four 16-byte actor records. An added actor together with an unmoved pass1 is a combination
  // the map must refuse.
  testing::poke_u16(same_pass1, f.built.d + 4 + 16 * 4, f.built.pass1);
  const EditError changed{"DOOR_TABLE_CHANGED",
                          "This pack's trigger tables aren't ones the editor wrote. Revert the pack."};
  EXPECT_EQ(map_retail_trigger_records(f.retail, same_pass1, pack_as_is).error(), changed);

  // Fewer actor records than retail.
  spec.actors.resize(2);
  EXPECT_EQ(map_retail_trigger_records(f.retail, testing::build_npc_pack(spec).bytes, pack_as_is).error(), changed);

  // Two added actors and a rewritten table 2: table 1 moves by 32.
  const Bytes project = f.rewrite({}, 2);
  auto map = map_retail_trigger_records(f.retail, project, pack_as_is);
  ASSERT_TRUE(map) << map.error().message;
  // The first record of the table lies 8 bytes in; two added actors at 16 bytes each account for
  // the 32.
  EXPECT_EQ(map->at(f.built.table1_at + 8), f.built.table1_at + 8 + 32);
  auto current = list_trigger_record_edits(f.retail, project, pack_as_is);
  ASSERT_TRUE(current);
  // Entries are keyed by retail offset, so the shift of table 1 doesn't show and the result equals
  // that of the unedited pack.
  EXPECT_EQ(*current, f.current());
}

TEST(RecordMap, TheStripperRunsFirstAndItsErrorPassesThrough) {
  Fixture f;
  const Bytes project = f.rewrite({}, 1);
  // Fails without looking at either pack, so the code seen below can come from nowhere but the
  // stripper.
  const CharacterStripper failing = [](ByteSpan, ByteSpan) -> EditResult<Bytes> {
    return edit_error("CHARACTER_BAD", "stripped");
  };
  EXPECT_EQ(map_retail_trigger_records(f.retail, project, failing).error().code, "CHARACTER_BAD");
  // Hands back retail in place of the project. The map then leads each record to itself, although
  // the project's added actor would have moved table 1 by 16 bytes; this shows that the stripped
  // pack is the one being mapped.
  const CharacterStripper to_retail = [&](ByteSpan, ByteSpan) -> EditResult<Bytes> { return f.retail; };
  auto map = map_retail_trigger_records(f.retail, project, to_retail);
  ASSERT_TRUE(map);
  for (const auto& [r, p] : *map) EXPECT_EQ(r, p);
}

TEST(RecordMap, HeaderAndTableErrors) {
  Fixture f;
  // Twelve zero bytes, which the header parser refuses.
  const Bytes junk(12, 0);
  EXPECT_EQ(map_retail_trigger_records(junk, f.retail, pack_as_is).error(),
            (EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
  EXPECT_EQ(diff_door_edits(f.retail, junk).error(),
            (EditError{"NPC_BAD_HEADER", "The project's pack has no header."}));
  EXPECT_EQ(expected_door_records(junk, {}).error().message, "The retail pack has no header.");
  // current is empty here, yet the header error is the one reported, so the header is read before
  // any record is looked up.
  EXPECT_EQ(build_trigger_table2(junk, {}, {}).error().message, "The retail pack has no header.");

  Bytes broken_retail = f.retail;
  // Overwrites the first word of table 2 with a value that keeps the table from parsing while the
  // header stays readable.
  testing::poke_u16(broken_retail, f.built.d + f.built.table2_at, 5000);
  const EditError retail_t2{"TRIGGER_NO_TABLE", "The retail pack's trigger table 2 doesn't parse."};
  EXPECT_EQ(map_retail_trigger_records(broken_retail, f.retail, pack_as_is).error(), retail_t2);
  EXPECT_EQ(diff_door_edits(broken_retail, f.rewrite({})).error(), retail_t2);
  EXPECT_EQ(expected_door_records(broken_retail, {}).error(), retail_t2);
  EXPECT_EQ(build_trigger_table2(broken_retail, {}, {}).error(), retail_t2);

  Bytes broken_project = f.rewrite({}, 1);
  // The added actor and the rewritten table give the project its own layout, so the place to
  // damage is taken from the project's header instead of the retail offsets.
  auto h = npc::parse_npc_pack_header(broken_project);
  testing::poke_u16(broken_project, h->d + h->pass1, 5000);
  const EditError project_t2{"TRIGGER_NO_TABLE", "The project's pack's trigger table 2 doesn't parse."};
  EXPECT_EQ(map_retail_trigger_records(f.retail, broken_project, pack_as_is).error(), project_t2);
  EXPECT_EQ(diff_door_edits(f.retail, broken_project).error(), project_t2);
}

TEST(RecordMap, ARecordPastTheProjectsDSection) {
  // Retail: no table 2, a door in table 1. Project: two more actors, table 1
  // emptied and the pack cut short, so the moved door lies past the end.
  testing::PackSpec spec;
  spec.actors.resize(3);
  spec.table1 = {{3, {{0, {door_words(1, 1, 1, 1, 1, 1)}}}}};
  spec.table2_place = testing::Table2Place::None;
  spec.pad_to_sector = false;
  const auto retail = testing::build_npc_pack(spec);
  spec.actors.resize(5);
  spec.table1.clear();
  spec.table2_place = testing::Table2Place::AfterTable1;
  const auto project = testing::build_npc_pack(spec);
  // Where the project would hold the door: its retail offset, table1_at + 8, plus 32 for two more
  // actor records. The error must name this project offset, not the retail one.
  const std::uint32_t moved = retail.table1_at + 8 + 32;
  EXPECT_EQ(list_trigger_record_edits(retail.bytes, project.bytes, pack_as_is).error(),
            (EditError{"TRIGGER_NOT_A_RECORD", fmt::format("D+0x{:04X} is past the pack.", moved)}));
}

TEST(Table2, OneUnconditionalDoorInAGroupOfConditionalLists) {
  Fixture f;
  // Flag 0 asks for the door in all lists of chunk 7, a group that has three conditional lists and
  // no unconditional one.
  const DoorEdit edit{door(100, 100, 2, 900, 1, 1), 7, 0};
  const Bytes project = f.rewrite({edit});
  auto ph = npc::parse_npc_pack_header(project);
  auto t2 = trigger::parse_trigger_table(npc::npc_pack_d_section(*ph, project), ph->pass1, 1);
  ASSERT_TRUE(t2);
  const auto& lists = (*t2)[0].lists;
  // The door is appended to the three retail lists, and a fourth, unconditional list is added at
  // the end to hold it alone. Each retail list therefore grows from one record to two.
  ASSERT_EQ(lists.size(), 4u);
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(lists[j].flag, 0x21 + j);
    ASSERT_EQ(lists[j].records.size(), 2u);
    EXPECT_TRUE(same_record(lists[j].records[1], edit.record));
  }
  EXPECT_EQ(lists[3].flag, 0);
  ASSERT_EQ(lists[3].records.size(), 1u);
  auto diff = diff_door_edits(f.retail, project);
  ASSERT_TRUE(diff) << diff.error().message;
  // The table holds four copies of the door, but reading back must merge them into the single edit
  // that was made.
  ASSERT_EQ(diff->size(), 1u);
  EXPECT_TRUE(same_door_edit((*diff)[0], edit));
  EXPECT_EQ((*diff)[0].record.at, lists[0].records[1].at);  // read back with its D offset
}

TEST(Table2, AConditionalTalkBeforeAnUnconditionalList) {
  Fixture f;
  const DoorEdit edit{talk(50, 50, 3), 5, 0x44};
  const Bytes project = f.rewrite({edit});
  auto ph = npc::parse_npc_pack_header(project);
  auto t2 = trigger::parse_trigger_table(npc::npc_pack_d_section(*ph, project), ph->pass1, 1);
  ASSERT_TRUE(t2);
  const auto& lists = (*t2)[1].lists;
  // The new list for flag 0x44 goes first, before retail's 0x31 list and the unconditional one.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].flag, 0x44);
  // One talk plus copies of the unconditional list's five records, with the talk in front.
  ASSERT_EQ(lists[0].records.size(), 6u);
  EXPECT_TRUE(same_record(lists[0].records[0], edit.record));
  for (std::size_t k = 0; k < 5; ++k) EXPECT_TRUE(same_record(lists[0].records[1 + k], lists[2].records[k]));
  auto diff = diff_door_edits(f.retail, project);
  ASSERT_TRUE(diff);
  // The five copied records belong to retail and must not be reported as added.
  ASSERT_EQ(diff->size(), 1u);
  EXPECT_TRUE(same_door_edit((*diff)[0], edit));
}

TEST(Table2, EditsOfANewChunkMakeOneGroupAfterTheRetailOnes) {
  Fixture f;
  // Retail has no chunk 40. The unconditional edit is given first on purpose of order: in the
  // written group the list for flag 9 still comes ahead of it.
  const std::vector<DoorEdit> edits = {{door(1, 2, 0, 3, 4, 5), 40, 0}, {talk(1, 1, 2), 40, 9}};
  const Bytes project = f.rewrite(edits);
  auto ph = npc::parse_npc_pack_header(project);
  auto t2 = trigger::parse_trigger_table(npc::npc_pack_d_section(*ph, project), ph->pass1, 1);
  ASSERT_TRUE(t2);
  ASSERT_EQ(t2->size(), 3u);
  EXPECT_EQ((*t2)[2].chunk, 40);
  ASSERT_EQ((*t2)[2].lists.size(), 2u);
  // The door has flag 0, so it appears in the flag 9 list as well as in its own.
  EXPECT_EQ((*t2)[2].lists[0].records.size(), 2u);  // the talk, then the unconditional door
  EXPECT_EQ((*t2)[2].lists[1].flag, 0);
}

TEST(Table2, ExpectedOrder) {
  Fixture f;
  // Given as 5/0, 5/9, 7/0 in chunk/flag form, and expected as 7/0, 5/9, 5/0: groups follow the
  // retail table, where chunk 7 is first, and inside a group a conditional edit precedes the
  // unconditional one.
  const std::vector<DoorEdit> edits = {{talk(1, 0, 2), 5, 0}, {talk(2, 0, 2), 5, 9}, {talk(3, 0, 2), 7, 0}};
  auto order = expected_door_records(f.retail, edits);
  ASSERT_TRUE(order);
  ASSERT_EQ(order->size(), 3u);
  EXPECT_EQ(((*order)[0].chunk), 7);
  EXPECT_EQ(((*order)[0].flag), 0);
  EXPECT_EQ(((*order)[1].chunk), 5);
  EXPECT_EQ(((*order)[1].flag), 9);
  EXPECT_EQ(((*order)[2].chunk), 5);
  EXPECT_EQ(((*order)[2].flag), 0);
}

TEST(Table2, WrittenEditsReadBackInTheExpectedOrder) {
  Fixture f;
  // Besides the empty case, these mix both retail groups, flags that retail already has (0x21,
  // 0x31) and ones it lacks (0x50, 0x60), two edits for the same list, and new chunks 99 and 98.
  const std::vector<std::vector<DoorEdit>> cases = {
      {},
      {{door(10, 10, 1, 2, 3, 4), 5, 0}, {talk(1, 1, 2), 7, 0x50}, {door(-10, 20, 0, 2, 3, 4), 5, 0x31}},
      {{talk(1, 1, 2), 7, 0}, {talk(2, 2, 2), 7, 0}, {other(20, 1), 7, 0x21}, {talk(3, 3, 2), 99, 0},
       {talk(4, 4, 2), 99, 3}, {talk(5, 5, 2), 98, 4}, {door(6, 6, 7, 1, 2, 3), 5, 0x60}},
  };
  // Two added actors move table 1 while the edits stay the same, so the round trip is checked with
  // and without that shift.
  for (std::size_t added : {0u, 2u}) {
    for (const auto& edits : cases) {
      const Bytes project = f.rewrite(edits, added);
      auto diff = diff_door_edits(f.retail, project);
      ASSERT_TRUE(diff) << diff.error().message;
      auto expect = expected_door_records(f.retail, edits);
      ASSERT_TRUE(expect);
      // Compared with the expected order rather than with edits itself, since the writer regroups
      // them by chunk and flag.
      EXPECT_TRUE(same_door_edits(*diff, *expect)) << edits.size();
      // Every retail record still maps, and keeps its bytes.
      auto current = list_trigger_record_edits(f.retail, project, pack_as_is);
      ASSERT_TRUE(current) << current.error().message;
      EXPECT_EQ(*current, f.current());
    }
  }
}

TEST(Table2, RetargetedRetailRecordsKeepTheirCurrentBytes) {
  Fixture f;
  CurrentBytes current = f.current();
  // Skips the 8 bytes ahead of the first record, the same distance as in table 1.
  const std::uint32_t first_door = f.built.table2_at + 2 + 4 + 2;
  // The target is the fourth word, so its low byte is byte 6: 700 is 0x02BC and becomes 0x0299,
  // which is 665.
  current.at(first_door)[6] = 0x99;  // `to` of chunk 7's first door
  auto t2 = build_trigger_table2(f.retail, current, {});
  ASSERT_TRUE(t2);
  EXPECT_EQ(*list_trigger_record_edits(f.retail, project_with(*t2), pack_as_is), current);
  // Without an entry the writer has no bytes for that retail record and must fail, naming its
  // retail offset, instead of dropping the record.
  current.erase(first_door);
  EXPECT_EQ(build_trigger_table2(f.retail, current, {}).error(),
            (EditError{"TRIGGER_NOT_A_RECORD", fmt::format("No position for D+0x{:04X}.", first_door)}));
  // A failing check comes first.
  EXPECT_EQ(build_trigger_table2(f.retail, current, {{other(1, 1), 7, 0}}).error().code, "DOOR_TYPE");
}

TEST(Table2, TablesTheWriterDoesNotMakeAreRefused) {
  Fixture f;
  // The record map speaks of both tables; reading the added records back, of table 2.
  const EditError changed{"DOOR_TABLE_CHANGED",
                          "This pack's trigger tables aren't ones the editor wrote. Revert the pack."};
  const EditError table2_changed{"DOOR_TABLE_CHANGED",
                                 "This pack's trigger table 2 isn't one the editor wrote. Revert the pack."};
  // Fewer groups than retail.
  const Bytes one_group = testing::trigger_table_bytes({{7, {{0x21, {}}}}});
  EXPECT_EQ(diff_door_edits(f.retail, project_with(one_group)).error(), table2_changed);
  // A retail group's chunk changed.
  Bytes moved = build_trigger_table2(f.retail, f.current(), {}).value();
  // Byte 2 holds the first group's chunk, so 7 becomes 8 while the rest of the table stays as the
  // writer made it.
  testing::poke_u16(moved, 2, 8);
  EXPECT_EQ(diff_door_edits(f.retail, project_with(moved)).error(), table2_changed);
  EXPECT_EQ(map_retail_trigger_records(f.retail, project_with(moved), pack_as_is).error(), changed);
  EXPECT_EQ(door_table_changed_error(), changed);
  EXPECT_EQ(door_table2_changed_error(), table2_changed);
  // The retail pack itself is never refused.
  auto none = diff_door_edits(f.retail, f.retail);
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(map_retail_trigger_records(f.retail, f.retail, pack_as_is).has_value());
}

TEST(Table2, ARetailGroupWithoutListsIsNotOneTheEditorCanRead) {
  testing::PackSpec spec = retail_spec();
  // Chunk 12 has a group but no list, so there is nothing in it that a rewritten group could be
  // matched against.
  spec.table2.push_back({12, {}});
  const Bytes retail = testing::build_npc_pack(spec).bytes;
  auto current = list_trigger_record_edits(retail, retail, pack_as_is);
  ASSERT_TRUE(current);
  auto t2 = build_trigger_table2(retail, *current, {{talk(1, 1, 2), 12, 5}});
  ASSERT_TRUE(t2);
  spec.table2_raw = *t2;
  spec.table2_place = testing::Table2Place::AfterDSection;
  const Bytes project = testing::build_npc_pack(spec).bytes;
  EXPECT_EQ(diff_door_edits(retail, project).error(),
            (EditError{"DOOR_TABLE_CHANGED", "This pack's trigger table 2 isn't one the editor wrote. Revert the pack."}));
  // The retail records themselves still map.
  EXPECT_TRUE(map_retail_trigger_records(retail, project, pack_as_is));
}

TEST(Table2, LocateRetailBranches) {
  // Builds lists from pairs of flag and record count. The records stay default ones, so the cases
  // differ in flags, counts and order alone.
  auto lists = [](std::vector<std::pair<std::uint16_t, std::size_t>> spec) {
    std::vector<trigger::TriggerList> out;
    for (auto [flag, n] : spec) {
      trigger::TriggerList l;
      l.flag = flag;
      l.records.resize(n);
      out.push_back(l);
    }
    return out;
  };
  struct Case {
    std::vector<std::pair<std::uint16_t, std::size_t>> r, q;
    std::optional<std::size_t> start;
  };
  // start is the index in q where the retail lists begin. In the second case the list for flag 9
  // is new, so retail's flag 1 list is found at index 1, and each retail list may have gained
  // records: 1 became 2 and 2 became 3. In the last case the result equals the size of q, so it
  // can't be used as an index without a check.
  const Case cases[] = {
      {{{1, 1}, {0, 2}}, {{1, 1}, {0, 2}}, 0},                // unchanged
      {{{1, 1}, {0, 2}}, {{9, 4}, {1, 2}, {0, 3}}, 1},        // Layout A
      {{{1, 1}, {2, 1}}, {{1, 2}, {2, 2}, {0, 1}}, 0},        // Layout B
      {{{1, 1}, {2, 1}}, {{9, 1}, {1, 2}, {2, 2}, {0, 1}}, 1},
      {{{1, 1}}, {{0, 1}, {1, 1}}, std::nullopt},             // an unconditional list before
      {{{1, 3}}, {{1, 2}}, std::nullopt},                     // fewer records
      {{{1, 1}}, {{2, 1}}, std::nullopt},                     // another flag
      {{}, {{3, 1}}, 1},                                      // no retail lists: past the end
  };
  for (const Case& c : cases) EXPECT_EQ(locate_retail_branches(lists(c.r), lists(c.q)), c.start);
}

}  // namespace
}  // namespace tw::core::edit::door
