// The language's whole road on synthetic programs: bytes -> decode -> tree ->
// print -> parse -> assemble at the entry gives the same bytes; so does the
// road through the Node JSON form.

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/checker.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace tw::core::script {
namespace {

// Takes the bytes from the first instruction's start to the last one's end, leaving out padding,
// pool texts and other programs in `d`. The list must not be empty, as front() and back() are used
// unchecked.
Bytes slice(const Bytes& d, const std::vector<Instruction>& instrs) {
  return Bytes(d.begin() + instrs.front().at, d.begin() + instrs.back().end());
}

// Returns void because the ASSERT macros need it. A failed assertion leaves this helper alone and
// the calling test goes on, so `what` has to name the program in each message.
void expect_round_trip(const Bytes& d, std::uint32_t entry, const std::string& what) {
  auto instrs = decode_program(d, entry);
  ASSERT_TRUE(instrs.has_value()) << what << ": " << decode_error_text(instrs.error());
  const Bytes original = slice(d, *instrs);
  // Both legs below start from this one tree, so a fault in one leg does not disturb the input of
  // the other.
  const Statements tree = build_statement_tree(*instrs);

  // Through the text.
  const TextLookup lookup = [&](std::uint16_t at) { return pool_line_preview({}, d, at); };
  // Real previews are looked up, so the parser must also skip the comments that pool texts
  // produce.
  const std::string text = print_program_source(tree, "round trip", lookup);
  const ParseResult parsed = parse_script_text(text);
  ASSERT_TRUE(parsed.diagnostics.empty())
      << what << ": " << parsed.diagnostics[0].message << " at line " << parsed.diagnostics[0].line << "\n"
      << text;
  // Pool texts were printed as offsets, and this resolver keeps those numbers instead of placing
  // the texts anew, which is what makes a byte comparison possible.
  auto bytes = assemble_program(parsed.program, entry, pool_offsets_as_is());
  ASSERT_TRUE(bytes.has_value()) << what << ": " << bytes.error()[0].code << " " << bytes.error()[0].message << "\n"
                                 << text;
  // This leg compares bytes, not trees, since the printer leaves the final `end` out of the text.
  EXPECT_EQ(*bytes, original) << what << "\n" << text;

  // Through the JSON tree.
  std::vector<Node> nodes = json_tree_from_program(tree, *instrs);
  // The previews are filled in before writing, so the comparison after reading covers them too.
  fill_walk_previews(nodes, d);
  auto read = json::from_text<std::vector<Node>>(json::to_text(nodes));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, nodes);
  auto back = program_from_json_tree(*read);
  ASSERT_TRUE(back.has_value());
  // JSON keeps the whole program, so here the tree itself must match before it is assembled again.
  EXPECT_EQ(*back, tree) << what;
  auto again = assemble_program(*back, entry, pool_offsets_as_is());
  ASSERT_TRUE(again.has_value()) << what;
  EXPECT_EQ(*again, original) << what;
}

// All programs of the pack lie in one shared section, so decoding has to stop at the end of each
// program and not run into its neighbour. The index in the message tells which entry failed.
TEST(RoundTrip, SyntheticPack) {
  const testing::ScriptPack pack = testing::build_script_pack(7, 24, 40);
  ASSERT_GE(pack.entries.size(), 24u);
  for (std::size_t i = 0; i < pack.entries.size(); ++i) {
    expect_round_trip(pack.d_section, pack.entries[i], "program " + std::to_string(i));
  }
}

// Sums up which shapes occur across many trees. Depth 0 is the top level, and both lanes of an if
// count as one deeper, so the if in an `else if` is counted as nested.
struct Coverage {
  std::size_t ifs = 0, nested_ifs = 0, labels = 0, fixed_gotos = 0, raw_markers = 0, raw_cards = 0, inner_ends = 0;
  void walk(const Statements& list, std::size_t depth) {
    for (const Statement& s : list) {
      if (const auto* i = std::get_if<InstrStmt>(&s.v)) {
        // Block markers and if cards seen here are those left as plain instructions, because a
        // folded if arrives as an IfStmt instead.
        if (i->opcode == op::block_begin || i->opcode == op::block_else || i->opcode == op::block_end) ++raw_markers;
        if (is_if_card(i->opcode)) ++raw_cards;
        if (i->opcode == op::end && depth > 0) ++inner_ends;
        for (const OperandValue& v : i->operands) fixed_gotos += std::holds_alternative<CodeTarget>(v) ? 1 : 0;
      } else if (const auto* b = std::get_if<IfStmt>(&s.v)) {
        ++ifs;
        nested_ifs += depth > 0 ? 1 : 0;
        walk(b->then_lane, depth + 1);
        walk(b->else_lane, depth + 1);
      } else {
        ++labels;
      }
    }
  }
};

TEST(RoundTrip, SeededRandomPrograms) {
  // Added up over all seeds. The minimums at the end make the test fail if the generator stops
  // producing some shape, which would otherwise leave the round trip passing without having tried
  // it.
  Coverage cover;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    testing::ScriptProgramOptions opt;
    // The sizes run from 10 to 69 statements and the depth limit from 1 to 6, both fixed by the
    // seed, so a failing seed can be run again alone.
    opt.statements = 10 + seed % 60;
    opt.max_depth = 1 + seed % 6;
    const Statements tree = testing::random_script_program(seed, opt);
    // Spreads the entries below 0x8000: seed 1 gives 977, and seed 34 gives 33218 - 32768 = 450.
    const std::uint32_t entry = static_cast<std::uint32_t>((seed * 977) % 0x8000);
    auto bytes = assemble_program(tree, entry, pool_offsets_as_is());
    ASSERT_TRUE(bytes.has_value()) << "seed " << seed << ": " << bytes.error()[0].message;
    // Zero padding puts the program at the same offset it was assembled for.
    Bytes d(entry, 0);
    d.insert(d.end(), bytes->begin(), bytes->end());
    expect_round_trip(d, entry, "seed " + std::to_string(seed));
    // Counts the tree rebuilt from the bytes, not the generated one, since the rebuilt tree is
    // what went through the round trip.
    cover.walk(build_statement_tree(*decode_program(d, entry)), 0);
  }
  // The corpus holds every shape the road must keep.
  EXPECT_GT(cover.ifs, 100u);
  EXPECT_GT(cover.nested_ifs, 30u);
  EXPECT_GT(cover.labels, 100u);
  EXPECT_GT(cover.fixed_gotos, 20u);
  EXPECT_GT(cover.raw_markers, 100u);
  EXPECT_GT(cover.raw_cards, 30u);
  EXPECT_GT(cover.inner_ends, 10u);
}

// Marks the opcodes found after decoding, so an opcode missing from the generator's program or
// lost on the way is reported by number.
TEST(RoundTrip, EveryOpcodeAtItsExtremes) {
  const Statements tree = testing::every_opcode_program();
  auto bytes = assemble_program(tree, 0x100, pool_offsets_as_is());
  ASSERT_TRUE(bytes.has_value()) << bytes.error()[0].message;
  Bytes d(0x100, 0);
  d.insert(d.end(), bytes->begin(), bytes->end());
  auto instrs = decode_program(d, 0x100);
  ASSERT_TRUE(instrs.has_value());
  std::vector<bool> seen(kOpcodeCount, false);
  for (const Instruction& i : *instrs) seen[i.op] = true;
  for (std::size_t op = 0; op < kOpcodeCount; ++op) EXPECT_TRUE(seen[op]) << op;
  expect_round_trip(d, 0x100, "every opcode");
}

TEST(RoundTrip, ChecksAndEngineOpsOnThePack) {
  // The checker runs on every decoded program of the pack without tripping
  // over its own tables (findings are expected: random operands).
  const testing::ScriptPack pack = testing::build_script_pack(11, 8, 30);
  CheckContext ctx;
  ctx.d_span = static_cast<std::uint32_t>(pack.d_section.size());
  // The sets hold 16-bit offsets, the same width as the offsets in text operands.
  for (std::uint32_t at : pack.text_starts) ctx.text_starts.insert(static_cast<std::uint16_t>(at));
  for (std::uint32_t entry : pack.entries) {
    auto instrs = decode_program(pack.d_section, entry);
    ASSERT_TRUE(instrs.has_value());
    // Starts are gathered from all programs before the first check, because the programs share one
    // section and the context must be complete by then.
    for (const Instruction& i : *instrs) ctx.code_starts.insert(static_cast<std::uint16_t>(i.at));
  }
  for (std::size_t i = 0; i < pack.entries.size(); ++i) {
    const Statements tree = build_statement_tree(*decode_program(pack.d_section, pack.entries[i]));
    for (const ScriptDiagnostic& d : check_program(tree, ctx)) {
      // The first program names the extreme offsets 0 and 0xFFFF.
      if (i != 0) {
        EXPECT_NE(d.code, "TEXT_REF") << d.message;
      }
      // Random operands may cause other findings, but the opcodes came out of the decoder, so the
      // checker must know them.
      EXPECT_NE(d.code, "SCRIPT_BAD_OPCODE");
    }
    EXPECT_FALSE(script_ops(tree).empty());
  }
}

}  // namespace
}  // namespace tw::core::script
