/*
 * Pins down the assembler's exact bytes, finding codes, messages and lines. Source text goes
 * through the parser where it can express the case, while trees built by hand bring in wrong
 * operand kinds, wrong counts and unknown opcodes. Most programs use the resolver that passes pool
 * offsets through, and one test supplies its own.
 */
#include "tw-core/script/assembler.hpp"

#include <gtest/gtest.h>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"

namespace tw::core::script {
namespace {

// A parse diagnostic fails the test but does not stop it, so the tree is still returned and
// assembled.
Statements parse(const std::string& text) {
  ParseResult r = parse_script_text(text);
  EXPECT_TRUE(r.diagnostics.empty()) << text << ": " << (r.diagnostics.empty() ? "" : r.diagnostics[0].message);
  return std::move(r.program);
}

std::expected<Bytes, Diagnostics> assemble(const std::string& text, std::uint32_t base = 0) {
  return assemble_program(parse(text), base, pool_offsets_as_is());
}

// Takes ints so that the tables can list plain hex literals; each is cut to its low eight bits.
Bytes bytes_of(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

TEST(Assembler, Encodes) {
  struct Case {
    const char* source;
    std::uint32_t base;
    Bytes bytes;
  };
  // In the flag case, 0B 04 00 is the condition with its flag low byte first, 0D opens the block,
  // 01 4C 0D is the say, 0E the else, 04 81 00 the set, 0F closes and 00 is the added END. Its
  // base changes nothing, as no label is used. In the goto case the label lies at 3, after the
  // three-byte goto, and base 0x10 makes it 0x13.
  const Case cases[] = {
      {"", 0, bytes_of({0x00})},
      {"if flag(0x004) { say @0x0D4C } else { set 0x081 }", 0x1234,
       bytes_of({0x0B, 0x04, 0x00, 0x0D, 0x01, 0x4C, 0x0D, 0x0E, 0x04, 0x81, 0x00, 0x0F, 0x00})},
      {"end", 0, bytes_of({0x00})},
      {"face_knight\nend", 0, bytes_of({0x11, 0x00})},
      {"if yes { }", 0, bytes_of({0x0A, 0x0D, 0x0E, 0x0F, 0x00})},
      {"goto done\ndone:", 0x10, bytes_of({0x2F, 0x13, 0x00, 0x00})},
      {"add_rubies -5", 0, bytes_of({0x33, 0xFB, 0xFF, 0xFF, 0xFF, 0x00})},
      {"walk @0x2F10", 0, bytes_of({0x1C, 0x10, 0x2F, 0x00})},
      {"goto @0x3ADD", 0x100, bytes_of({0x2F, 0xDD, 0x3A, 0x00})},
      {"if yes { end\n face_knight }", 0, bytes_of({0x0A, 0x0D, 0x00, 0x11, 0x0E, 0x0F, 0x00})},
      {"warp facing:-2 chunk/78 x:-32 z:-880 flags:0x0201", 0,
       bytes_of({0x19, 0xFE, 0xFF, 0x4E, 0x00, 0xE0, 0xFF, 0x90, 0xFC, 0x01, 0x02, 0x00})},
      {"helper 0xFFFFFFFF\next sub:0 a:65535 b:-32768", 0,
       bytes_of({0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x4A, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x00})},
  };
  for (const Case& c : cases) {
    auto r = assemble(c.source, c.base);
    ASSERT_TRUE(r.has_value()) << c.source << ": " << r.error()[0].message;
    EXPECT_EQ(*r, c.bytes) << c.source;
  }
  // The label pass is ignorant of the reach; 0x20 + 0xFFD0 is the last offset that fits.
  Statements far{Statement{InstrStmt{0x2F, {LabelTarget{"x"}}, 1}}};
  for (int i = 0; i < 29; ++i) far.push_back(Statement{InstrStmt{0x1A, {}, 2}});
  far.push_back(Statement{LabelStmt{"x", 3}});
  auto near = assemble_program(far, 0xFFD0, pool_offsets_as_is());
  ASSERT_TRUE(near.has_value());
  // Index 0 is the goto opcode; the target 0xFFF0 follows, low byte first.
  EXPECT_EQ((*near)[1], 0xF0);
  EXPECT_EQ((*near)[2], 0xFF);
  // The same tree 0x20 higher: 0xFFF0 + 0x20 no longer fits in 16 bits.
  auto past = assemble_program(far, 0xFFF0, pool_offsets_as_is());
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error()[0].code, "ASM_REACH");
  EXPECT_EQ(past.error()[0].message, "Label `x` would be at D+0x10010, past the u16 operand reach.");
}

TEST(Assembler, Findings) {
  struct Case {
    Statements program;
    const char* code;
    std::uint32_t line;
    const char* message;
  };
  // Builds the statement directly, so operands of the wrong kind or number reach the assembler
  // without passing the parser.
  auto ins = [](std::uint8_t opcode, std::vector<OperandValue> operands, std::uint32_t line) {
    return Statement{InstrStmt{opcode, std::move(operands), line}};
  };
  // The duplicate label case also has an end outside every block, yet it yields one finding,
  // because the label finding returns before the read-back runs. In the last case the label after
  // end makes the assembler add a second END, and decoding stops at the first.
  const Case cases[] = {
      {parse("a:\nend\nif yes { a: }"), "ASM_LABEL_TWICE", 3, "Label `a` is defined twice."},
      {{ins(0x06, {std::int64_t{1}}, 4)}, "ASM_ARITY", 4, "`inn` needs 4 operands."},
      {{ins(op::say, {std::int64_t{1}}, 2)}, "ASM_TYPE", 2, "`say` got the wrong kind of operand."},
      {{ins(op::goto_, {PoolText{1}}, 2)}, "ASM_TYPE", 2, "`goto` got the wrong kind of operand."},
      {{ins(op::walk, {CodeTarget{1}}, 2)}, "ASM_TYPE", 2, "`walk` got the wrong kind of operand."},
      {{ins(op::set, {WalkOffset{1}}, 2)}, "ASM_TYPE", 2, "`set` got the wrong kind of operand."},
      {{ins(0x27, {std::int64_t{256}}, 1)}, "ASM_RANGE", 1, "256 is out of range (0–255)."},
      {{ins(0x42, {std::int64_t{-1}}, 1)}, "ASM_RANGE", 1, "-1 is out of range (0–4294967295)."},
      {parse("say \"new\""), "ASM_TEXT", 1, "A new string was not laid out."},
      {parse("goto nowhere"), "ASM_LABEL_UNKNOWN", 1, "No label `nowhere` in this program."},
      {parse("walk to(1 2 3 4)"), "ASM_PATH", 1,
       "A new walk path has no place yet (the layout writes it, `ast::with_paths`)."},
      {parse("block_begin"), "ASM_NO_END", 0,
       "The program never reaches END outside a block: a `block_begin` is never closed."},
      {parse("face_knight\nend\nface_knight"), "ASM_ENDS_EARLY", 2,
       "The program stops here: an `end` outside every block ends it, so what follows can't be read back. Move it "
       "into a block or remove it."},
      {parse("end\nlate:"), "ASM_ENDS_EARLY", 1, nullptr},
  };
  for (const Case& c : cases) {
    auto r = assemble_program(c.program, 0, pool_offsets_as_is());
    ASSERT_FALSE(r.has_value()) << c.code;
    // Exactly one finding shows that the zeros written for a faulty operand cause no follow-up
    // findings. It also guards the index below.
    ASSERT_EQ(r.error().size(), 1u) << c.code;
    const ScriptDiagnostic& d = r.error()[0];
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.line, c.line) << c.code;
    EXPECT_EQ(d.col, 0u);
    EXPECT_EQ(d.level, Severity::Error);
    // A null message leaves the wording unchecked.
    if (c.message != nullptr) {
      EXPECT_EQ(d.message, c.message);
    }
  }
}

TEST(Assembler, AllFaultsInOneCallLabelsFirst) {
  // The short `inn` still takes its eight bytes, so `b` stays at 14.
  const Statements program{
      Statement{InstrStmt{0x06, {std::int64_t{1}}, 1}},
      Statement{InstrStmt{0x27, {std::int64_t{900}}, 2}},
      Statement{LabelStmt{"b", 3}},
      Statement{InstrStmt{op::goto_, {LabelTarget{"b"}}, 4}},
      Statement{LabelStmt{"b", 5}},
  };
  auto r = assemble_program(program, 0, pool_offsets_as_is());
  ASSERT_FALSE(r.has_value());
  ASSERT_EQ(r.error().size(), 3u);
  // First although the second label stands on the last line, since the label pass is complete
  // before encoding starts. The goto adds nothing, as a label defined twice still resolves.
  EXPECT_EQ(r.error()[0].code, "ASM_LABEL_TWICE");
  EXPECT_EQ(r.error()[1].code, "ASM_ARITY");
  EXPECT_EQ(r.error()[2].code, "ASM_RANGE");

  // The short `inn` keeps its eight bytes: the label after it lies at 8, as
  // the reach finding at base 0xFFF8 shows.
  const Statements short_inn{Statement{InstrStmt{0x06, {std::int64_t{1}}, 1}}, Statement{LabelStmt{"c", 2}},
                             Statement{InstrStmt{op::goto_, {LabelTarget{"c"}}, 3}}};
  // 0xFFF8 + 8 is 0x10000, one past the largest operand; a shorter inn would have kept the label
  // in reach and produced no second finding.
  auto reach = assemble_program(short_inn, 0xFFF8, pool_offsets_as_is());
  ASSERT_FALSE(reach.has_value());
  ASSERT_EQ(reach.error().size(), 2u);
  EXPECT_EQ(reach.error()[0].code, "ASM_ARITY");
  EXPECT_EQ(reach.error()[1].message, "Label `c` would be at D+0x10000, past the u16 operand reach.");

  const Statements fine{
      Statement{InstrStmt{0x06, {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}}, 1}},
      Statement{LabelStmt{"b", 2}}, Statement{InstrStmt{op::goto_, {LabelTarget{"b"}}, 3}}};
  auto ok = assemble_program(fine, 0, pool_offsets_as_is());
  ASSERT_TRUE(ok.has_value());
  // The goto opcode sits at 8, so index 9 is the low byte of its target.
  EXPECT_EQ((*ok)[9], 8);  // the label after an 8-byte `inn`
}

TEST(Assembler, TextResolverAndGuards) {
  // The reverse of the default resolver: new strings get a fixed offset and pool offsets are
  // refused, which shows that both kinds of text operand go through the callback.
  const TextResolver resolver = [](const OperandValue& v) -> std::expected<std::uint16_t, std::string> {
    if (std::holds_alternative<NewText>(v)) return std::uint16_t{0x4321};
    return std::unexpected(std::string("No string of this pack starts at @0x0001."));
  };
  auto r = assemble_program(parse("say \"new\""), 0, resolver);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, bytes_of({0x01, 0x21, 0x43, 0x00}));
  auto refused = assemble_program(parse("say @0x0001"), 0, resolver);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error()[0].message, "No string of this pack starts at @0x0001.");

  auto bad = assemble_program({Statement{InstrStmt{0xC8, {}, 0}}}, 0, pool_offsets_as_is());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error()[0].code, "SCRIPT_BAD_OPCODE");
  // Here the opcode does exist, but say is not a condition, and an IfStmt that holds it is refused
  // with the same code.
  Statements not_card;
  not_card.emplace_back().v.emplace<IfStmt>(IfStmt{op::say, PoolText{1}, {}, {}, 0});
  auto card = assemble_program(not_card, 0, pool_offsets_as_is());
  ASSERT_FALSE(card.has_value());
  EXPECT_EQ(card.error()[0].code, "SCRIPT_BAD_OPCODE");
}

}  // namespace
}  // namespace tw::core::script
