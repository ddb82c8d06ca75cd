/*
 * Runs the encounter reader over built ghost.npc copies and executables, once through a disc and
 * otherwise on bytes in memory. The shared samples fill the first and last records of each table
 * and the module bytes around the range limits, so a wrong stride or limit shows up as a wrong
 * value. Further tests shift layout ranges or cut the executable short to exercise relocation and
 * the fallbacks.
 */
#include "tw-core/gamedata/encounters.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;
using testing::GhostTable;

// Lies past the last module byte that is read, story battle 0x124's at 0x801B7690.
constexpr std::uint32_t kExeEnd = 0x801B7700;

GhostTable sample_table() {
  GhostTable t;
  // The first and last ids pin both the start and the stride of a table.
  t.species(0, {1, 2, 3, 4}, 5).species(127, {9, 9, 9, 9}, 99);
  t.zone(0, {{{5, 6}, {7, 0}, {0, 0}, {0, 0}, {0, 0}}}, 3, 0x21, 4);
  t.zone(243, {{{111, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 2, 3);
  t.story(0x100, {{{5, 1}, {6, 2}, {0, 0}}}, 8, 9, 10);
  t.story(0x13F, {{{2, 3}, {0, 0}, {0, 0}}}, 1, 1, 1);
  return t;
}

// Module bytes: zone 70 (never read) 13, zone 71 7, zone 243 22; story
// 0x101 9, 0x124 17, 0x125 (never read) 13; scripted battles at 0x801B53A4.
GameExeTables sample_exe() {
  GameExeTables e;
  // Two adjacent bytes: 13 belongs to zone 70, which must be ignored, and 7 to zone 71, the first
  // zone with an entry.
  e.bytes_at(0x801B7575 + 70, {13, 7}).bytes_at(0x801B7575 + 243, {22});
  e.bytes_at(0x801B756C + 0x101, {9}).bytes_at(0x801B756C + 0x124, {17, 13});
  // Each record takes eight bytes: a 16-bit map, arena, species and a 32-bit area. The first
  // therefore has map 0x0101, arena 4, species 50 and area 0x12345678.
  e.bytes_at(kScriptedBattlesAddress, {0x01, 0x01, 4, 50, 0x78, 0x56, 0x34, 0x12, 0, 0, 5, 60, 1, 0, 0, 0});
  return e;
}

TEST(EncounterTables, ReadsBothCopiesFromTheDisc) {
  const GhostTable table = sample_table();
  GameExeTables exe = sample_exe();
  testing::DiscBuilder builder;
  exe.apply(builder)
      .file("sys/9", testing::ghost_npc(0x40, table, 16))
      .file("sys/10", testing::ghost_npc(0x80, table, 40));  // its own T, a longer tail
  // Copies read from the disc run to the end of their last sector.
  auto disc = testing::open_game_data_disc(builder.build());
  auto enc = read_encounter_tables(GameDataSource{disc->view(), disc->exe});
  ASSERT_TRUE(enc) << enc.error().message;
  EXPECT_EQ(enc->table_offset, 0x40u);
  EXPECT_EQ(enc->mirror_offset, 0x80u);
  EXPECT_FALSE(enc->mirror_identical);  // fewer bytes follow sys/10's T than sys/9's
  // The file holds 64 + 4544 + 16 = 4624 bytes, which fill three sectors of 2048, so the tail is
  // 6144 - 64 - 4544 = 1536 bytes and not 16.
  EXPECT_EQ(enc->tail_len, 2048u * 3 - 0x40 - kGhostTableSize);
  ASSERT_EQ(enc->species.size(), 128u);
  ASSERT_EQ(enc->zones.size(), 244u);
  ASSERT_EQ(enc->story.size(), 64u);
  ASSERT_EQ(enc->scripted.size(), 2u);
  EXPECT_EQ(enc->species[127], (SpeciesRecord{127, {9, 9, 9, 9}, 99}));
  EXPECT_EQ(enc->zones[0].pairs[1], (BytePair{7, 0}));
  EXPECT_EQ(enc->zones[0].flags, 0x21);
  EXPECT_EQ(enc->zones[243].pairs[0], (BytePair{111, 2}));
  EXPECT_EQ(enc->zones[243].module, 22);
  EXPECT_EQ(enc->story[0].id, 0x100);
  EXPECT_EQ(enc->story[0].formation[1], (BytePair{6, 2}));
  EXPECT_EQ(enc->story[63].id, 0x13F);
  // The closing 9 is the module byte of story battle 0x101, reached through the map number.
  EXPECT_EQ(enc->scripted[0], (ScriptedBattle{0x0101, 4, 50, 0x12345678, 9}));
  // Map 0 is below the first zone with a module entry, hence the default 6.
  EXPECT_EQ(enc->scripted[1], (ScriptedBattle{0, 5, 60, 1, 6}));
  // Module 0 is a byte really read from the table, since 0x100 is in range; the default would show
  // as 6. The behaviour field is written as null when it holds no word.
  EXPECT_EQ(json::to_text(enc->story[0]),
            R"({"id":256,"formation":[[5,1],[6,2],[0,0]],"arena":8,"flags":9,"area":10,"module":0,"behaviour":null})");
  EXPECT_EQ(json::to_text(enc->zones[0]),
            R"({"id":0,"pairs":[[5,6],[7,0],[0,0],[0,0],[0,0]],"arena":3,"flags":33,"area":4,"module":6})");
}

TEST(EncounterTables, CopiesMustHoldTheirHeaderAndTable) {
  const GhostTable table = sample_table();
  const release::BootExe exe = sample_exe().boot_exe(nullptr, kExeEnd);
  const Bytes sys9 = testing::ghost_npc(0x40, table);
  struct Case {
    const char* what;
    Bytes sys9;
    Bytes sys10;
    const char* error;  // empty: reads
    bool identical;
    std::uint32_t tail;
  };
  // Still identical to sys/9, because only the span from each copy's own T counts and the seven
  // additional bytes lie beyond it.
  Bytes shifted = testing::ghost_npc(0x100, table, 7);  // other T, extra bytes after
  Bytes changed = sys9;
  // With no tail, the last byte belongs to the final story record, so the flip tests the very end
  // of the comparison.
  changed.back() ^= 1;
  const Case cases[] = {
      {"exactly T + 4544", sys9, sys9, "", true, 0},
      {"mirror elsewhere and longer", sys9, shifted, "", true, 0},
      {"mirror differs", sys9, changed, "", false, 0},
      {"mirror shorter than the span", testing::ghost_npc(0x40, table, 1), sys9, "", false, 1},
      {"table one byte short", Bytes(sys9.begin(), sys9.end() - 1), sys9, "sys/9: table T at 0x40 runs past the file",
       false, 0},
      {"35-byte mirror", sys9, Bytes(35, 0), "sys/10 is too short for a ghost.npc header", false, 0},
      {"35-byte copy", Bytes(35, 0), sys9, "sys/9 is too short for a ghost.npc header", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto enc = read_encounter_tables(exe, c.sys9, c.sys10);
    // An empty message marks a case that must succeed, so its first character is the terminator.
    if (*c.error) {
      ASSERT_FALSE(enc);
      EXPECT_EQ(enc.error().code, "DATA_BAD_FORMAT");
      EXPECT_EQ(enc.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(enc) << enc.error().message;
    EXPECT_EQ(enc->mirror_identical, c.identical);
    EXPECT_EQ(enc->tail_len, c.tail);
  }
  // A huge T does not wrap around.
  Bytes wild = sys9;
  // In 32 bits 0xFFFFFFF0 + 4544 would wrap to 4528, which is inside this 4608-byte file, so only
  // a check that doesn't wrap refuses it.
  store_u32le(wild.data() + 32, 0xFFFFFFF0);
  EXPECT_FALSE(read_encounter_tables(exe, wild, sys9));
}

TEST(EncounterTables, ArenaModulesComeFromTheExecutable) {
  const release::BootExe exe = sample_exe().boot_exe(nullptr, kExeEnd);
  struct Case {
    std::uint16_t id;
    std::uint8_t module;
  };
  // Both sides of each limit are covered: 70 and 71, 243 and 244, 0xFF and 0x100, 0x124 and 0x125.
  const Case cases[] = {{70, 6}, {71, 7}, {243, 22}, {244, 6}, {0xFF, 6}, {0x100, 0},
                        {0x101, 9}, {0x124, 17}, {0x125, 6}, {0x13F, 6}, {0, 6}};
  for (const auto& c : cases) EXPECT_EQ(arena_module_of(exe, c.id), c.module) << std::hex << c.id;

  // A byte past the end of a short executable is module 6.
  EXPECT_EQ(arena_module_of(GameExeTables().boot_exe(nullptr, 0x801B7575 + 100), 243), 6);

  // The base is moved before the id is added: a range that holds 0x801B7575
  // but ends before zone 71's byte still moves it.
  auto l = std::make_shared<layout::Layout>();
  // The range is one byte long and moves by 0x10, so it holds the zone base and nothing else.
  l->main.push_back({0x801B7575, 0x801B7576, 0x10});
  // The value 31 sits where the moved base plus 71 points; relocating the sum instead would look
  // 0x10 bytes lower.
  release::BootExe moved = GameExeTables().bytes_at(0x801B7575 + 0x10 + 71, {31}).boot_exe(l, kExeEnd);
  EXPECT_EQ(arena_module_of(moved, 71), 31);
  EXPECT_EQ(arena_module_of(moved, 0x101), 0);  // the story base is outside the range
}

TEST(EncounterTables, BehaviourWordsMakeSoloBattles) {
  const GhostTable table = sample_table();
  const Bytes sys9 = testing::ghost_npc(0x40, table);
  // Retail: no behaviour words; 0x102 to 0x107 are solo.
  auto retail = read_encounter_tables(sample_exe().boot_exe(nullptr, kExeEnd), sys9, sys9).value();
  for (const auto& b : retail.story) {
    EXPECT_EQ(b.behaviour, std::nullopt);
    EXPECT_EQ(is_solo_battle(b), b.id >= 0x102 && b.id <= 0x107) << std::hex << b.id;
  }

  // A base with 40 words at 0x801C0000; the last one lies past the end.
  auto l = std::make_shared<layout::Layout>();
  l->battle_flags = {true, 0x801C0000, 40};
  // Index 39 is within the count of 40, but its word would start at 0x801C009C, just after these
  // 39 words.
  std::vector<std::uint32_t> words(39, 0);
  words[0] = 1;     // 0x100 solo
  // Bit 0 is clear in 0x10, so the word makes 0x103 not solo although its id is in the retail
  // range.
  words[3] = 0x10;  // 0x103 not solo
  const release::BootExe base = sample_exe().words_at(0x801C0000, words).boot_exe(l);
  auto enc = read_encounter_tables(base, sys9, sys9).value();
  EXPECT_EQ(enc.story[0].behaviour, 1u);
  EXPECT_TRUE(is_solo_battle(enc.story[0]));
  EXPECT_EQ(enc.story[3].behaviour, 0x10u);
  EXPECT_FALSE(is_solo_battle(enc.story[3]));
  EXPECT_EQ(enc.story[39].behaviour, std::nullopt);  // outside the executable
  EXPECT_EQ(enc.story[40].behaviour, std::nullopt);  // past the count
  EXPECT_FALSE(is_solo_battle(enc.story[5]));  // 0x105's word 0 overrides the retail rule

  struct Count {
    std::array<BytePair, 3> formation;
    unsigned sum;
  };
  // An empty slot stops the sum even if it has a count of its own or filled slots follow it.
  const Count counts[] = {{{{{0, 3}, {5, 1}, {5, 1}}}, 0},
                          {{{{5, 1}, {0, 2}, {5, 1}}}, 1},
                          {{{{5, 1}, {6, 1}, {0, 1}}}, 2},
                          {{{{5, 1}, {6, 1}, {7, 1}}}, 3}};
  for (const auto& c : counts) EXPECT_EQ(sum_present_slot_counts(c.formation), c.sum);
}

TEST(EncounterTables, ScriptedBattlesMustLieInTheExecutable) {
  const Bytes sys9 = testing::ghost_npc(0x40, sample_table());
  // The two records need 16 bytes, so an end 15 bytes after their start is one byte short.
  auto cut = read_encounter_tables(GameExeTables().boot_exe(nullptr, kScriptedBattlesAddress + 15), sys9, sys9);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code, "EXE_ADDRESS");
  EXPECT_EQ(cut.error().message, "address 0x801b53a4 is outside the executable");

  auto l = std::make_shared<layout::Layout>();
  // The range holds the scripted battles' address 0x801B53A4 and moves it by 8 to 0x801B53AC.
  l->main.push_back({0x801B5000, 0x801B5400, 8});
  auto moved = read_encounter_tables(
      GameExeTables().bytes_at(kScriptedBattlesAddress + 8, {0x02, 0x01}).boot_exe(l, kExeEnd), sys9, sys9);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->scripted[0].map, 0x0102);
}

}  // namespace
}  // namespace tw::core::gamedata
