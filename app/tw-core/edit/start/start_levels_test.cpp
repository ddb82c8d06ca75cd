/*
 * Tests the level change of a member row, the HP and PP list and the reasons for a card that can't
 * be set. Expected rows are grown with level_template itself, so these tests cover how its result
 * is used and not the growth formula.
 */
#include "tw-core/edit/start/start_levels.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::core::edit::start {
namespace {

// Every row gets the same stats, so rows differ only by name and level until a test changes them.
gamedata::TemplateFields member_row(std::string name, std::uint16_t level) {
  gamedata::TemplateFields t;
  t.name = std::move(name);
  t.level = level;
  t.hp = t.max_hp = 50;
  t.pp = t.max_pp = 40;
  t.spd = t.atk = t.def = t.pp_stat = 10;
  t.luck = 3;
  t.element = 1;
  t.affinity = 0x01020304;
  return t;
}

TEST(StartLevels, SetMemberLevel) {
  const gamedata::LevelUpRule rule;
  const gamedata::TemplateFields base = member_row("Knight", 2);
  gamedata::TemplateFields project = member_row("Sir Kay", 4);
  project.luck = 9;
  project.element = 3;
  project.affinity = 0xAABBCCDD;
  // Far from the base's 10, so an attack taken over from the project's row would show up in the
  // full comparison below.
  project.atk = 500;

  struct Case {
    std::uint16_t level;
    std::string code;     // empty: no error
    std::string message;
  };
  // The base starts at level 2, so level 1 is inside the general range and still refused, with a
  // message of its own.
  for (const Case& c : {Case{0, "START_LEVEL", "Level 0 is outside 1\u201399."},
                        Case{100, "START_LEVEL", "Level 100 is outside 1\u201399."},
                        Case{1, "START_LEVEL", "The base's Knight starts at level 2; a start can't go below it."}}) {
    auto got = set_member_level(base, project, c.level, rule, 15);
    ASSERT_FALSE(got) << c.level;
    EXPECT_EQ(got.error().code, c.code);
    EXPECT_EQ(got.error().message, c.message);
  }

  // The project row's own level: no change, even though its stats differ from the base's growth.
  auto same = set_member_level(base, project, 4, rule, 15);
  ASSERT_TRUE(same) << same.error().message;
  // No error and no row: the caller has nothing to write.
  EXPECT_FALSE(same->has_value());

  // Another level: the base row grown, the project's name, luck, element and affinity kept.
  for (const std::uint16_t level : {2, 7, 99}) {
    // Level 2 is below the project's 4 but equal to the base's, so a start can be lowered that
    // far. 99 is the highest level allowed.
    auto got = set_member_level(base, project, level, rule, 15);
    ASSERT_TRUE(got && got->has_value()) << level;
    // The expected row is the grown base with the project's four fields put in; every other field
    // must come from the growth.
    gamedata::TemplateFields want = gamedata::level_template(base, level, rule, 15).value();
    want.name = "Sir Kay";
    want.luck = 9;
    want.element = 3;
    want.affinity = 0xAABBCCDD;
    EXPECT_EQ(**got, want) << level;
    EXPECT_EQ((*got)->level, level);
  }
}

TEST(StartLevels, GrowthByLevel) {
  const gamedata::LevelUpRule rule;
  const gamedata::TemplateFields base = member_row("Baby", 3);
  const auto levels = stat_growth_by_level(base, rule, 15);
  ASSERT_EQ(levels.size(), 99u);
  // The base is at level 3, so indexes 0 to 2, which are levels 1 to 3, hold its own 50 and 40.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(levels[i], (std::array<std::uint16_t, 2>{50, 40})) << i + 1;
  for (const std::uint16_t level : {4, 50, 99}) {
    const auto grown = gamedata::level_template(base, level, rule, 15).value();
    // Level 4 is the first one grown, and it's found at index 3.
    EXPECT_EQ(levels[level - 1], (std::array<std::uint16_t, 2>{grown.max_hp, grown.max_pp})) << level;
  }
}

// One condition is false in each case, so each reason is tested alone; with all three true there's
// none.
TEST(StartLevels, Reasons) {
  EXPECT_EQ(std::string(start_card_reason(false, true, true).value()),
            "A retail project starts with the retail opening: the Knight alone at level 1, and the story gives the "
            "Baby. Build the project on a Brimvale base (Build on a base\u2026) to set the start here.");
  EXPECT_EQ(std::string(start_card_reason(true, false, true).value()),
            "This base keeps its new game in code. A Brimvale v1 base (brimvale-blank 0.4.0 or later) keeps it as "
            "data, which this card sets.");
  EXPECT_EQ(std::string(start_card_reason(true, true, false).value()),
            "The start has no NPC pack yet, so nothing runs there at a new game. Choose its pack under Starts on "
            "(Change\u2026).");
  EXPECT_FALSE(start_card_reason(true, true, true).has_value());
}

}  // namespace
}  // namespace tw::core::edit::start
