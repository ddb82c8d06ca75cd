/*
 * Checks enemy_appearances on encounter tables written by hand, then load_game_tables on whole
 * discs built in memory. The fixture turns a table set into an open disc and loads from its view,
 * with staged files laid over it when a test passes them. The load tests start from the same full
 * set, so a staged file is the sole difference between a good load and a changed or failing one.
 * Results are compared with fixed values and also with what the single readers return for the same
 * source.
 */
#include "tw-core/gamedata/game_tables.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/game_tables_set.hpp"

namespace tw::core::gamedata {
namespace {

// Reduces the records to their area numbers, so order and duplicates can be checked without
// spelling out arena and module.
std::vector<std::uint16_t> areas(const std::vector<EnemyHome>& homes) {
  std::vector<std::uint16_t> out;
  for (const EnemyHome& h : homes) out.push_back(h.area);
  return out;
}

// Enemy 7 matches zones 9, 5 and 4, story battle 0x105 and both scripted maps. Zone 6 drops out
// because its first pair starts with 0, which ends the scan before {7, 7}; story 0x106 drops out
// because its count is 0. Sorting gives 4, 5, 5, 9, 0x105, 0x200, and the two records for area 5
// become one.
TEST(EnemyAppearances, ZonesStoryAndScriptedBattlesOnceEachInAreaOrder) {
  EncounterTables enc;
  enc.zones = {
      {.id = 9, .pairs = {{{3, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, .arena = 2, .module = 8},  // second of a pair
      {.id = 5, .pairs = {{{7, 1}, {2, 7}, {0, 0}, {0, 0}, {0, 0}}}, .arena = 1, .module = 6},  // twice: once
      {.id = 6, .pairs = {{{0, 0}, {7, 7}, {0, 0}, {0, 0}, {0, 0}}}, .arena = 1, .module = 6},  // past the end
      {.id = 4, .pairs = {{{1, 2}, {3, 4}, {5, 6}, {8, 9}, {10, 7}}}},  // the fifth pair
  };
  enc.story = {
      {.id = 0x105, .formation = {{{1, 1}, {7, 2}, {0, 0}}}, .arena = 4, .module = 9, .behaviour = std::nullopt},
      {.id = 0x106, .formation = {{{7, 0}, {0, 0}, {0, 0}}}, .behaviour = std::nullopt},  // no count
  };
  enc.scripted = {{.map = 5, .arena = 9, .species = 7}, {.map = 0x200, .arena = 3, .species = 7, .module = 2}};

  const std::vector<EnemyHome> homes = enemy_appearances(enc, 7);
  EXPECT_EQ(areas(homes), (std::vector<std::uint16_t>{4, 5, 9, 0x105, 0x200}));
  // Zone 5 comes before scripted map 5 and stands for both.
  EXPECT_EQ(homes[1], (EnemyHome{5, 1, 6}));
  // Story and scripted records carry the arena and module of their own battle, just as a zone
  // record does.
  EXPECT_EQ(homes[3], (EnemyHome{0x105, 4, 9}));
  EXPECT_EQ(homes[4], (EnemyHome{0x200, 3, 2}));
  EXPECT_TRUE(enemy_appearances(enc, 50).empty());
  // Compared as a byte: 263 is enemy 7.
  EXPECT_EQ(enemy_appearances(enc, 263), homes);
}

// Each test opens its own disc, so nothing staged or loaded in one test reaches another.
class LoadGameTables : public ::testing::Test {
 protected:
  std::unique_ptr<testing::GameDataDisc> open(const testing::GameTablesSet& set) {
    testing::DiscBuilder builder;
    set.apply(builder);
    return testing::open_game_data_disc(builder.build());
  }
  // The disc's executable is passed both as the source's and as the base one, so text rooms are
  // measured in the same bytes the tables come from. A null staged pointer reads the plain disc.
  EditResult<GameTables> load(const testing::GameDataDisc& disc, const overlay::StagedFiles* staged = nullptr) {
    return load_game_tables(GameDataSource{disc.view(staged), disc.exe}, disc.exe);
  }
};

TEST_F(LoadGameTables, EveryTableOfTheFullSet) {
  auto disc = open(testing::full_game_tables_set());
  auto tables = load(*disc);
  ASSERT_TRUE(tables) << tables.error().code << " " << tables.error().message;
  // The checks below index by position, so the count has to hold first. Entry i is enemy i + 2:
  // index 5 is enemy 7 and index 109 is enemy 111.
  ASSERT_EQ(tables->enemies.size(), 110u);
  // Each profile is the enemy reader's own, with the mask from ovr/4's pointer list.
  const GameDataSource source{disc->view(), disc->exe};
  const Bytes ovr4 = *fs::read_game_file(source.disc, "ovr/4");
  const Ovr4Pointers pointers = read_ovr4_pointer_table(disc->exe, ovr4);
  for (std::size_t i = 0; i < tables->enemies.size(); ++i) {
    const EnemyProfile& e = tables->enemies[i];
    auto direct = load_enemy_profile(source, e.id, pointers.pointers, pointers.entries);
    ASSERT_TRUE(direct);
    // load_enemy_profile is given no encounter tables, so the homes are copied across to let the
    // comparison cover the other fields. They get their own check against enemy_appearances below.
    direct->homes = e.homes;
    EXPECT_EQ(*direct, e);
    ASSERT_EQ(e.id, i + 2);
    EXPECT_EQ(e.name, "Enemy " + std::to_string(e.id));
    EXPECT_EQ(e.level, e.id);
    EXPECT_EQ(e.proto, e.id == 31 || e.id == 53 || e.id == 79);
    EXPECT_EQ(e.homes, enemy_appearances(tables->encounters, e.id)) << e.id;
  }
  EXPECT_EQ(areas(tables->enemies[5].homes), (std::vector<std::uint16_t>{5, 9, 0x101, 0x105}));  // enemy 7
  EXPECT_EQ(areas(tables->enemies[10].homes), (std::vector<std::uint16_t>{0x202}));  // enemy 12
  EXPECT_TRUE(tables->enemies[8].homes.empty());  // enemy 10 only after an empty pair
  ASSERT_EQ(tables->items.items.size(), 215u);
  EXPECT_EQ(tables->items.items[3].name, "Item 3");
  EXPECT_EQ(tables->items.items[3].price, 30);
  EXPECT_EQ(tables->items.drop_remap.size(), 206u);
  ASSERT_EQ(tables->toys.roster.size(), 72u);
  EXPECT_EQ(tables->toys.roster[70].name, "Toy 70");
  ASSERT_TRUE(tables->toys.roster[70].file.has_value());
  EXPECT_EQ(tables->toys.unlisted.size(), 1u);
  // Each toy file as the ranged reads of the disc give it, unlisted ones too.
  for (std::uint16_t n = 0; n < kToyFileCount; ++n) {
    auto direct = read_toy_header(source, n);
    ASSERT_TRUE(direct);
    // A file number below kToyRowCount belongs to the roster row of the same index; the number
    // past the roster is matched with the single unlisted entry.
    EXPECT_EQ(*direct, n < kToyRowCount ? tables->toys.roster[n].file : tables->toys.unlisted[0]) << n;
  }
  ASSERT_EQ(tables->shops.shops.size(), 23u);
  // The two copies hold their table at different offsets, so mixing up the copies would show here.
  EXPECT_EQ(tables->encounters.table_offset, 0x40u);
  EXPECT_EQ(tables->encounters.mirror_offset, 0x80u);
  EXPECT_EQ(tables->growth.templates.size(), 2u);
  EXPECT_EQ(tables->growth.exp.size(), 99u);
}

// Enemy 40 sits at index 38. Its neighbour, enemy 39 at index 37, must keep the disc's name, which
// shows that staging replaces one file and leaves the rest.
TEST_F(LoadGameTables, StagedFilesAreReadFirst) {
  auto disc = open(testing::full_game_tables_set());
  testing::EnemyFileSpec spec;
  spec.name = {'R', 'e', 'n', 'a', 'm', 'e', 'd'};
  spec.level = 77;
  overlay::StagedFiles staged;
  staged["enemy/40"] = std::make_shared<const Bytes>(testing::enemy_file(spec));
  auto tables = load(*disc, &staged);
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->enemies[38].name, "Renamed");
  EXPECT_EQ(tables->enemies[38].level, 77);
  EXPECT_EQ(tables->enemies[37].name, "Enemy 39");
}

// Each case stages one broken file over an otherwise complete set, so the error can come from that
// file alone. The message is compared too, because both cases share the code DATA_BAD_FORMAT and
// the text tells which reader stopped the load.
TEST_F(LoadGameTables, TheFirstFailureEndsTheLoadWithItsCode) {
  struct Case {
    const char* what;
    std::string id;
    Bytes bytes;
    const char* code;
    std::string message;
  };
  const Case cases[] = {
      {"an enemy file too short for its profile", "enemy/60", Bytes(100, 0), "DATA_BAD_FORMAT",
       "enemy/60: profile offset 0x0 is past the end"},
      {"a ghost header without a table", "sys/9", Bytes(30, 0), "DATA_BAD_FORMAT",
       "sys/9 is too short for a ghost.npc header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Disc and staged files are made anew per case; a leftover broken file would otherwise fail
    // the next case for the wrong reason.
    auto disc = open(testing::full_game_tables_set());
    overlay::StagedFiles staged;
    staged[c.id] = std::make_shared<const Bytes>(c.bytes);
    auto tables = load(*disc, &staged);
    ASSERT_FALSE(tables);
    EXPECT_EQ(tables.error().code, c.code);
    EXPECT_EQ(tables.error().message, c.message);
  }
}

}  // namespace
}  // namespace tw::core::gamedata
