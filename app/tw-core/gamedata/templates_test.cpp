#include "tw-core/gamedata/templates.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"

namespace tw::core::gamedata {
namespace {

TemplateFields knight() {
  TemplateFields t;
  t.name = "Knight";
  t.level = 1;
  t.hp = t.max_hp = 50;
  t.pp = t.max_pp = 50;
  t.spd = t.atk = t.def = t.pp_stat = 10;
  t.luck = 7;
  t.affinity = 0x12345678;
  return t;
}

TEST(LevelTemplate, ReplaysTheRuleLevelByLevel) {
  const LevelUpRule rule;  // compare 3; atk, def, spd, pp, atk, def, spd
  struct Case {
    std::uint16_t target;
    std::uint16_t atk, def, spd, pp_stat, max_hp, max_pp;
    std::int32_t exp;
  };
  const Case cases[] = {
      // Level 1 → 2: picks atk, def, spd, then one of each; HP + 12 / 1 × 2 / 2, PP + 11 / 1.
      {2, 12, 12, 12, 11, 62, 61, 15},
      // Level 2 → 3: picks pp, atk, def; HP + 14 / 2 × 3 / 2 = 10, PP + 13 / 1.
      {3, 14, 14, 13, 13, 72, 74, 33},
  };
  for (const auto& c : cases) {
    auto grown = level_template(knight(), c.target, rule, 15);
    ASSERT_TRUE(grown) << grown.error().message;
    EXPECT_EQ(grown->level, c.target);
    EXPECT_EQ(grown->atk, c.atk);
    EXPECT_EQ(grown->def, c.def);
    EXPECT_EQ(grown->spd, c.spd);
    EXPECT_EQ(grown->pp_stat, c.pp_stat);
    EXPECT_EQ(grown->max_hp, c.max_hp);
    EXPECT_EQ(grown->max_pp, c.max_pp);
    EXPECT_EQ(grown->hp, c.max_hp);
    EXPECT_EQ(grown->pp, c.max_pp);
    EXPECT_EQ(grown->exp, c.exp);
    EXPECT_EQ(grown->name, "Knight");
    EXPECT_EQ(grown->luck, 7);
    EXPECT_EQ(grown->affinity, 0x12345678u);
  }
}

TEST(LevelTemplate, CapsAndEdges) {
  const LevelUpRule rule;
  // A target past 99 is 99; its EXP is the curve's value at level 98.
  auto top = level_template(knight(), 150, rule, 15).value();
  EXPECT_EQ(top.level, 99);
  EXPECT_EQ(static_cast<std::uint32_t>(top.exp), build_exp_curve(15, 98, 98).value()[0]);
  EXPECT_LE(top.max_hp, kStatCap);
  EXPECT_LE(top.max_pp, kStatCap);

  // A stat at the cap stays there.
  TemplateFields capped = knight();
  capped.atk = capped.def = capped.spd = capped.pp_stat = kStatCap;
  capped.max_hp = capped.max_pp = kStatCap;
  auto still = level_template(capped, 99, rule, 15).value();
  EXPECT_EQ(still.atk, kStatCap);
  EXPECT_EQ(still.pp_stat, kStatCap);
  EXPECT_EQ(still.max_hp, kStatCap);
  EXPECT_EQ(still.max_pp, kStatCap);

  // The row's own level or a lower one changes nothing, not even HP and PP.
  TemplateFields hurt = knight();
  hurt.level = 5;
  hurt.hp = 1;
  hurt.exp = 12345;
  for (std::uint16_t target : {5, 4, 0}) EXPECT_EQ(level_template(hurt, target, rule, 15).value(), hurt);

  // A rule without picks raises atk.
  LevelUpRule bare;
  bare.compare = 2;
  bare.picks.clear();
  auto atk = level_template(knight(), 2, bare, 15).value();
  EXPECT_EQ(atk.atk, 13);
  EXPECT_EQ(atk.def, 11);

  // A row below level 1 grows as a row at level 1.
  TemplateFields zero = knight();
  zero.level = 0;
  auto grown = level_template(zero, 5, rule, 15);
  ASSERT_TRUE(grown) << grown.error().message;
  EXPECT_EQ(*grown, level_template(knight(), 5, rule, 15).value());
}

TEST(GrowthTable, DecodesRowsAndKeepsTheReplyShape) {
  GrowthValues v;
  Bytes row(40, 0);
  const Bytes name = {0x83, 0x41, 'B', 'a', 'b', 'y', 'x', 'x', 'x', 'x', 'x', 'x'};  // twelve bytes, no zero
  std::copy(name.begin(), name.end(), row.begin());
  store_u16le(row.data() + 20, 3);
  store_u32le(row.data() + 36, 0xFFFFFFFF);
  std::copy(row.begin(), row.end(), v.template_bytes.begin() + 40);
  v.exp_curve = build_exp_curve(15).value();

  const TemplateFields latin = decode_template_row(row, false);
  EXPECT_EQ(latin.name, "\u0083ABabyxxxxxx");
  EXPECT_EQ(latin.level, 3);
  EXPECT_EQ(latin.exp, -1);
  EXPECT_EQ(decode_template_row(row, true).name, "\u30a2Babyxxxxxx");

  const GrowthTable g = growth_table(v, false);
  ASSERT_EQ(g.templates.size(), 2u);
  EXPECT_EQ(g.templates[1], latin);
  const std::string text = json::to_text(g);
  EXPECT_EQ(text.substr(0, text.find(",\"maxHp\"")), R"({"templates":[{"name":"","hp":0,"pp":0)");
  EXPECT_NE(text.find(R"("expStep":15,"expVerified":false,"exp":[15,33,55,82,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("levelUp":{"picks":3,"cases":["atk","def","spd","pp","atk","def","spd"],"verified":false}})"),
            std::string::npos);
}

}  // namespace
}  // namespace tw::core::gamedata
