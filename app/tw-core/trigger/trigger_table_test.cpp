/*
 * Checks the parser, the queries on its result and the actor numbering against tables and packs
 * made by the pack-builder helpers. Expected offsets are written out as plain numbers or taken
 * from the builder, which ties the parser to the byte layout. Input that is cut short, over a
 * limit or broken in its second table has to give nothing at all, not a partial result. Each test
 * builds its own data, so they can run in any order.
 */
#include "tw-core/trigger/trigger_table.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::trigger {
namespace {

using testing::door_words;
using testing::PackTriggerGroup;
using testing::PackTriggerList;
using testing::short_words;
using testing::trigger_table_bytes;

TEST(TriggerTable, ReadsEveryKind) {
  const Bytes t = trigger_table_bytes({{12,
                                        {{0x30,
                                          {door_words(-5, 6, 3, 700, -100, 200, 0x11, 7, 9), short_words(1, 2, 8, 40),
                                           short_words(3, 4, 9, 41), short_words(5, 6, 10, 4),
                                           short_words(7, 8, 0x20, 0x99)}},
                                         {0, {door_words(0, 0, 0xFFFF, 1, 2, 3)}}}}});
  // Six filler bytes in front show that offsets count from the start of the section, not of the
  // table: the count is at 6, the group at 8, the first list at 12 and its first record at 14.
  Bytes dsec(6 + t.size(), 0xEE);
  std::copy(t.begin(), t.end(), dsec.begin() + 6);
  auto groups = parse_trigger_table(dsec, 6, 1);
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 1u);
  const TriggerGroup& g = (*groups)[0];
  EXPECT_EQ(g.at, 8u);
  EXPECT_EQ(g.chunk, 12);
  EXPECT_EQ(g.table, 1);
  ASSERT_EQ(g.lists.size(), 2u);
  EXPECT_EQ(g.lists[0].at, 12u);
  EXPECT_EQ(g.lists[0].flag, 0x30);
  const auto& r = g.lists[0].records;
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].kind, TriggerKind::Door);
  EXPECT_EQ(r[0].at, 14u);
  EXPECT_EQ(r[0].x, -5);
  EXPECT_EQ(r[0].facing, 3);
  EXPECT_EQ(r[0].to, 700);
  EXPECT_EQ(r[0].tx, -100);
  EXPECT_EQ(r[0].tz, 200);
  EXPECT_EQ(r[0].flags, 0x11);
  EXPECT_EQ(r[0].pack, 7);
  EXPECT_EQ(r[0].music, 9);
  EXPECT_EQ(r[1].kind, TriggerKind::Set);
  EXPECT_EQ(r[1].flag, 40);
  // The door at 14 takes 16 bytes, so the next record starts at 30.
  EXPECT_EQ(r[1].at, 30u);
  EXPECT_EQ(r[2].kind, TriggerKind::Clear);
  EXPECT_EQ(r[3].kind, TriggerKind::Talk);
  EXPECT_EQ(r[3].actor, 4);
  EXPECT_EQ(r[4].kind, TriggerKind::Other);
  EXPECT_EQ(r[4].typ, 0x20);
  EXPECT_EQ(r[4].arg, 0x99);
  // A type word of 0xFFFF is a 16-byte door (compared as a signed value).
  EXPECT_EQ(g.lists[1].records.at(0).kind, TriggerKind::Door);
  EXPECT_EQ(g.lists[1].records.at(0).facing, 0xFFFF);
  // The length from the bytes and the length summed from the groups must agree. Here that is 2 + 4
  // + 52 + 20 = 78: count word, group head, a list with one door and four short records, and a
  // list with one door.
  EXPECT_EQ(trigger_table_size(dsec, 6), t.size());
  EXPECT_EQ(trigger_table_size(*groups), t.size());
  EXPECT_EQ(count_long_trigger_records(*groups), 2u);
}

// Takes each of the three limits at its exact value, which must parse, and at one more, which must
// not.
TEST(TriggerTable, CountLimits) {
  struct Case {
    const char* what;
    std::size_t groups, lists, records;
    bool parses;
  };
  const Case cases[] = {
      {"1024 groups", 1024, 0, 0, true},   {"1025 groups", 1025, 0, 0, false},
      {"1024 lists", 1, 1024, 0, true},    {"1025 lists", 1, 1025, 0, false},
      {"4096 records", 1, 1, 4096, true},  {"4097 records", 1, 1, 4097, false},
  };
  for (const Case& c : cases) {
    std::vector<PackTriggerGroup> groups(c.groups);
    if (c.lists > 0) groups[0].lists.resize(c.lists);
    // Records go into the first list of the first group, so a row with records needs at least one
    // group and one list.
    if (c.records > 0) groups[0].lists[0].records.assign(c.records, short_words(1, 1, 8, 1));
    const Bytes t = trigger_table_bytes(groups);
    EXPECT_EQ(parse_trigger_table(t, 0, 0).has_value(), c.parses) << c.what;
  }
}

TEST(TriggerTable, AnyReadOutsideMakesTheWholeTableAbsent) {
  const Bytes t = trigger_table_bytes({{1, {{0, {door_words(1, 2, 0, 3, 4, 5), short_words(1, 2, 8, 3)}}}}});
  // The table ends with its last list's end marker and nothing follows, so every shorter prefix
  // cuts a needed word or record and must fail in both functions.
  for (std::size_t cut = 0; cut < t.size(); ++cut) {
    EXPECT_FALSE(parse_trigger_table(ByteSpan(t).first(cut), 0, 0)) << cut;
    EXPECT_FALSE(trigger_table_size(ByteSpan(t).first(cut), 0)) << cut;
  }
  EXPECT_TRUE(parse_trigger_table(t, 0, 0));
  // Adding 2 to this offset would wrap round to 1, so the very first read has to refuse it.
  EXPECT_FALSE(parse_trigger_table(t, 0xFFFFFFFFFFFFFFFFull, 0));
}

TEST(TriggerTable, BothTablesOfAPack) {
  testing::PackSpec spec;
  spec.actors.resize(3);
  spec.table1 = {{5, {{0, {short_words(1, 1, 8, 1)}}}}};
  spec.table2 = {{6, {{0, {short_words(2, 2, 9, 2)}}}}, {7, {}}};
  // Table 2 is found only through the signed word, so both placements must give the same groups.
  for (auto place : {testing::Table2Place::AfterTable1, testing::Table2Place::AfterDSection}) {
    spec.table2_place = place;
    const auto built = testing::build_npc_pack(spec);
    auto h = npc::parse_npc_pack_header(built.bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->pass1, built.pass1);
    auto groups = pack_trigger_tables(*h, built.bytes);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].table, 0);
    // A group's offset is that of its chunk word, 2 bytes past the table's start because of the
    // count word.
    EXPECT_EQ(groups[0].at, built.table1_at + 2);
    EXPECT_EQ(groups[1].table, 1);
    EXPECT_EQ(groups[1].at, built.table2_at + 2);
    EXPECT_EQ(groups[2].chunk, 7);

    // pass1 of 0x8000 or more: only table 1 is read.
    Bytes big = built.bytes;
    // Three actors put the word at D + 52. Read as signed, 0x8000 is -32768, so table 2 is skipped
    // without an error and the one group of table 1 remains.
    testing::poke_u16(big, built.d + 4 + 16 * 3, 0x8000);
    EXPECT_EQ(pack_trigger_tables(*npc::parse_npc_pack_header(big), big).size(), 1u);
    // A broken table 2 makes both absent.
    Bytes broken = built.bytes;
    // Overwrites table 2's group count with 2000, above the limit of 1024, so parsing fails at its
    // first word even though table 1 is intact.
    testing::poke_u16(broken, built.d + built.table2_at, 2000);
    EXPECT_FALSE(parse_trigger_tables(npc::npc_pack_d_section(*h, broken), 3));
    EXPECT_TRUE(pack_trigger_tables(*h, broken).empty());
  }
  spec.table2_place = testing::Table2Place::None;
  const auto built = testing::build_npc_pack(spec);
  EXPECT_EQ(built.pass1, 0);
  auto h = npc::parse_npc_pack_header(built.bytes);
  // spec.table2 still holds its groups, but the word is 0, so only table 1 is read.
  EXPECT_EQ(pack_trigger_tables(*h, built.bytes).size(), 1u);
}

TEST(TriggerTable, FiringRecords) {
  // Chunk 9: lists with flags 5 and 6, then an unconditional list; chunk 9
  // again in a second group without lists; chunk 10 with one flagged list.
  const Bytes t = trigger_table_bytes({
      {9,
       {{5, {door_words(0, 0, 1, 2, 0, 0), short_words(0, 0, 8, 1)}},
        {6, {short_words(0, 0, 8, 2)}},
        {0, {door_words(0, 0, 1, 2, 0, 0), door_words(0, 0, 1, 2, 0, 0), short_words(0, 0, 10, 3)}}}},
      {9, {}},
      {10, {{7, {door_words(0, 0, 1, 2, 0, 0)}}}},
  });
  auto groups = parse_trigger_table(t, 0, 0);
  ASSERT_TRUE(groups);
  auto none = [](std::uint16_t) { return false; };
  auto six = [](std::uint16_t f) { return f == 6; };
  auto all = [](std::uint16_t) { return true; };
  // Flags 5 and 6 are both clear, so the unconditional third list is in force with 3 records. The
  // second group for chunk 9 has no lists and adds nothing.
  EXPECT_EQ(count_firing_trigger_records(*groups, 9, none), 3u);
  EXPECT_EQ(count_firing_trigger_records(*groups, 9, six), 1u);
  // With every flag set all three lists would hold, but the first one wins with its 2 records.
  EXPECT_EQ(count_firing_trigger_records(*groups, 9, all), 2u);
  EXPECT_EQ(count_firing_door_records(*groups, 9, none), (FiringDoors{true, 2}));
  EXPECT_EQ(count_firing_door_records(*groups, 9, six), (FiringDoors{true, 0}));
  // A group exists for chunk 10 but its only list is not in force: serves stays true with no
  // doors. Chunk 11 has no group, so there serves is false.
  EXPECT_EQ(count_firing_door_records(*groups, 10, none), (FiringDoors{true, 0}));
  EXPECT_EQ(count_firing_door_records(*groups, 10, all), (FiringDoors{true, 1}));
  EXPECT_EQ(count_firing_door_records(*groups, 11, all), (FiringDoors{false, 0}));
}

TEST(ActorNumbers, SpotsTakeNoNumber) {
  std::vector<npc::ActorRecord> actors(7);
  actors[0].d = 0x400;  // slots 0 and 1 keep their numbers whatever they are
  actors[3].d = 0x0412; // look kind 4: an examine spot
  actors[4].d = 0x0500; // look kind 5: smoke
  actors[5].d = 0x0300; // a chest takes a number
  // Indexed by slot. Slots 3 and 4 get no number, so slot 5 follows slot 2 with number 3.
  const std::optional<std::uint32_t> numbers[] = {0, 1, 2, std::nullopt, std::nullopt, 3, 4};
  for (std::uint32_t s = 0; s < 7; ++s) {
    EXPECT_EQ(actor_number_of_slot(actors, s), numbers[s]) << s;
    // Where a slot has a number, looking that number up must lead back to the same slot.
    if (numbers[s]) {
      EXPECT_EQ(actor_slot_of_number(actors, *numbers[s]), s);
    }
  }
  EXPECT_FALSE(actor_number_of_slot(actors, 7));
  // The highest number is 4, although there are 7 slots.
  EXPECT_FALSE(actor_slot_of_number(actors, 5));
}

}  // namespace
}  // namespace tw::core::trigger
