/*
 * Runs short scripts through the parser and the checker, and compares each finding's code, level,
 * message and line with exact expectations. Most tests go through check(), which also expects a
 * clean parse, so a finding there comes from the checker and not from the parser. context()
 * supplies the pack limits the scripts are measured against, and a test that needs other limits
 * changes its own copy. The last test builds its statements by hand, because it feeds the checker
 * opcodes directly.
 */
#include "tw-core/script/checker.hpp"

#include <gtest/gtest.h>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"

namespace tw::core::script {
namespace {

// A small pack whose limits sit right beside the values used in the cases: with five actors slot 4
// is the last filled one, and with a D-span of 0x3000 the offset @0x3000 is the first one outside.
// new_areas stays empty, which is what makes chunk/1328 give the "has no new areas" message.
CheckContext context() {
  CheckContext c;
  c.text_starts = {0x0D4C, 0x1BCC};
  c.code_starts = {0x0100, 0x0103};
  c.actor_count = 5;
  c.d_span = 0x3000;
  c.flag_count = 512;
  return c;
}

// A parse error is only recorded as a failure here, and the checker still runs on the program that
// came back. The fatal ASSERT form can't be used, since it returns nothing from a function that
// must return Diagnostics.
Diagnostics check(const std::string& text, const CheckContext& c = context()) {
  const ParseResult r = parse_script_text(text);
  EXPECT_TRUE(r.diagnostics.empty()) << text << ": " << (r.diagnostics.empty() ? "" : r.diagnostics[0].message);
  return check_program(r.program, c);
}

// One script and the single finding it must give. When code is nullptr the script must give none,
// and level and message are not read.
struct Case {
  const char* source;
  const char* code;  // nullptr: no finding
  Severity level;
  const char* message;
};

// Limits are tested from both sides where possible: with 512 flags, 0x1FF is the last one accepted
// and 0x200 the first refused. A change to a limit in context() therefore has to be matched in the
// rows and in the numbers inside their messages.
TEST(Checker, EveryCode) {
  const Case cases[] = {
      {"set 0x1FF", nullptr, Severity::Error, nullptr},
      {"set 0x200", "FLAG_RANGE", Severity::Error,
       "Flag 0x200 is past 0x1FF: `set` stops the game with “Event flag over”."},
      {"clear 0x200", "FLAG_RANGE", Severity::Error,
       "Flag 0x200 is past 0x1FF: `clear` would clear a bit past the flag array and corrupt memory."},
      {"if flag(0x300) { }", "FLAG_RANGE", Severity::Error,
       "Flag 0x300 is past 0x1FF: `if_flag` stops the game with “Event flag over”."},
      {"chest flag:0x200 item:1", "FLAG_RANGE", Severity::Error,
       "Flag 0x200 is past 0x1FF: `chest` stops the game with “Event flag over”."},
      {"set 0x0F8", "FLAG_F8", Severity::Warning, "Flag 0x0F8 is ignored by SetEventFlag, so this does nothing."},
      {"clear 0x0F8", nullptr, Severity::Error, nullptr},
      {"goto2 @0x0100", "ASM_UNSUPPORTED", Severity::Error,
       "`goto2` is unused in retail and its encoding is unverified, so the assembler doesn't write it."},
      {"choice_n @0x0D4C", "ASM_UNSUPPORTED", Severity::Error,
       "`choice_n` is unused in retail and its encoding is unverified, so the assembler doesn't write it."},
      {"inn chunk/523 0 0 0", nullptr, Severity::Error, nullptr},
      {"inn chunk/524 0 0 0", "CHUNK_RANGE", Severity::Error, "There is no chunk/524 (0–523)."},
      {"inn chunk/1328 0 0 0", "CHUNK_RANGE", Severity::Error,
       "chunk/1328 is a new-area id, and the project has no new areas. Make one in the world editor."},
      {"cam_speaker chunk/9000 0 0 0", "CHUNK_RANGE", Severity::Error, "There is no chunk/9000 (0–523)."},
      {"shop 22", nullptr, Severity::Error, nullptr},
      {"shop 23", "SHOP_RANGE", Severity::Error, "There are 23 shops (0–22)."},
      {"warp facing:8 chunk/1 x:0 z:0 flags:0", "WARP_FACING", Severity::Error,
       "Facing 8 isn't 0–7 (eighths of a turn)."},
      {"warp facing:-1 chunk/1 x:0 z:0 flags:0", "WARP_FACING", Severity::Error,
       "Facing -1 isn't 0–7 (eighths of a turn)."},
      {"cutscene 15", nullptr, Severity::Error, nullptr},
      {"cutscene 16", "CUTSCENE_RANGE", Severity::Error,
       "Canned tasks are 0–15; a higher index jumps through memory past the table."},
      {"cam_actor 5", "ACTOR_RANGE", Severity::Warning, "This pack has 5 actors (0–4); slot 5 is empty."},
      {"cam_actor 87", "ACTOR_RANGE", Severity::Error, "Actor 87 is past the 87 field slots."},
      {"face_actor actor:1 to:90", "ACTOR_RANGE", Severity::Error, "Actor 90 is past the 87 field slots."},
      {"say @0x0D4C", nullptr, Severity::Error, nullptr},
      {"say @0x0D4D", "TEXT_REF", Severity::Error, "No string of this pack starts at @0x0D4D."},
      {"goto @0x1234", "CODE_REF", Severity::Error,
       "@0x1234 is not the start of an instruction in this pack's retail code."},
      {"goto @0x0103", nullptr, Severity::Error, nullptr},
      {"goto somewhere", nullptr, Severity::Error, nullptr},
      {"walk @0x3000", "WALK_REF", Severity::Error, "@0x3000 is outside the pack's walk data (D-span 0x3000)."},
      {"walk to(2047 0 -2048 4095)", nullptr, Severity::Error, nullptr},
      {"walk to(2048 0 0 0)", "WALK_OUTSIDE", Severity::Error, "(2048, 0) is outside the chunk (−2048…2047)."},
      {"walk to(0 0 0 4096)", "WALK_DIR", Severity::Error, "Facing 4096 is out of range (0–4095)."},
      {"if_flag 0x010\nsay @0x0D4C", "COND_NO_BLOCK", Severity::Warning,
       "`if_flag` without a block: when it fails, the skip scans forward to the next ELSE marker."},
      {"block_begin\nblock_end", "BLOCK_NO_ELSE", Severity::Error,
       "This block has no ELSE marker: when its condition fails, the skip runs past ENDIF into the next program."},
      {"block_begin", "BLOCK_UNCLOSED", Severity::Error, "This block is never closed."},
      {"block_else", "BLOCK_STRAY_ELSE", Severity::Error,
       "This ELSE marker is outside every block and no ENDIF follows: executing it skips into the next program."},
      {"block_else\nblock_end", nullptr, Severity::Error, nullptr},
      {"block_end", "BLOCK_STRAY_END", Severity::Warning, "This ENDIF closes nothing (harmless when executed)."},
      {"if yes { say @0x0D4C } else { end }", nullptr, Severity::Error, nullptr},
  };
  for (const Case& c : cases) {
    const Diagnostics d = check(c.source);
    if (c.code == nullptr) {
      EXPECT_TRUE(d.empty()) << c.source << ": " << (d.empty() ? "" : d[0].message);
      continue;
    }
    // Exactly one finding is required, so a row also fails when its script sets off a second rule.
    // ASSERT protects the d[0] reads below from an empty list, but it ends the whole test, so the
    // rows after a failing one are not tried.
    ASSERT_EQ(d.size(), 1u) << c.source;
    EXPECT_EQ(d[0].code, c.code) << c.source;
    EXPECT_EQ(d[0].level, c.level) << c.source;
    EXPECT_EQ(d[0].message, c.message) << c.source;
    // This holds for the two-line scripts too: a condition without a block is reported at the
    // condition, and a block without ELSE at its block_begin, not at the line where the problem
    // becomes certain.
    EXPECT_EQ(d[0].line, 1u) << c.source;
    EXPECT_EQ(d[0].col, 0u);
  }
}

TEST(Checker, NewAreasObjectivesAndWalkWords) {
  CheckContext c = context();
  // Once the project has areas, the wording depends on the id: 1328 is still taken as a new-area
  // id though it is not in the list, while 600 is treated as an ordinary chunk number past 523.
  // Both messages list the areas that do exist.
  c.new_areas = {1330, 1331};
  EXPECT_EQ(check("inn chunk/1328 0 0 0", c)[0].message, "The project has no new area chunk/1328 (it has 1330, 1331).");
  EXPECT_EQ(check("inn chunk/600 0 0 0", c)[0].message,
            "There is no chunk/600 (0–523, or the project's new areas 1330, 1331).");
  EXPECT_TRUE(check("inn chunk/1331 0 0 0", c).empty());

  // 103 bytes and the NUL fill the buffer exactly, so 103 is the longest objective accepted and
  // 104 the shortest refused.
  EXPECT_TRUE(check("objective \"" + std::string(103, 'a') + "\"").empty());
  const Diagnostics long_one = check("objective \"" + std::string(104, 'a') + "\"");
  ASSERT_EQ(long_one.size(), 1u);
  EXPECT_EQ(long_one[0].message,
            "The objective is 104 bytes; the quest-log buffer takes 103 plus the NUL, and the copy has no bound.");

  std::string words;
  // 33 is one past the limit of 32. Each word brings its own leading space, which also separates
  // the first from the four position and facing numbers.
  for (int i = 0; i < 33; ++i) words += " 0x2001";
  const Diagnostics w = check("walk to(0 0 0 0" + words + ")");
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].message, "33 walk words; keep it to 32.");
}

TEST(Checker, SortedByLineErrorsFirst) {
  const Diagnostics d = check("set 0x0F8\nif_flag 0x300\nsay @0x0D4C\nblock_end\nshop 99");
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].code, "FLAG_F8");
  EXPECT_EQ(d[1].code, "FLAG_RANGE");
  EXPECT_EQ(d[1].line, 2u);
  EXPECT_EQ(d[2].code, "COND_NO_BLOCK");
  EXPECT_EQ(d[3].code, "BLOCK_STRAY_END");
  EXPECT_EQ(d[4].code, "SHOP_RANGE");
  // The warning is found first on line 1, the error after it.
  const Diagnostics same = check("cam_actor 9; cam_focus 88");
  // Slot 9 is empty in a pack of five actors but below 87, hence a warning; 88 is past the slots,
  // hence an error that the sort must move forward.
  ASSERT_EQ(same.size(), 2u);
  EXPECT_EQ(same[0].level, Severity::Error);
  EXPECT_EQ(same[1].level, Severity::Warning);
}

TEST(Checker, RefusesOpcodesOutsideTheTables) {
  // An opcode the checker can't look up must end in a finding, both in a plain instruction and,
  // below, as the opcode of an `if`.
  Statements bad{Statement{InstrStmt{0x4B, {}, 0}}};
  const Diagnostics d = check_program(bad, context());
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].code, "SCRIPT_BAD_OPCODE");
  EXPECT_EQ(d[0].level, Severity::Error);
  Statements not_card;
  // The trailing 7 is the statement's line, which the finding has to carry over.
  not_card.emplace_back().v.emplace<IfStmt>(IfStmt{0xFF, std::nullopt, {}, {}, 7});
  const Diagnostics e = check_program(not_card, context());
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].code, "SCRIPT_BAD_OPCODE");
  EXPECT_EQ(e[0].line, 7u);
}

}  // namespace
}  // namespace tw::core::script
