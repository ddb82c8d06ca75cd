/*
 * Feeds short scripts to the parser and compares the resulting tree and findings with exact
 * expected values. One test walks a table of faulty sources, where each row must give a single
 * finding at a fixed position. The others build small programs and check operands, labels, walk
 * paths, nested blocks and how much survives a fault. Every parse stands alone, so the tests can
 * run in any order. Where a list could be too short, its size is mostly asserted first, because
 * indexing past the end would crash the run instead of failing one test.
 */
#include "tw-core/script/parser.hpp"

#include <gtest/gtest.h>

#include "tw-core/script/instruction_set.hpp"

namespace tw::core::script {
namespace {

// One faulty script and the finding it must give. A source may hold only one fault that the parser
// reports, since the test demands a list of exactly one; a second mistake in the same row fails it
// even if the expected finding is there.
struct DslCase {
  const char* source;
  const char* code;
  std::uint32_t line;
  // Counted from 1 in characters, with a tab as one column: in "\tend é" the tab is 1, `end` is 2
  // to 4, the space is 5 and `é` is 6. A missing operand is placed just after the last one, so
  // "inn chunk/78 1" gives 15. A number too large inside `to(…)` is reported at `to`, not at the
  // number itself.
  std::uint32_t col;
  // Null leaves the wording unchecked and compares only code, position and severity.
  const char* message;
};

// Every DSL_ message, each at the line and column of its token.
const DslCase kCases[] = {
    {"say \"a\\nb\"", "DSL_STRING", 1, 5, "Only \\\" and \\\\ are escapes; use {nl} for a new line."},
    {"say \"ab\\", "DSL_STRING", 1, 5, "Only \\\" and \\\\ are escapes; use {nl} for a new line."},
    {"end\nsay \"open\nbogus x", "DSL_STRING", 2, 5, "This string has no closing quote."},
    {"say \"open", "DSL_STRING", 1, 5, "This string has no closing quote."},
    {"wait -", "DSL_NUMBER", 1, 6, "“-” is not a number (use 12, -32 or 0x1F)."},
    {"wait 0x", "DSL_NUMBER", 1, 6, "“0x” is not a number (use 12, -32 or 0x1F)."},
    {"wait 12ab", "DSL_NUMBER", 1, 6, "“12ab” is not a number (use 12, -32 or 0x1F)."},
    {"wait 9223372036854775808", "DSL_NUMBER", 1, 6, "“9223372036854775808” is not a number (use 12, -32 or 0x1F)."},
    {"say @x", "DSL_NUMBER", 1, 5, "“@x” is not a number (use 12, -32 or 0x1F)."},
    {"say @label", "DSL_NUMBER", 1, 5, "“@label” is not a number (use 12, -32 or 0x1F)."},
    {"wait 1, 2", "DSL_CHAR", 1, 7, "Unexpected “,”."},
    {"wait 1.5", "DSL_CHAR", 1, 7, "Unexpected “.”."},
    {"\tend é", "DSL_CHAR", 1, 6, "Unexpected “é”."},
    // An overlong "Y" is no letter: one fault, no endless token run.
    {"\xC1\x99", "DSL_CHAR", 1, 1, "Unexpected “\xEF\xBF\xBD”."},
    {"end \xC0\xB0", "DSL_CHAR", 1, 5, "Unexpected “\xEF\xBF\xBD”."},
    {"if yes() { }", "DSL_BRACE", 1, 7, "Expected “{”."},
    {"end\n}\n", "DSL_BRACE", 2, 1, "This “}” closes nothing."},
    {"if yes {\n  end\n", "DSL_BRACE", 3, 1, "A block is missing its closing “}”."},
    {"wipe_scratch 5", "DSL_EXTRA", 1, 14, "Unexpected text after the statement; put one statement per line."},
    {"(", "DSL_STATEMENT", 1, 1, "Expected a statement (an opcode name, `if`, or `label:`)."},
    {"say:", "DSL_LABEL", 1, 1, "“say” is an opcode or keyword; pick another label name."},
    {"  wipe_scratch:", "DSL_LABEL", 1, 3, "“wipe_scratch” is an opcode or keyword; pick another label name."},
    {"else:", "DSL_LABEL", 1, 1, "“else” is an opcode or keyword; pick another label name."},
    {"sya @0x10", "DSL_OPCODE", 1, 1, "`sya` is not an opcode."},
    {"sett 1", "DSL_OPCODE", 1, 1, "`sett` is not an opcode. Did you mean `set`?"},
    {"cam", "DSL_OPCODE", 1, 1, "`cam` is not an opcode. Did you mean `cam_speaker`?"},
    {"s", "DSL_OPCODE", 1, 1, "`s` is not an opcode. Did you mean `say`?"},
    {"done: end", "DSL_OPCODE", 1, 1, "`done` is not an opcode."},
    {"give\n", "DSL_ARITY", 1, 5, "`give` needs 1 operand (item)."},
    {"inn chunk/78 1", "DSL_ARITY", 1, 15, "`inn` needs 4 operands (chunk x z f)."},
    {"say @0x1BCC set 0x081", "DSL_ARITY", 1, 13, "`say` takes 1 operand."},
    {"face_knight 1", "DSL_ARITY", 1, 13, "`face_knight` takes 0 operands."},
    {"inn chunk/78 z:100 x:-200 f:3", "DSL_ARG_NAME", 1, 14, "`inn` takes `x` as operand 2 (not `z`)."},
    {"say 7116", "DSL_TEXT", 1, 5, "Expected a quoted string or a pool offset like @0x1BCC."},
    {"goto 12", "DSL_CODE", 1, 6, "Expected a label name or a code offset like @0x3ADD."},
    {"walk \"x\"", "DSL_WALK", 1, 6, "Expected a walk program offset like @0x2F10, or a new path to(x h z dir)."},
    {"walk here", "DSL_WALK", 1, 6, "Expected a walk program offset like @0x2F10, or a new path to(x h z dir)."},
    {"walk to 1", "DSL_WALK", 1, 9, "Write a new walk path as to(x h z dir), for example to(-1600 -129 -856 1024)."},
    {"walk to(1 2 3)", "DSL_WALK", 1, 14, "Write a new walk path as to(x h z dir [walk words…])."},
    {"walk to(1 2 3 4 @5)", "DSL_WALK", 1, 17, "Write a new walk path as to(x h z dir [walk words…])."},
    {"walk to(1 2 3 4 0x0000) ", "DSL_WALK", 1, 25, "A walk word of 0 ends the walk; leave it out."},
    {"inn chunk 78 1 2 3", "DSL_CHUNK", 1, 11, "Write chunks as chunk/78."},
    {"inn chunk/x 1 2 3", "DSL_CHUNK", 1, 11, "Write chunks as chunk/78."},
    {"set \"x\"", "DSL_TYPE", 1, 5, "A string isn't allowed here; this operand is a number."},
    {"set @0x10", "DSL_TYPE", 1, 5, "An @offset isn't allowed here; this operand is a number."},
    {"set (", "DSL_TYPE", 1, 5, "Expected a number."},
    {"wait 256", "DSL_RANGE", 1, 6, "256 is out of range (0–255)."},
    {"set -1", "DSL_RANGE", 1, 5, "-1 is out of range (0–65535)."},
    {"inn chunk/65536 0 0 0", "DSL_RANGE", 1, 11, "65536 is out of range (0–65535)."},
    {"add_rubies 2147483648", "DSL_RANGE", 1, 12, "2147483648 is out of range (-2147483648–2147483647)."},
    {"walk to(0 0 0 0 0x10000)", "DSL_RANGE", 1, 6, "65536 doesn't fit a walk word."},
    {"walk to(0 0 0 65536)", "DSL_RANGE", 1, 6, "65536 doesn't fit a walk word."},
    {"walk to(40000 0 0 0)", "DSL_RANGE", 1, 6, "40000 doesn't fit a walk coordinate."},
    {"say @0x10000", "DSL_RANGE", 1, 5, "Text offset 0x10000 is past the u16 operand reach (0xFFFF)."},
    {"goto @0x12345", "DSL_RANGE", 1, 6, "Code offset 0x12345 is past the u16 operand reach (0xFFFF)."},
    {"walk -1", "DSL_RANGE", 1, 6, "Walk offset 0xFFFFFFFFFFFFFFFF is past the u16 operand reach (0xFFFF)."},
    {"if { }", "DSL_COND", 1, 4, "Expected a condition: flag(…), yes, rubies(…), item(…), item_alt(…) or choice(…)."},
    {"if maybe { }", "DSL_COND", 1, 4,
     "`maybe` is not a condition; use flag(…), yes, rubies(…), item(…), item_alt(…) or choice(…)."},
    {"if flag 3 { }", "DSL_COND", 1, 9, "Write `flag(…)`."},
    {"if flag(3 { }", "DSL_COND", 1, 11, "Expected “)”."},
    {"if !flag(0x010) { set 0x010 } else { }", "DSL_ELSE", 1, 31,
     "An `if !…` has no else; write `if cond { … } else { … }`."},
    {"say \"{bogus}\"", "TEXT_BAD_CODE", 1, 5, nullptr},
};

TEST(Parser, EveryFinding) {
  for (const DslCase& c : kCases) {
    const ParseResult r = parse_script_text(c.source);
    // ASSERT leaves the test at the first row with a wrong count, so later rows are not tried; it
    // also guards the index on the next line. The EXPECT checks below let the loop go on, and the
    // streamed source tells which row failed.
    ASSERT_EQ(r.diagnostics.size(), 1u) << c.source;
    const ScriptDiagnostic& d = r.diagnostics[0];
    EXPECT_EQ(d.code, c.code) << c.source;
    EXPECT_EQ(d.line, c.line) << c.source;
    EXPECT_EQ(d.col, c.col) << c.source;
    EXPECT_EQ(d.level, Severity::Error);
    if (c.message != nullptr) {
      EXPECT_EQ(d.message, c.message) << c.source;
    }
  }
}

// Throws std::bad_variant_access when the statement is a label or an `if`, which fails the calling
// test. The result is a copy, so a reference into its operands must not outlive the full
// expression that uses it.
InstrStmt instr(const Statement& s) { return std::get<InstrStmt>(s.v); }

TEST(Parser, EmptyAndSeparators) {
  // Newlines, semicolons and comments in any run yield no statement and no finding, so an empty
  // script is valid.
  for (const char* text : {"", "// only a comment\n\n;;\n  ; // x\n"}) {
    const ParseResult r = parse_script_text(text);
    EXPECT_TRUE(r.program.empty());
    EXPECT_TRUE(r.diagnostics.empty());
  }
  const ParseResult two = parse_script_text("say @0x1BCC; set 0x081");
  ASSERT_TRUE(two.diagnostics.empty());
  ASSERT_EQ(two.program.size(), 2u);
  // The `@` decides the operand's type: @0x1BCC becomes a pool offset, while the bare 0x081 stays
  // a plain integer, 129.
  EXPECT_EQ(instr(two.program[0]).operands[0], OperandValue{PoolText{0x1BCC}});
  EXPECT_EQ(instr(two.program[1]).operands[0], OperandValue{std::int64_t{0x81}});
}

TEST(Parser, NamedOperandsAndNumbers) {
  const ParseResult a = parse_script_text("inn chunk/78 x:100 z:-200 f:3");
  const ParseResult b = parse_script_text("inn chunk/78 100 -200 3");
  ASSERT_TRUE(a.diagnostics.empty());
  ASSERT_TRUE(b.diagnostics.empty());
  // Operand names are checked against their position and then dropped, so both spellings give
  // equal trees. They don't reorder anything: the table has `z:` before `x:` refused with
  // DSL_ARG_NAME.
  EXPECT_EQ(a.program, b.program);
  EXPECT_EQ(instr(a.program[0]).operands,
            (std::vector<OperandValue>{std::int64_t{78}, std::int64_t{100}, std::int64_t{-200}, std::int64_t{3}}));
  // Underscores are skipped (1_0 is 10), the hex prefix may be upper case (0X1f is 31) and a minus
  // applies to hex too (-0x10 is -16). The negative values go to `add_rubies`, whose range is
  // signed; `set` refuses -1.
  const ParseResult n = parse_script_text("wait 1_0\nset 0X1f\nadd_rubies -0x10\nadd_rubies -5");
  ASSERT_TRUE(n.diagnostics.empty());
  EXPECT_EQ(instr(n.program[0]).operands[0], OperandValue{std::int64_t{10}});
  EXPECT_EQ(instr(n.program[1]).operands[0], OperandValue{std::int64_t{31}});
  EXPECT_EQ(instr(n.program[2]).operands[0], OperandValue{std::int64_t{-16}});
  EXPECT_EQ(instr(n.program[3]).operands[0], OperandValue{std::int64_t{-5}});
  const ParseResult big = parse_script_text("helper 1_000");
  EXPECT_EQ(instr(big.program[0]).operands[0], OperandValue{std::int64_t{1000}});
}

TEST(Parser, LabelsWipeScratchAndWalks) {
  const ParseResult r = parse_script_text(
      "done:\nwipe_scratch\nwalk to(-1600 -129 -856 1024)\nwalk 0x2F10\nwalk @0x2F10\nwalk to(1 2 3 4 0x2010 5)\n"
      "say \"a\"");
  // The message after << is evaluated only when the check fails, and then the list has an entry;
  // on success the index is never reached.
  ASSERT_TRUE(r.diagnostics.empty()) << r.diagnostics[0].message;
  EXPECT_EQ(r.program[0], (Statement{LabelStmt{"done", 1}}));
  // `wipe_scratch` has no opcode of its own in the tree: it is stored as `set` with operand 253,
  // keeping the line it was written on.
  EXPECT_EQ(r.program[1], (Statement{InstrStmt{op::set, {std::int64_t{253}}, 2}}));
  EXPECT_EQ(instr(r.program[2]).operands[0], (OperandValue{NewPath{-1600, -129, -856, 1024, {}}}));
  // For `walk`, a bare number and an @offset mean the same thing. `goto` is stricter and refuses a
  // bare 12.
  EXPECT_EQ(instr(r.program[3]).operands[0], OperandValue{WalkOffset{0x2F10}});
  EXPECT_EQ(instr(r.program[4]).operands[0], OperandValue{WalkOffset{0x2F10}});
  // The first four numbers are x, h, z and dir; any further ones are collected in order as walk
  // words. With just four, as in the first walk, that list is empty.
  EXPECT_EQ(instr(r.program[5]).operands[0], (OperandValue{NewPath{1, 2, 3, 4, {0x2010, 5}}}));
  // A non-ASCII letter inside a string is text; the markup encoder refuses it.
  const ParseResult s = parse_script_text("say \"café\"");
  ASSERT_EQ(s.diagnostics.size(), 1u);
  EXPECT_EQ(s.diagnostics[0].code, "TEXT_BAD_CHAR");
  const ParseResult q = parse_script_text("say \"a \\\"b\\\" \\\\\"");
  ASSERT_TRUE(q.diagnostics.empty());
  // After C++ unescaping the script reads say "a \"b\" \\", so the parser's own escapes leave
  // seven bytes, with neither the outer quotes nor a terminator.
  const Bytes want{'a', ' ', '"', 'b', '"', ' ', '\\'};
  EXPECT_EQ(instr(q.program[0]).operands[0], OperandValue{NewText{want}});
}

TEST(Parser, IfBlocks) {
  const ParseResult r =
      parse_script_text("start:\nif flag(0x081) { say @0x0D4C } else {\n  set 0x081   // remember\n  goto start\n}\n");
  ASSERT_TRUE(r.diagnostics.empty());
  ASSERT_EQ(r.program.size(), 2u);
  EXPECT_EQ(r.program[0], (Statement{LabelStmt{"start", 1}}));
  const IfStmt& blk = std::get<IfStmt>(r.program[1].v);
  EXPECT_EQ(blk.opcode, op::if_flag);
  // An `if` carries the line of its keyword, while statements inside its lanes keep their own
  // lines, as the 3 below shows.
  EXPECT_EQ(blk.line, 2u);
  EXPECT_EQ(blk.cond, OperandValue{std::int64_t{0x81}});
  ASSERT_EQ(blk.then_lane.size(), 1u);
  EXPECT_EQ(instr(blk.then_lane[0]).operands[0], OperandValue{PoolText{0x0D4C}});
  ASSERT_EQ(blk.else_lane.size(), 2u);
  EXPECT_EQ(instr(blk.else_lane[0]).line, 3u);
  // The tree holds the label's name, not an offset.
  EXPECT_EQ(instr(blk.else_lane[1]).operands[0], OperandValue{LabelTarget{"start"}});

  const ParseResult neg = parse_script_text("if !flag(0x010) { set 0x010 }");
  ASSERT_TRUE(neg.diagnostics.empty());
  const IfStmt& n = std::get<IfStmt>(neg.program[0].v);
  // Negation is not stored as a flag. The body of `if !…` goes into the else lane and the then
  // lane stays empty, which leaves no lane for a written `else`; the table expects DSL_ELSE for
  // one.
  EXPECT_TRUE(n.then_lane.empty());
  EXPECT_EQ(n.else_lane.size(), 1u);

  const ParseResult chain = parse_script_text("if yes {\n} else if item(3) {\n  end\n}");
  ASSERT_TRUE(chain.diagnostics.empty());
  const IfStmt& c = std::get<IfStmt>(chain.program[0].v);
  // `else if` is no special node: the else lane holds one nested `if`.
  ASSERT_EQ(c.else_lane.size(), 1u);
  EXPECT_EQ(std::get<IfStmt>(c.else_lane[0].v).opcode, op::if_item);

  // The search for `else` passes over newlines and semicolons after the closing brace, so it still
  // joins the `if` above.
  const ParseResult later = parse_script_text("if yes { end }\n\n; else { end }\nsay @0x10");
  ASSERT_TRUE(later.diagnostics.empty());
  ASSERT_EQ(later.program.size(), 2u);
  EXPECT_EQ(std::get<IfStmt>(later.program[0].v).else_lane.size(), 1u);

  // When that search finds no `else`, the statement it stopped at must still be parsed, hence two
  // statements here.
  const ParseResult no_else = parse_script_text("if rubies(-5) { end }\nsay @0x10");
  ASSERT_TRUE(no_else.diagnostics.empty());
  EXPECT_EQ(no_else.program.size(), 2u);
  EXPECT_EQ(std::get<IfStmt>(no_else.program[0].v).cond, OperandValue{std::int64_t{-5}});
}

TEST(Parser, RecoveryAndCap) {
  std::string lots;
  for (int i = 0; i < 25; ++i) lots += "nope" + std::to_string(i) + "\n";
  const ParseResult cap = parse_script_text(lots);
  // All 25 lines are unknown opcodes, yet the list stops at 20.
  EXPECT_EQ(cap.diagnostics.size(), 20u);

  // A lexer fault ends the parse with that finding alone.
  const ParseResult lex = parse_script_text("bogus 1\nsay \"a\\n\"\nnope");
  ASSERT_EQ(lex.diagnostics.size(), 1u);
  EXPECT_EQ(lex.diagnostics[0].code, "DSL_STRING");

  // Independent faults all come back, in order; good statements are kept.
  const ParseResult many = parse_script_text("wait 300\nend\nsya\nif flag(1) {\n  give\n  say @0x10\n}\n}");
  ASSERT_EQ(many.diagnostics.size(), 4u);
  EXPECT_EQ(many.diagnostics[0].code, "DSL_RANGE");
  EXPECT_EQ(many.diagnostics[1].code, "DSL_OPCODE");
  EXPECT_EQ(many.diagnostics[2].code, "DSL_ARITY");
  EXPECT_EQ(many.diagnostics[2].line, 5u);
  EXPECT_EQ(many.diagnostics[3].message, "This “}” closes nothing.");
  // `end` and the `if` remain. The faulty `give` costs only itself, so the block around it
  // survives with `say` in its then lane.
  ASSERT_EQ(many.program.size(), 2u);
  EXPECT_EQ(std::get<IfStmt>(many.program[1].v).then_lane.size(), 1u);

  // A failed line that opens a block skips the block.
  const ParseResult skip = parse_script_text("bogus {\n  sya\n}\nend");
  // The second finding is the inner `sya`, so the block's lines are still read for faults. Its
  // closing brace is consumed as well; otherwise a third finding would say that it closes nothing.
  ASSERT_EQ(skip.diagnostics.size(), 2u);
  EXPECT_EQ(skip.diagnostics[1].code, "DSL_OPCODE");
  EXPECT_EQ(skip.program.size(), 1u);

  // After "say @0x10 oops {" the block's lines are top-level statements.
  const ParseResult extra = parse_script_text("say @0x10 oops {\n  end\n}");
  ASSERT_EQ(extra.diagnostics.size(), 2u);
  // `oops` counts as a second operand of `say`, which takes one, so the code is DSL_ARITY.
  // DSL_EXTRA appears in the table for `wipe_scratch 5`.
  EXPECT_EQ(extra.diagnostics[0].code, "DSL_ARITY");
  EXPECT_EQ(extra.diagnostics[1].message, "This “}” closes nothing.");
  EXPECT_EQ(extra.diagnostics[1].line, 3u);
  ASSERT_EQ(extra.program.size(), 1u);
  EXPECT_EQ(instr(extra.program[0]).opcode, op::end);
}

}  // namespace
}  // namespace tw::core::script
