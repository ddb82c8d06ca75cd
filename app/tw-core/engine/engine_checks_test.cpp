/*
 * Tests both script checks on hand-written instruction lists. Each instruction has its own line
 * number, which the findings carry back, so the expected results show which instruction caused
 * them. The profiles are copies of the default one with a field or list changed, so the tests rely
 * on the built-in reserved ids and their texts.
 */
#include "tw-core/engine/engine_checks.hpp"

#include <gtest/gtest.h>

namespace tw::core::engine {
namespace {

using script::ScriptDiagnostic;
using script::ScriptOp;
using script::ScriptOperand;
using script::Severity;
namespace op = script::opcodes;

ScriptOperand num(std::int64_t n) { return ScriptOperand{n}; }
// An operand without a number, for which the checks must stay silent.
ScriptOperand other() { return ScriptOperand{}; }

// Sets tier2_ext explicitly, so the test doesn't depend on what the default profile has there.
EngineProfile with_ext(std::uint32_t tier2_ext) {
  EngineProfile p = default_engine_profile();
  p.tier2_ext = tier2_ext;
  return p;
}

TEST(EngineChecks, ExtNeedsTheExtension) {
  // Four of the five instructions are `ext`: one with sub-op 0, one with 3, one whose first
  // operand has no number, and one without operands.
  const std::vector<ScriptOp> ops = {
      {op::ext, 3, {num(0), num(5), num(-1)}},
      {op::set, 4, {num(1)}},
      {op::ext, 7, {num(3), num(5), num(1)}},
      {op::ext, 8, {other(), num(5), num(1)}},
      {op::ext, 9, {}},
  };
  const auto retail = check_ext_ops(with_ext(0), ops);
  ASSERT_EQ(retail.size(), 4u);
  EXPECT_EQ(retail[0], (ScriptDiagnostic{"`ext` runs only on a Brimvale base: the retail VM hangs on opcode 0x4A.",
                                         "EXT_NEEDS_BRIMVALE", 3, 0, Severity::Error}));
  EXPECT_EQ(retail[3].line, 9u);

  const auto base = check_ext_ops(with_ext(1), ops);
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0], (ScriptDiagnostic{"This base's `ext` has no sub-op 3 (0: run an overlay).", "EXT_SUB", 7, 0,
                                       Severity::Error}));
}

TEST(EngineChecks, ReservedIdsNameTheNarrowestReason) {
  const std::vector<ScriptOp> ops = {
      {op::set, 1, {num(0xF0)}},
      {op::clear, 2, {num(0x16)}},
      {op::if_flag, 3, {num(0x0FD)}},
      {op::chest, 4, {num(0xF8), num(0xF8)}},  // the item operand is no flag
      {op::if_flag2, 5, {num(0x100)}},           // not reserved
      {op::warp, 6, {num(414), num(326), num(0), num(0), num(0)}},
      {op::inn, 7, {num(414), num(1), num(1), num(0)}},
      {op::cam_speaker, 8, {num(271)}},
      {op::cam_speaker_nb, 9, {num(188)}},
      {op::battle, 10, {num(0x105)}},
      {op::battle, 11, {num(0x120)}},
      {op::set, 12, {other()}},
      {op::set, 13, {num(-1)}},
      {0x12, 14, {num(0xF0)}},  // sfx: no id operand
  };
  const auto found = check_reserved_ids(default_engine_profile(), ops);
  std::vector<std::string> texts;
  for (const auto& d : found) {
    EXPECT_EQ(d.level, Severity::Info);
    EXPECT_EQ(d.col, 0u);
    // Line, code and message are joined into one string, so a single comparison covers content,
    // order and number of findings.
    texts.push_back(std::to_string(d.line) + " " + d.code + " " + d.message);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "1 ENGINE_FLAG Flag 0x0F0 is read by the engine: Cult-raid music.",
                       "2 ENGINE_FLAG Flag 0x016 is read by the engine: "
                       "Chapter flags: the save screen names the chapter after the highest one set.",
                       "3 ENGINE_FLAG Flag 0x0FD is read by the engine: "
                       "SET 0xFD wipes flags 0\u201363 instead of setting a bit.",
                       "4 ENGINE_FLAG Flag 0x0F8 is read by the engine: "
                       "SetEventFlag ignores it: setting it does nothing.",
                       "6 ENGINE_CHUNK chunk/326 has code of its own: A new game starts here (npc/7).",
                       "7 ENGINE_CHUNK chunk/414 has code of its own: It rains here.",
                       "8 ENGINE_CHUNK chunk/271 has code of its own: World-map areas the map code draws itself.",
                       "9 ENGINE_CHUNK chunk/188 has code of its own: Has no NPC pack until flag 0x0BA.",
                       "10 ENGINE_BATTLE Battle 0x105: Fought without the Baby.",
                       "11 ENGINE_BATTLE Battle 0x120: Story battles: the battle code sets each up by number.",
                   }));
}

TEST(EngineChecks, BaseRangesAndWideIds) {
  EngineProfile p = default_engine_profile();
  // Stands for a range added by a base; 0x305 lies inside it.
  p.flags.push_back({"Reserved by the base brimvale@1.2", "base.json", 0x300, 0x30F});
  p.battles.clear();
  const std::vector<ScriptOp> ops = {
      {op::set, 1, {num(0x305)}},
      {op::battle, 2, {num(0x125)}},
      {op::set, 3, {num(0x1'0000'00F0)}},  // beyond 32 bits: no id
  };
  const auto found = check_reserved_ids(p, ops);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "Flag 0x305 is read by the engine: Reserved by the base brimvale@1.2.");
}

}  // namespace
}  // namespace tw::core::engine
