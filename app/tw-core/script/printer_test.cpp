/*
 * Checks the printer against exact expected text and against the parser. Small trees are built by
 * hand with two helpers, printed, and compared character by character, so a change in spacing, hex
 * width or comment form shows up here. Other tests parse text, print it and parse it again, or
 * feed a quoted string to the parser, to show that the printed form keeps the meaning. Pool
 * previews are tested separately on a small byte pool.
 */
#include "tw-core/script/printer.hpp"

#include <gtest/gtest.h>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"

namespace tw::core::script {
namespace {

// The trailing 0 fills a field the printer does not read, so it has no effect on the expected
// text.
Statement ins(std::uint8_t opcode, std::vector<OperandValue> operands) {
  return Statement{InstrStmt{opcode, std::move(operands), 0}};
}
// `cond` may be empty, as for `if yes`; the lanes are moved into the new node, so a nested block
// is built from the inside out.
Statement block(std::uint8_t opcode, std::optional<OperandValue> cond, Statements then_lane, Statements else_lane) {
  Statement s;
  s.v.emplace<IfStmt>(IfStmt{opcode, std::move(cond), std::move(then_lane), std::move(else_lane), 0});
  return s;
}
// A callable lookup that finds nothing, so pool texts print as bare offsets. This differs from an
// empty std::function, which the printer tests for separately.
const TextLookup kNoText = [](std::uint16_t) { return std::optional<std::string>(); };

std::string print(const Statements& program) { return print_program_source(program, std::nullopt, kNoText); }

// Covers an if with both lanes, a header, and the three sorts of trailing comment outcome: a pool
// preview, a cutscene name and none. The flag 4 is padded to 0x004, the signed warp coordinates
// stay decimal, and the last `end` is missing from the expected text.
TEST(Printer, TheSample) {
  const Statements program{
      block(op::if_flag, std::int64_t{4}, {ins(op::say, {PoolText{0x0D4C}}), ins(op::set, {std::int64_t{0x81}})},
            {ins(op::cutscene, {std::int64_t{11}}), ins(op::warp, {std::int64_t{0}, std::int64_t{78}, std::int64_t{-32},
                                                                   std::int64_t{-880}, std::int64_t{0x0201}})}),
      ins(op::end, {})};
  const TextLookup lookup = [](std::uint16_t at) -> std::optional<std::string> {
    if (at == 0x0D4C) return std::string("I guess it was just / an illusion...");
    return std::nullopt;
  };
  EXPECT_EQ(print_program_source(program, "npc/7 · actor 3 · D+0x2024", lookup),
            "// npc/7 · actor 3 · D+0x2024\n"
            "if flag(0x004) {\n"
            "  say @0x0D4C  // \"I guess it was just / an illusion...\"\n"
            "  set 0x081\n"
            "} else {\n"
            "  cutscene 11  // Knight walks waypoints\n"
            "  warp facing:0 chunk/78 x:-32 z:-880 flags:0x0201\n"
            "}\n");
}

TEST(Printer, Forms) {
  struct Case {
    Statements program;
    const char* text;
  };
  // Each row isolates one decision of the printer. An `end` that is not last survives, as does one
  // inside a lane. An if with an empty then lane turns into `if !`, while an else lane with two
  // statements keeps its inner if on a line of its own. Label `in` sits at the left edge although
  // its block is indented. Opcode 0x2D has no condition keyword and prints `?`, yet its operand
  // still takes the flag format from its row. The surplus second operand of `say` disappears.
  const Case cases[] = {
      {{}, ""},
      {{ins(op::end, {})}, ""},
      {{ins(op::end, {}), ins(op::say, {PoolText{1}})}, "end\nsay @0x0001\n"},
      {{ins(op::set, {std::int64_t{253}})}, "wipe_scratch  // flags 0–63 cleared\n"},
      {{ins(op::set, {std::int64_t{0xFE}})}, "set 0x0FE\n"},
      {{block(op::if_flag, std::int64_t{0x10}, {}, {ins(op::end, {})})}, "if !flag(0x010) {\n  end\n}\n"},
      {{block(op::if_flag, std::int64_t{0x10}, {}, {})}, "if flag(0x010) {\n}\n"},
      {{block(op::if_yes, std::nullopt, {ins(op::end, {})},
              {block(op::if_item, std::int64_t{3}, {}, {ins(op::end, {})})})},
       "if yes {\n  end\n} else if !item(3) {\n  end\n}\n"},
      {{block(op::if_yes, std::nullopt, {},
              {block(op::if_item, std::int64_t{3}, {ins(op::end, {})}, {}), ins(op::end, {})})},
       "if !yes {\n  if item(3) {\n    end\n  }\n  end\n}\n"},
      {{Statement{LabelStmt{"top", 0}},
        block(op::if_yes, std::nullopt, {Statement{LabelStmt{"in", 0}}, ins(op::end, {})}, {})},
       "top:\nif yes {\nin:\n  end\n}\n"},
      {{ins(op::cutscene, {std::int64_t{16}}), ins(op::cutscene, {std::int64_t{3}})},
       "cutscene 16\ncutscene 3  // scene setup\n"},
      {{ins(op::ext, {std::int64_t{1}, std::int64_t{2}, std::int64_t{-3}})}, "ext sub:1 a:2 b:-3\n"},
      {{ins(0x06, {std::int64_t{78}, std::int64_t{100}, std::int64_t{-200}, std::int64_t{3}})},
       "inn chunk/78 x:100 z:-200 f:3\n"},
      {{ins(0x08, {std::int64_t{5}}), ins(0x08, {std::int64_t{0x13F}}), ins(0x42, {std::int64_t{1}})},
       "battle 0x5\nbattle 0x13F\nhelper 0x00000001\n"},
      {{ins(op::walk, {NewPath{-1600, -129, -856, 1024, {0x2010, 0x4000}}}), ins(op::walk, {WalkOffset{0x2F10}})},
       "walk to(-1600 -129 -856 1024 0x2010 0x4000)\nwalk @0x2F10\n"},
      {{ins(op::say, {NewText{Bytes{'a', '"', '\\', 0x07, 'b'}}})}, "say \"a\\\"\\\\{nl}b\"\n"},
      {{ins(op::goto_, {LabelTarget{"L1"}}), ins(op::goto_, {CodeTarget{0x3ADD}})}, "goto L1\ngoto @0x3ADD\n"},
      {{block(0x2D, std::int64_t{1}, {ins(op::end, {})}, {}), block(op::if_flag, std::nullopt, {ins(op::end, {})}, {})},
       "if ?(0x001) {\n  end\n}\nif flag() {\n  end\n}\n"},
      {{ins(op::say, {PoolText{1}, PoolText{2}})}, "say @0x0001\n"},
  };
  // Rows carry no name, so a failure is recognised by the two texts it prints.
  for (const Case& c : cases) EXPECT_EQ(print(c.program), c.text);
}

// Pins both sides of the 56-character limit: the 56-character text stays whole, and the
// 57-character one loses its last two characters to make room for the ellipsis.
TEST(Printer, CommentLength) {
  const std::string fifty_six(56, 'a');
  const std::string fifty_seven = std::string(56, 'b') + "c";
  const TextLookup lookup = [&](std::uint16_t at) -> std::optional<std::string> {
    // Offsets 1 and 2 select the two length cases; any other offset gives a text with a line
    // break.
    return at == 1 ? fifty_six : at == 2 ? fifty_seven : std::string("one\ntwo");
  };
  // The third statement puts its text in an if condition, whose preview must follow the opening
  // brace and join its two lines with a slash.
  const Statements program{ins(op::say, {PoolText{1}}), ins(op::say, {PoolText{2}}),
                           block(op::choice, OperandValue{PoolText{3}}, {ins(op::end, {})}, {})};
  EXPECT_EQ(print_program_source(program, std::nullopt, lookup),
            "say @0x0001  // \"" + fifty_six + "\"\n" + "say @0x0002  // \"" + std::string(55, 'b') + "…\"\n" +
                "if choice(@0x0003) {  // \"one / two\"\n  end\n}\n");
}

// Uses operands at the ends of their ranges, such as -32768, 32767, 0xFFFF and -2147483648, so
// that a lost sign or a narrowed value changes the second tree. The trees are compared instead of
// the texts, so the input need not be in the printer's own layout.
TEST(Printer, ParsesBack) {
  const char* text =
      "start:\n"
      "if flag(0x081) {\n  say \"He said \\\"hi\\\" \\\\ ok{nl}bye\"\n} else if !rubies(-5) {\n  goto start\n}\n"
      "inn chunk/78 x:100 z:-200 f:3\nwarp facing:7 chunk/523 x:-32768 z:32767 flags:0xFFFF\n"
      "helper 0xFFFFFFFF\nadd_rubies -2147483648\nwalk to(-1 2 -3 4095 0x2010)\nwipe_scratch\nend\n";
  const ParseResult first = parse_script_text(text);
  // A failed assertion leaves the test here, before a broken tree could be printed and compared.
  ASSERT_TRUE(first.diagnostics.empty()) << first.diagnostics[0].message;
  const std::string printed = print(first.program);
  const ParseResult second = parse_script_text(printed);
  ASSERT_TRUE(second.diagnostics.empty()) << printed;
  Statements a = first.program;
  Statements b = second.program;
  // Both trees are cleared, so that places in the source do not count as differences.
  clear_lines(a);
  clear_lines(b);
  a.pop_back();  // the final `end` is left out of the text
  EXPECT_EQ(a, b) << printed;
}

TEST(Printer, QuotedStringsReadBackAsTheirText) {
  // Raw string literals show the text and its quoted form as they really are. The last row, a
  // backslash followed by a quote, would fail if the two escapes were applied in separate passes
  // in the wrong order.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\\b")"},
      {R"(\")", R"("\\\"")"},
  };
  for (const auto& [text, quoted] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(quote_script_string(text), quoted);
    // The parser reads the literal back as the text it quotes.
    const ParseResult parsed = parse_script_text("say " + quoted + "\n");
    ASSERT_TRUE(parsed.diagnostics.empty()) << quoted;
    // The parser returns the single statement and adds no `end` of its own.
    ASSERT_EQ(parsed.program.size(), 1u);
    const auto& say = std::get<InstrStmt>(parsed.program[0].v);
    EXPECT_EQ(std::get<NewText>(say.operands.at(0)).bytes, Bytes(text.begin(), text.end()));
  }
}

TEST(Printer, PoolTextPreviews) {
  // "Hi" then a Wait and two lines broken by a Nl, a lone line after.
  const Bytes pool{'H', 'i', ' ', ' ', 0x06, 'y', 'o', 0x07, 'u', 0, 'B', 'y', 'e', 0};
  struct Case {
    OperandValue operand;
    std::string text;
    std::uint16_t offset;
  };
  // Two blanks shrink to one, byte 0x06 shows as ¶ and byte 0x07 as |. A PoolText past the end
  // still reports its own offset, whereas an integer or a NewText reports 0.
  const Case cases[] = {
      {PoolText{0}, "Hi ¶ yo|u", 0},
      {PoolText{10}, "Bye", 10},
      {PoolText{14}, "", 14},
      {PoolText{400}, "", 400},
      {std::int64_t{10}, "", 0},
      {NewText{Bytes{'B'}}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pool_text_preview(pool, c.operand), (std::pair<std::string, std::uint16_t>{c.text, c.offset}));
  }
}

}  // namespace
}  // namespace tw::core::script
