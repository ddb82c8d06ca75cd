/*
 * Tests the EXP curve by its numbers and the growth reader against small executables filled with
 * assembled MIPS code. The tests that need the code are skipped when no assembler was present at
 * build time. They patch single words or move the whole block through a layout, then check the
 * values together with the verified flags, since a default can equal the value in the code.
 */
#include "tw-core/gamedata/growth.hpp"

#include <gtest/gtest.h>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;

// The EXE end every fixture reaches: past the party templates.
constexpr std::uint32_t kEnd = kTemplatesAddress + kTemplatesSize;

// For step 30000 the first increase would be 37500, so the cap applies at once and each later
// level adds 32767.
TEST(ExpCurve, GrowsByAQuarterEachLevelUpToTheCap) {
  const auto curve = build_exp_curve(15).value();
  ASSERT_EQ(curve.size(), 99u);
  EXPECT_EQ((std::vector<std::uint32_t>(curve.begin(), curve.begin() + 4)), (std::vector<std::uint32_t>{15, 33, 55, 82}));
  // d reaches 32767 and stays there.
  EXPECT_EQ(build_exp_curve(30000, 1, 4).value(), (std::vector<std::uint32_t>{30000, 62767, 95534, 128301}));
  // A range of one level still includes the levels below it: d goes 10, 12, 15 and the sum is 37.
  EXPECT_EQ(build_exp_curve(10, 3, 3).value(), (std::vector<std::uint32_t>{10 + 12 + 15}));
  EXPECT_EQ(build_exp_curve(15, 99, 99).value().size(), 1u);
  for (auto [first, last, message] : {std::tuple{0u, 5u, "Level 0 is outside 1\u201399."},
                                      std::tuple{1u, 100u, "Level 100 is outside 1\u201399."}}) {
    auto r = build_exp_curve(15, first, last);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "LEVEL_RANGE");
    EXPECT_EQ(r.error().message, message);
  }
}

// The assembled rule compares with 5 and has four picks, unlike the default's 3 and seven, so a
// silent fallback would show. The step is 15 in both, which leaves its verified flag as the only
// evidence that it was read.
TEST(GrowthValues, ReadOutOfAssembledCode) {
  GameExeTables tables;
  if (!tables.growth_code()) GTEST_SKIP() << "no mipsel-linux-gnu-as at build time";
  Bytes templ(80);
  // Bytes that all differ reveal a shifted or swapped template copy.
  for (std::size_t i = 0; i < templ.size(); ++i) templ[i] = static_cast<std::uint8_t>(i);
  tables.templates(templ);
  auto g = read_growth_values(tables.boot_exe());
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_EQ(g->exp_step, 15u);
  EXPECT_TRUE(g->exp_step_verified);
  EXPECT_EQ(g->rule.compare, 5u);
  EXPECT_EQ(g->rule.picks, (std::vector<std::string>{"pp", "spd", "atk", "def"}));
  EXPECT_TRUE(g->rule.verified);
  EXPECT_EQ(g->exp_curve.at(3), 82u);
  EXPECT_TRUE(std::equal(templ.begin(), templ.end(), g->template_bytes.begin()));
}

// Step and rule fall back independently: damaging one must leave the other verified.
TEST(GrowthValues, FallsBackToTheDefaults) {
  const LevelUpRule fallback;
  // Word offsets into the assembled level-up code (at 0x8017D854).
  constexpr std::uint32_t kSlti = kLevelUpCodeAddress + 4;
  constexpr std::uint32_t kSltiu = kLevelUpCodeAddress + 12;
  constexpr std::uint32_t kFirstCase = 0x8017D954;
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t word;
    std::uint32_t step;
    bool step_verified;
    bool rule_verified;
  };
  // Each word breaks one condition. 0x2404000A targets $4; 0x2CC20000 and 0x2CC20011 are sltiu
  // with 0 and 17, outside 1 to 16; 0x2CC20010 passes that bound, but the table walk fails after
  // its four real entries. 0x9482001E is lhu at offset 30, which names no stat, and 0x8C82001C is
  // lw at the valid offset 28.
  const Case cases[] = {
      {"step 10", kExpStepAddress, 0x2403000A, 10, true, true},
      {"not addiu to $3", kExpStepAddress, 0x2404000A, 15, false, true},
      {"no cases", kSltiu, 0x2CC20000, 15, true, false},
      {"17 cases", kSltiu, 0x2CC20011, 15, true, false},
      {"16 cases but a table of 4", kSltiu, 0x2CC20010, 15, true, false},
      {"compare 0", kSlti, 0x28A20000, 15, true, false},
      {"a case loading offset 30", kFirstCase, 0x9482001E, 15, true, false},
      {"a case that is no lhu", kFirstCase, 0x8C82001C, 15, true, false},
  };
  for (const auto& c : cases) {
    GameExeTables tables;
    if (!tables.growth_code()) GTEST_SKIP() << "no mipsel-linux-gnu-as at build time";
    // The patch goes on after the assembled code is in place, and the tables are new for each
    // case, so patches don't add up.
    tables.words_at(c.address, {c.word});
    auto g = read_growth_values(tables.boot_exe(nullptr, kEnd));
    ASSERT_TRUE(g) << c.what;
    EXPECT_EQ(g->exp_step, c.step) << c.what;
    EXPECT_EQ(g->exp_step_verified, c.step_verified) << c.what;
    EXPECT_EQ(g->rule.verified, c.rule_verified) << c.what;
    // The whole rule must equal the default; a compare value of 5 kept beside the default picks
    // would be a mixture of two rules.
    if (!c.rule_verified) {
      EXPECT_EQ(g->rule, fallback) << c.what;
    }
    EXPECT_EQ(g->exp_curve.front(), c.step) << c.what;
  }
  // No code at all: zeros everywhere.
  auto blank = read_growth_values(GameExeTables().boot_exe(nullptr, kEnd));
  // The read still succeeds because the executable reaches kEnd and so holds the templates. A zero
  // word has opcode 0 and matches none of the patterns.
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->exp_step, 15u);
  EXPECT_FALSE(blank->exp_step_verified);
  EXPECT_EQ(blank->rule, fallback);
  EXPECT_EQ(fallback.picks, (std::vector<std::string>{"atk", "def", "spd", "pp", "atk", "def", "spd"}));
}

TEST(GrowthValues, CodeIsReadWhereTheLayoutMovesIt) {
  const auto blob = testing::assembled_growth_code();
  if (!blob) GTEST_SKIP() << "no mipsel-linux-gnu-as at build time";
  constexpr std::uint32_t kDelta = 0x1000;
  // Both the step instruction and the level-up code lie in the range the layout shifts by kDelta,
  // so one copy of the block at this address serves both lookups.
  constexpr std::uint32_t kMoved = kExpStepAddress + kDelta;
  auto l = std::make_shared<layout::Layout>();
  l->main.push_back({0x8017D000, 0x8017E000, kDelta});
  // The unmoved copy loads step 15 and compares with 5; the moved one loads
  // 10 and compares with 2. Its jump table's first entry names the def case:
  // the entries are read where the code's lui/addiu point, never moved again,
  // so the unmoved table's pp case stays first.
  GameExeTables tables;
  ASSERT_TRUE(tables.growth_code());
  tables.bytes_at(kMoved, *blob)
      .words_at(kMoved, {0x2403000A})
      .words_at(kMoved + 0x50, {0x28A20002})
      .words_at(kMoved + 0x1A0, {kMoved + 0x170});
  auto g = read_growth_values(tables.boot_exe(l, kEnd));
  ASSERT_TRUE(g) << g.error().message;
  EXPECT_EQ(g->exp_step, 10u);
  EXPECT_TRUE(g->exp_step_verified);
  EXPECT_EQ(g->rule.compare, 2u);
  EXPECT_EQ(g->rule.picks, (std::vector<std::string>{"pp", "spd", "atk", "def"}));
  EXPECT_TRUE(g->rule.verified);
  // Level 2 is 10 + 12 = 22 with the moved step; the unmoved step of 15 would give 33.
  EXPECT_EQ(g->exp_curve.at(1), 22u);
}

// With kEnd - 1 just the last template byte is missing, and the error names the table's start. In
// the second part the executable is full length, but the shift of 0x100 is larger than the 80
// bytes of templates, so even their start falls past the end.
TEST(GrowthValues, TemplatesOutsideTheExeFailTheRead) {
  auto g = read_growth_values(GameExeTables().boot_exe(nullptr, kEnd - 1));
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().code, "EXE_ADDRESS");
  EXPECT_EQ(g.error().message, "address 0x801b552c is outside the executable");
  // A layout moves the templates and the message names the moved address.
  auto l = std::make_shared<layout::Layout>();
  l->main.push_back({0x801B0000, 0x801C0000, 0x100});
  auto moved = read_growth_values(GameExeTables().boot_exe(l, kEnd));
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "address 0x801b562c is outside the executable");
}

}  // namespace
}  // namespace tw::core::gamedata
