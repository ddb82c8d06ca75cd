/*
 * Tests the script tree from small byte programs, hand-built nodes and parsed source. Byte
 * programs are decoded, folded and compared by statement or by exact JSON text, so field order and
 * null handling are checked as well. Other cases go from JSON to the tree, fill in walk data from
 * a made-up D section, or hand the flattened instructions to the engine checks.
 */
#include "tw-core/script/tree.hpp"

#include <gtest/gtest.h>

#include "tw-core/engine/engine_checks.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/instruction_set.hpp"

namespace tw::core::script {
namespace {

Bytes tree_bytes(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

// The program's bytes placed at `at` of a D section.
Bytes at_offset(std::uint32_t at, const Bytes& program) {
  // The zeros in front make offsets count from the start of the section, so a program placed at
  // 0x2024 reports 8228 for its first instruction.
  Bytes d(at, 0);
  d.insert(d.end(), program.begin(), program.end());
  return d;
}

TEST(Tree, FoldsTheIfExampleAndItsJson) {
  // Reads as the card with flag 4, block_begin, opcode 1 with pool offset 0x0D4C (3404),
  // block_else, block_end, end. The 0x0D inside that operand is data and must not be taken for a
  // block_begin.
  const Bytes d = at_offset(0x2024, tree_bytes({0x0B, 0x04, 0x00, 0x0D, 0x01, 0x4C, 0x0D, 0x0E, 0x0F, 0x00}));
  auto instrs = decode_program(d, 0x2024);
  ASSERT_TRUE(instrs.has_value());
  const Statements tree = build_statement_tree(*instrs);
  // The card, its markers and the then statement fold into one block, with the end instruction
  // beside it.
  ASSERT_EQ(tree.size(), 2u);
  const IfStmt& blk = std::get<IfStmt>(tree[0].v);
  EXPECT_EQ(blk.opcode, op::if_flag);
  EXPECT_EQ(blk.then_lane.size(), 1u);
  EXPECT_TRUE(blk.else_lane.empty());
  EXPECT_EQ(std::get<InstrStmt>(tree[1].v).opcode, op::end);
  const std::vector<Node> nodes = json_tree_from_program(tree, *instrs);
  // The markers at 8231 and 8236 do not appear, yet they use up offsets: the then statement is at
  // 8232, the else at 8235 and the end instruction at 8237.
  EXPECT_EQ(
      json::to_text(nodes[0]),
      R"({"kind":"if","op":11,"arg":{"kind":"num","value":4},"then":[{"kind":"op","op":1,"args":[{"kind":"pool","offset":3404}],"at":8232}],"els":[],"at":8228,"elseAt":8235})");
  EXPECT_EQ(json::to_text(nodes[1]), R"({"kind":"op","op":0,"args":[],"at":8237})");
}

TEST(Tree, IrregularBlocksStayPlain) {
  // A card, block_begin, then block_end without an else at level 0.
  auto instrs = decode_program(tree_bytes({0x0B, 0x01, 0x00, 0x0D, 0x0D, 0x0E, 0x0F, 0x0F, 0x00}), 0);
  ASSERT_TRUE(instrs.has_value());
  const Statements tree = build_statement_tree(*instrs);
  // The second block_begin raises the level to 1, so the else belongs to it and the last block_end
  // closes the card without one. The seven instructions therefore stay seven statements.
  ASSERT_EQ(tree.size(), 7u);
  EXPECT_EQ(std::get<InstrStmt>(tree[0].v).opcode, op::if_flag);
  EXPECT_EQ(std::get<InstrStmt>(tree[1].v).opcode, op::block_begin);
  EXPECT_EQ(std::get<InstrStmt>(tree[2].v).opcode, op::block_begin);
  EXPECT_EQ(std::get<InstrStmt>(tree[3].v).opcode, op::block_else);
}

TEST(Tree, LabelsByTargetOffset) {
  // 0: goto 9 ; 3: goto 6 ; 6: goto 9 ; 9: goto 0x0100 (outside) ; 12: end
  auto instrs = decode_program(tree_bytes({0x2F, 9, 0, 0x2F, 6, 0, 0x2F, 9, 0, 0x2F, 0x00, 0x01, 0x00}), 0);
  ASSERT_TRUE(instrs.has_value());
  const Statements tree = build_statement_tree(*instrs);
  // Five instructions and two labels. The label marks stand before offsets 6 and 9, at indexes 2
  // and 4.
  ASSERT_EQ(tree.size(), 7u);
  // Offset 9 is the first one jumped to but the higher of the two, so it is L2: numbers follow the
  // offset and not the order of the jumps.
  EXPECT_EQ(std::get<InstrStmt>(tree[0].v).operands[0], OperandValue{LabelTarget{"L2"}});
  EXPECT_EQ(std::get<InstrStmt>(tree[1].v).operands[0], OperandValue{LabelTarget{"L1"}});
  EXPECT_EQ(tree[2], (Statement{LabelStmt{"L1", 0}}));
  EXPECT_EQ(tree[4], (Statement{LabelStmt{"L2", 0}}));
  EXPECT_EQ(std::get<InstrStmt>(tree[5].v).operands[0], OperandValue{CodeTarget{0x0100}});
}

TEST(Tree, FlatteningAndEngineOps) {
  Statements program;
  IfStmt blk;
  blk.opcode = op::if_yes;
  blk.line = 3;
  blk.then_lane.push_back(Statement{LabelStmt{"a", 4}});
  blk.else_lane.push_back(Statement{InstrStmt{op::set, {std::int64_t{5}}, 5}});
  program.emplace_back().v.emplace<IfStmt>(blk);
  const auto flat = collect_script_ops(program);
  ASSERT_EQ(flat.size(), 6u);
  // The 0 at index 2 only fills the label's place and is not compared.
  const std::uint8_t want[] = {op::if_yes, op::block_begin, 0, op::block_else, op::set, op::block_end};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(flat[i].is_label, i == 2);
    if (!flat[i].is_label) {
      EXPECT_EQ(flat[i].opcode, want[i]);
    }
  }
  EXPECT_EQ(flat[0].line, 3u);
  EXPECT_EQ(flat[5].line, 3u);
  EXPECT_TRUE(flat[0].operands.empty());
  const auto ops = script_ops(program);
  // The label is gone from this list, so the set instruction moves from index 4 to index 3.
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[3], (ScriptOp{op::set, 5, {ScriptOperand{5}}}));
}

TEST(NodeJson, ReadsAndWrites) {
  auto n = json::from_text<Node>(R"({"op":11,"kind":"if","then":[],"els":[]})");
  ASSERT_TRUE(n.has_value()) << n.error().message;
  // Keys may come in any order and optional fields may be missing; writing restores the fixed
  // order and gives the missing ones as null.
  EXPECT_EQ(json::to_text(*n), R"({"kind":"if","op":11,"arg":null,"then":[],"els":[],"at":null,"elseAt":null})");

  auto path = json::from_text<Arg>(R"({"kind":"path","x":-1600,"h":-129,"z":-856,"dir":1024})");
  ASSERT_TRUE(path.has_value());
  // Left-out words read as an empty list, but writing always shows them as [].
  EXPECT_EQ(std::get<arg::Path>(path->value).words.size(), 0u);
  const Node walk_to{node::Op{op::walk, {*path}, std::nullopt}};
  EXPECT_EQ(
      json::to_text(walk_to),
      R"({"kind":"op","op":28,"args":[{"kind":"path","x":-1600,"h":-129,"z":-856,"dir":1024,"words":[]}],"at":null})");

  auto walk = json::from_text<Arg>(R"({"kind":"walk","at":12048,"preview":{"x":1,"h":2,"z":3,"dir":4,"words":[]}})");
  ASSERT_TRUE(walk.has_value());
  // Neither the node's offset 5 nor the preview reaches the tree; the operand is the bare walk
  // offset.
  auto tree = program_from_json_tree({Node{node::Op{op::walk, {*walk}, 5}}});
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(std::get<InstrStmt>((*tree)[0].v).operands[0], OperandValue{WalkOffset{12048}});
  // An empty preview is left out of the text, unlike a node's `at`, which is written as null.
  EXPECT_EQ(json::to_text(Arg{arg::Walk{12048, std::nullopt}}), R"({"kind":"walk","at":12048})");

  auto missing = json::from_text<Node>(R"({"kind":"op","op":1})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message.rfind("missing field `args`", 0), 0u) << missing.error().message;
  EXPECT_TRUE(json::from_text<Node>(R"({"kind":"op","op":1,"args":[]})").has_value());
  // The array form is accepted too: the kind first, then the field values.
  EXPECT_TRUE(json::from_text<Node>(R"(["label","L1"])").has_value());
  // Reading JSON refuses neither an opcode above the table nor an unknown key.
  EXPECT_TRUE(json::from_text<Node>(R"({"kind":"op","op":255,"args":[],"extra":1})").has_value());
  auto unknown = json::from_text<Node>(R"({"kind":"jump"})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().message.find("unknown variant `jump`"), std::string::npos);
  // 65536 is one more than a 16-bit offset can hold, and `dir` on the next line is unsigned, so -1
  // does not fit.
  EXPECT_FALSE(json::from_text<Arg>(R"({"kind":"pool","offset":65536})").has_value());
  EXPECT_FALSE(json::from_text<Arg>(R"({"kind":"path","x":0,"h":0,"z":0,"dir":-1})").has_value());
}

TEST(NodeJson, TextMarkupEncodesOrFails) {
  auto good = program_from_json_tree({Node{node::Op{op::say, {Arg{arg::Text{"Hi{nl}there"}}}, std::nullopt}}});
  ASSERT_TRUE(good.has_value());
  EXPECT_TRUE(std::holds_alternative<NewText>(std::get<InstrStmt>((*good)[0].v).operands[0]));
  // The bad markup sits on the card itself, which covers the path for a block's argument and not
  // only the one for plain instructions.
  node::If blk{op::choice, Arg{arg::Text{"{nope}"}}, {}, {}, std::nullopt, std::nullopt};
  auto bad = program_from_json_tree({Node{blk}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, "TEXT_BAD_CODE");
}

TEST(NodeJson, WalkPreviewsInBothLanes) {
  // The section is 48 bytes long. The record at 0x20 fits with its closing zero word, while at
  // 0x2E just 2 bytes are left, too few for the fields, so that walk gets no preview.
  Bytes d(0x30, 0);
  d[0x20 + 2] = 5;  // x = 5, no words
  node::If blk{op::if_yes,
               std::nullopt,
               {Node{node::Op{op::walk, {Arg{arg::Walk{0x20, std::nullopt}}}, {}}}},
               {Node{node::Op{op::walk_baby, {Arg{arg::Walk{0x2E, std::nullopt}}}, {}}}},
               {},
               {}};
  std::vector<Node> nodes{Node{blk}};
  fill_walk_previews(nodes, d);
  const auto& f = std::get<node::If>(nodes[0].value);
  const auto& then_walk = std::get<arg::Walk>(std::get<node::Op>(f.then[0].value).args[0].value);
  EXPECT_EQ(then_walk.preview, (WalkData{5, 0, 0, 0, {}}));
  const auto& else_walk = std::get<arg::Walk>(std::get<node::Op>(f.els[0].value).args[0].value);
  EXPECT_FALSE(else_walk.preview.has_value());
}

TEST(Tree, AddedWalkDataBecomesNewPaths) {
  Bytes d(0x40, 0);
  // The record at 0x30 has x at +2 and its words from +10. The bytes 0x10, 0x20 there form the
  // word 0x2010, and the zeros after it end the list.
  d[0x30 + 2] = 0x10;
  d[0x30 + 10] = 0x10;
  d[0x30 + 11] = 0x20;
  const Bytes program = tree_bytes({0x1C, 0x30, 0x00, 0x1C, 0x02, 0x00, 0x00});
  std::copy(program.begin(), program.end(), d.begin());
  auto instrs = decode_program(d, 0);
  ASSERT_TRUE(instrs.has_value());
  // The limit equals the first walk's offset, which shows that the limit itself counts as added;
  // the second walk, at 2, lies below it and stays an offset.
  const Statements tree = program_tree_from_instructions(*instrs, d, 0x30);
  EXPECT_EQ(std::get<InstrStmt>(tree[0].v).operands[0], (OperandValue{NewPath{0x10, 0, 0, 0, {0x2010}}}));
  EXPECT_EQ(std::get<InstrStmt>(tree[1].v).operands[0], OperandValue{WalkOffset{2}});
}

TEST(Diagnostic, JsonForm) {
  const ScriptDiagnostic d{"No label `x` in this program.", "ASM_LABEL_UNKNOWN", 3, 0, Severity::Warning};
  // The JSON order starts with the line, while the initializer above starts with the message, so
  // the two must not be confused when a field is added.
  EXPECT_EQ(
      json::to_text(d),
      R"({"line":3,"col":0,"severity":"warning","code":"ASM_LABEL_UNKNOWN","message":"No label `x` in this program."})");
  auto back = json::from_text<ScriptDiagnostic>(json::to_text(d));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, d);
}

}  // namespace
}  // namespace tw::core::script

namespace tw::core::script {
namespace {

TEST(Tree, ScriptOpsFeedTheEngineChecks) {
  const ParseResult r = parse_script_text("if yes {\n  ext 0 5 -1\n} else {\n  ext sub:3 a:1 b:2\n}\n");
  ASSERT_TRUE(r.diagnostics.empty());
  const std::vector<ScriptOp> ops = script_ops(r.program);
  engine::EngineProfile retail = engine::default_engine_profile();
  retail.tier2_ext = 0;
  const auto on_retail = engine::check_ext_ops(retail, ops);
  // With tier2_ext at 0 both ext instructions are reported; the card and the block markers in the
  // list add no findings.
  ASSERT_EQ(on_retail.size(), 2u);
  EXPECT_EQ(on_retail[0].code, "EXT_NEEDS_BRIMVALE");
  EXPECT_EQ(on_retail[0].line, 2u);
  engine::EngineProfile base = engine::default_engine_profile();
  base.tier2_ext = 1;
  const auto on_base = engine::check_ext_ops(base, ops);
  // With tier2_ext at 1 the first ext passes and only the one with sub 3 is left.
  ASSERT_EQ(on_base.size(), 1u);
  EXPECT_EQ(on_base[0].code, "EXT_SUB");
  EXPECT_EQ(on_base[0].line, 4u);
}

}  // namespace
}  // namespace tw::core::script
