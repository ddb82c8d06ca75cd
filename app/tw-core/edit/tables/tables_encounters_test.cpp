/*
 * Exercises the encounter writers and their checks: zone candidates, story formations, species
 * records, story behaviour words and scripted battles. Most edit tests build a fresh Fixture,
 * whose EXE and two ghost.npc copies are parsed into the `current` tables that the zone, story and
 * behaviour checks compare an edit with. Successful writes are confirmed by parsing the changed
 * bytes again, and refusals by comparing the error code and text. Many cases sit exactly on a
 * limit, or break two rules at once to pin which check comes first.
 */
#include <gtest/gtest.h>

#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::edit {
namespace {

namespace gd = gamedata;
using testing::GameExeTables;
using testing::GhostTable;

// Lies past the scripted battle table at 0x801b53a4, so both of its records fit in the fixture's
// EXE.
constexpr std::uint32_t kEncountersExeEnd = 0x801B7700;

// Success becomes the empty string and a failure "CODE message", so one comparison covers the
// outcome, the code and the exact wording.
std::string failure(const EditResult<void>& r) { return r ? "" : r.error().code + " " + r.error().message; }
// Drops the value of a success, so a test that needs the written bytes keeps the result itself.
template <class T>
std::string failure(const EditResult<T>& r) {
  return r ? "" : r.error().code + " " + r.error().message;
}

TEST(EncounterChecks, EnemyIdsPairsAndFormations) {
  using Pairs = std::array<gd::BytePair, 5>;
  struct PairCase {
    Pairs pairs;
    const char* error;
  };
  // A pair here is a first and a second enemy, with 0 for none. The second case uses both ends of
  // the allowed range, 2 and 111; ids 1 and 112 further down are the nearest refused ones.
  const PairCase pair_cases[] = {
      {{{{5, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, ""},
      {{{{111, 2}, {2, 111}, {0, 0}, {0, 0}, {0, 0}}}, ""},
      {{{{0, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, "ZONE_PAIR Candidate 0 has a second enemy but no first."},
      {{{{5, 6}, {0, 0}, {8, 0}, {0, 0}, {0, 0}}},
       "ZONE_PAIR Candidate 2 comes after an empty one; the game stops at the first empty candidate."},
      // The enemy check of a candidate comes before its order rules.
      {{{{5, 6}, {0, 0}, {0, 0}, {1, 0}, {0, 0}}}, "SPECIES_RANGE Candidate 3 names species 1; enemies are 2\u2013111."},
      {{{{112, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
       "SPECIES_RANGE Candidate 0 names species 112; enemies are 2\u2013111."},
  };
  for (const auto& c : pair_cases) EXPECT_EQ(failure(check_zone_pairs(c.pairs)), c.error);

  using Formation = std::array<gd::BytePair, 3>;
  struct StoryCase {
    Formation formation;
    const char* error;
  };
  // A pair here is an enemy and its count, unlike in a zone. Counts are summed over the slots: 1 +
  // 2 = 3 still fits, 2 + 2 = 4 doesn't. A gap between slots is allowed, while a zone refuses one
  // between candidates.
  const StoryCase story_cases[] = {
      {{{{5, 0}, {0, 0}, {0, 0}}}, ""},
      {{{{5, 1}, {0, 0}, {6, 2}}}, ""},  // an enemy after an empty slot
      {{{{5, 2}, {6, 2}, {0, 0}}}, "STORY_COUNT A battle holds 3 enemies; this formation has 4."},
      {{{{0, 1}, {5, 1}, {0, 0}}}, "STORY_SLOT Slot 0 has a count but no species."},
      {{{{5, 1}, {200, 1}, {0, 0}}}, "SPECIES_RANGE Slot 1 names species 200; enemies are 2\u2013111."},
  };
  for (const auto& c : story_cases) EXPECT_EQ(failure(check_story_formation(c.formation)), c.error);

  EXPECT_EQ(failure(check_solo_formation(0x102, 1, true)),
            "STORY_SOLO_FORMATION Battle 0x102 is a solo battle: the formation's first enemy fights for the player, "
            "so it needs a second to fight. With 1, the game hangs at the first move aimed at every enemy.");
  // With the last argument false the rule is off, so the same count of 1 passes.
  EXPECT_EQ(failure(check_solo_formation(0x102, 1, false)), "");
  EXPECT_EQ(failure(check_solo_formation(0x102, 2, true)), "");
}

// Zone 12 (module 6) fields enemies 5 and 6; zone 243 enemy 7. Battle 0x102
// (solo on the retail EXE) fields 5 and 6; 0x103 (solo) only 5; 0x110 one 5.
struct Fixture {
  GhostTable table;
  Bytes sys9, sys10;
  release::BootExe exe;
  gd::EncounterTables current;
  std::vector<gd::EnemyProfile> enemies;

  // The order matters: the records must be in `table` before the two copies are made from it, and
  // `current` is read from the finished EXE and copies.
  Fixture() {
    table.zone(12, {{{5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 2, 3);
    table.zone(243, {{{7, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 2, 3);
    table.story(0x102, {{{5, 1}, {6, 1}, {0, 0}}}, 1, 1, 1);
    table.story(0x103, {{{5, 1}, {0, 0}, {0, 0}}}, 1, 1, 1);
    table.story(0x110, {{{5, 1}, {0, 0}, {0, 0}}}, 1, 1, 1);
    sys9 = testing::ghost_npc(0x40, table, 3);
    sys10 = testing::ghost_npc(0x90, table, 11);  // its own T
    // With different tails, a writer that copied one file's table over the other, instead of
    // patching each, would show up in the byte comparison.
    sys10[0x90 + 4544] = 0x42;  // the tails differ
    exe = GameExeTables().boot_exe(nullptr, kEncountersExeEnd);
    current = gd::read_encounter_tables(exe, sys9, sys10).value();
    auto enemy = [](std::uint16_t id, std::string name, std::uint32_t mask) {
      gd::EnemyProfile p;
      p.id = id;
      p.name = std::move(name);
      p.mask = mask;
      return p;
    };
    // Bit n of a mask stands for arena module n. Imp and enemy 8 carry only module 7, Wisp only
    // module 6, Goblin every one. Enemy 8 has no name, so messages fall back to "enemy/8". Enemy 7
    // is left without a profile.
    enemies = {enemy(5, "Goblin", 0xFFFFFFFF), enemy(6, "Imp", 1u << 7), enemy(8, "", 1u << 7),
               enemy(9, "Wisp", 1u << 6)};
  }
};

TEST(EncounterEdits, SpeciesAndZonesLandInBothCopiesAtTheirOwnT) {
  Fixture f;
  ASSERT_FALSE(f.current.mirror_identical);
  auto species = write_species_edit(f.sys9, f.sys10, 127, {{1, 2, 3, 4}, 50});
  ASSERT_TRUE(species) << species.error().message;
  for (const auto& [before, after, t] : {std::tuple{&f.sys9, &species->sys9, 0x40u},
                                         std::tuple{&f.sys10, &species->sys10, 0x90u}}) {
    ASSERT_EQ(before->size(), after->size());
    for (std::size_t i = 0; i < before->size(); ++i) {
      // Species records take 5 bytes, so record 127 covers T + 635 to T + 639. Every other byte
      // must stay as it was in both copies.
      const bool inside = i >= t + 635 && i < t + 640;
      if (!inside) {
        EXPECT_EQ((*before)[i], (*after)[i]) << i;
      }
    }
  }
  auto read = gd::read_encounter_tables(f.exe, species->sys9, species->sys10).value();
  EXPECT_EQ(read.species[127], (gd::SpeciesRecord{127, {1, 2, 3, 4}, 50}));
  EXPECT_EQ(failure(write_species_edit(f.sys9, f.sys10, 128, {})),
            "TABLE_UNKNOWN_ENTRY There is no species record 128 (0\u2013127).");

  // The zone's own enemies pass whatever their masks; a new one must carry
  // the zone's module.
  const ZoneFields flags_only{{{{5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 0x33, 3};
  // Imp lacks module 6, which zone 12 loads, yet passes because the zone already fields it.
  // Otherwise a change to the flags alone would be refused.
  auto kept = write_zone_edit(f.current, f.enemies, f.sys9, f.sys10, 12, flags_only);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(gd::read_encounter_tables(f.exe, kept->sys9, kept->sys10).value().zones[12].flags, 0x33);
  struct Case {
    std::uint16_t id;
    std::array<gd::BytePair, 5> pairs;
    const char* error;
  };
  // Wisp is new to zone 12 but carries module 6. Imp may move to another candidate, since
  // membership counts for the whole zone and not per slot. Enemy 8 is both new and without module
  // 6, so it is refused.
  const Case cases[] = {
      {12, {{{5, 9}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, ""},
      {12, {{{5, 6}, {6, 0}, {0, 0}, {0, 0}, {0, 0}}}, ""},
      {12, {{{5, 6}, {77, 0}, {0, 0}, {0, 0}, {0, 0}}}, ""},  // no profile for 77
      {12, {{{6, 5}, {8, 0}, {0, 0}, {0, 0}, {0, 0}}},
       "ENCOUNTER_MODULE enemy/8 uses attacks that only exist in other arena modules; zone 12 loads OVR06."},
      {243, {{{7, 0}, {5, 0}, {0, 0}, {0, 0}, {0, 0}}}, ""},
      {12, {{{0, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, "ZONE_PAIR Candidate 0 has a second enemy but no first."},
      {244, {}, "TABLE_UNKNOWN_ENTRY There is no zone 244 (0\u2013243)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure(write_zone_edit(f.current, f.enemies, f.sys9, f.sys10, c.id, {c.pairs, 0, 0, 0})), c.error)
        << c.id;
  }
  // The check uses the zone's current module.
  Fixture moved;
  // Only the parsed table changes here, not the file bytes, so the module must come from
  // `current`. Wisp, accepted above under module 6, is now refused.
  moved.current.zones[12].module = 7;
  EXPECT_EQ(failure(write_zone_edit(moved.current, moved.enemies, moved.sys9, moved.sys10, 12,
                                    {{{{9, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 0, 0, 0})),
            "ENCOUNTER_MODULE Wisp uses attacks that only exist in other arena modules; zone 12 loads OVR07.");

  // A copy too short for its header or for the record.
  EXPECT_EQ(failure(write_ghost_record(f.sys9, Bytes(35, 0), 0, Bytes(5, 1))),
            "DATA_BAD_FORMAT sys/10 has no ghost.npc header.");
  // One byte short of the T + 640 that record 127 needs. The first copy is fine, so the error has
  // to name sys/10.
  Bytes cut(f.sys10.begin(), f.sys10.begin() + 0x90 + 639);
  EXPECT_EQ(failure(write_species_edit(f.sys9, cut, 127, {})), "DATA_BAD_FORMAT sys/10: table T runs past the file.");
  Bytes wild = f.sys9;
  // The header word at offset 32 holds T. In 32 bits 0xFFFFFFFE + 5 would wrap to 3 and seem to
  // fit, so the bounds check must not overflow.
  store_u32le(wild.data() + 32, 0xFFFFFFFE);
  EXPECT_EQ(failure(write_species_edit(wild, f.sys10, 0, {})), "DATA_BAD_FORMAT sys/9: table T runs past the file.");
}

TEST(EncounterEdits, StoryBattlesKeepSoloBattlesPlayable) {
  Fixture f;
  using Formation = std::array<gd::BytePair, 3>;
  struct Case {
    std::uint16_t id;
    Formation formation;
    const char* error;
  };
  // Battle 0x102 has two enemies now, so dropping to one is refused. In the Wisp case 2 + 1 = 3
  // enemies pass the count limit, which lets the module check be reached.
  const Case cases[] = {
      {0x140, {}, "TABLE_UNKNOWN_ENTRY There is no story battle 0x140 (0x100\u20130x13F)."},
      {0xFF, {}, "TABLE_UNKNOWN_ENTRY There is no story battle 0xff (0x100\u20130x13F)."},
      {0x13F, {{{5, 1}, {0, 0}, {0, 0}}}, ""},
      {0x102, {{{5, 1}, {0, 0}, {0, 0}}},
       "STORY_SOLO_FORMATION Battle 0x102 is a solo battle: the formation's first enemy fights for the player, so it "
       "needs a second to fight. With 1, the game hangs at the first move aimed at every enemy."},
      {0x102, {{{5, 1}, {6, 1}, {0, 0}}}, ""},
      {0x103, {{{5, 1}, {0, 0}, {0, 0}}}, ""},  // already below two: may stay so
      {0x110, {{{5, 2}, {9, 1}, {0, 0}}},
       "ENCOUNTER_MODULE Wisp uses attacks that only exist in other arena modules; story battle 0x110 loads OVR00."},
      {0x110, {{{5, 2}, {9, 0}, {0, 0}}}, ""},  // an enemy with count 0 doesn't fight
  };
  // Module 0 is one that Wisp's mask lacks and Goblin's has; it also fixes the "OVR00" in the
  // expected message.
  f.current.story[0x10].module = 0;
  for (const auto& c : cases) {
    auto w = write_story_edit(f.current, f.enemies, f.sys9, f.sys10, c.id, {c.formation, 4, 5, 6});
    EXPECT_EQ(failure(w), c.error) << std::hex << c.id;
    if (w) {
      auto read = gd::read_encounter_tables(f.exe, w->sys9, w->sys10).value();
      // Story records are indexed from 0x100, so battle 0x13F is entry 63, the last.
      EXPECT_EQ(read.story[c.id - 0x100].formation, c.formation);
      EXPECT_EQ(read.story[c.id - 0x100].area, 6);
    }
  }
}

TEST(EncounterEdits, BehaviourWordsNeedABaseTable) {
  Fixture f;
  // Battle 0x110 is not solo and fields one enemy: making it solo is refused
  // even on the retail EXE; other words reach the table check.
  EXPECT_EQ(failure(check_behaviour_edit(f.current, 0x110, 1)).substr(0, 30), "STORY_SOLO_FORMATION Battle 0x");
  EXPECT_EQ(failure(check_behaviour_edit(f.current, 0x110, 2)), "");
  EXPECT_EQ(failure(check_behaviour_edit(f.current, 0x102, 1)), "");  // already solo
  EXPECT_EQ(failure(write_story_behaviour(f.exe.bytes, 0x110, 2)),
            "TABLE_NEEDS_BRIMVALE Story-battle behaviour is a Brimvale base's table; this EXE has none.");

  // The EXE built below shares this layout, so the later changes to `l` reach `base` without
  // building it again.
  auto l = std::make_shared<layout::Layout>();
  // 40 words cover battles 0x100 to 0x127, which makes the write below land on the last entry.
  l->battle_flags = {true, 0x801C0000, 40};
  const release::BootExe base = GameExeTables().words_at(0x801C0000, std::vector<std::uint32_t>(40, 0)).boot_exe(l);
  auto w = write_story_behaviour(base, 0x127, 0x80000001);
  ASSERT_TRUE(w) << w.error().message;
  release::BootExe after = base;
  after.bytes = *w;
  // Takes the entry number, 0x127 - 0x100 = 0x27, not the battle id. The value has its top and
  // bottom bits set, so a word cut short would be noticed.
  EXPECT_EQ(gd::story_behaviour(after, 0x27), 0x80000001u);
  EXPECT_EQ(failure(write_story_behaviour(base, 0x128, 1)),
            "TABLE_UNKNOWN_ENTRY There is no story battle 0x128 in the behaviour table (0x100\u20130x127).");
  // With 41 entries 0x128 becomes a known id, but its word at 0x801C0000 + 40 * 4 = 0x801C00A0
  // starts just where the EXE's data ends.
  l->battle_flags = {true, 0x801C0000, 41};  // the last entry lies past the end
  EXPECT_EQ(failure(write_story_behaviour(base, 0x128, 1)),
            "TABLE_OUT_OF_RANGE The behaviour table is outside this EXE.");
  l->battle_flags = {true, 0x80000000, 4};  // below the load address
  EXPECT_EQ(failure(write_story_behaviour(base, 0x100, 1)),
            "TABLE_OUT_OF_RANGE The behaviour table is outside this EXE.");
}

TEST(EncounterEdits, ScriptedBattlesCheckTheSpeciesFirst) {
  Fixture f;
  // The bytes of `map` and `area` all differ, so a wrong byte order or a swapped field would show
  // when read back.
  const ScriptedFields fields{0x0102, 3, 111, 0xA0B0C0D0};
  auto w = write_scripted_battle(f.exe.bytes, 1, fields);
  ASSERT_TRUE(w) << w.error().message;
  release::BootExe after = f.exe;
  after.bytes = *w;
  auto read = gd::read_encounter_tables(after, f.sys9, f.sys10).value();
  EXPECT_EQ(read.scripted[1], (gd::ScriptedBattle{0x0102, 3, 111, 0xA0B0C0D0, 0}));
  // The neighbouring record must not be touched.
  EXPECT_EQ(read.scripted[0], f.current.scripted[0]);

  // Leaves room for record 0 alone.
  const Bytes short_exe = GameExeTables().exe(gd::kScriptedBattlesAddress + 12);
  struct Case {
    Bytes exe;
    std::uint8_t index;
    std::uint8_t species;
    const char* error;
  };
  // The 10-byte EXE can't be opened, yet species 120 is reported first, so the species is judged
  // before the EXE. The range error names the start of the table even for record 1. Species 0
  // passes, as it does in the other enemy checks.
  const Case cases[] = {
      {Bytes(10, 0), 0, 120, "SPECIES_RANGE The scripted battle names species 120; enemies are 2\u2013111."},
      {f.exe.bytes, 2, 5, "TABLE_UNKNOWN_ENTRY There is no scripted battle 2 (0\u20131)."},
      {Bytes(10, 0), 0, 5, "EXE_BAD The project's EXE isn't a PS-X EXE."},
      {GameExeTables().exe(gd::kScriptedBattlesAddress), 0, 5, "EXE_BAD 0x801b53a4 is outside the EXE."},
      {short_exe, 1, 5, "EXE_BAD 0x801b53a4 is outside the EXE."},  // record 1 would run past the end
      {short_exe, 0, 0, ""},
  };
  for (const auto& c : cases) {
    ScriptedFields s = fields;
    s.species = c.species;
    EXPECT_EQ(failure(write_scripted_battle(c.exe, c.index, s)), c.error);
  }
}

}  // namespace
}  // namespace tw::core::edit
