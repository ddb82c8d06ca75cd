#pragma once
// The program tree of an event script (instruction statements, if blocks,
// label marks), its JSON form `Node` / `Arg`, the conversions between the
// tree, decoded instructions and JSON, and the flattening the checker, the
// assembler and the engine checks walk.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/ops.hpp"

namespace tw::core::script {

// ---- Operand values --------------------------------------------------------

// An existing line of the pack's text pool.
struct PoolText {
  std::uint16_t offset = 0;
  friend bool operator==(const PoolText&, const PoolText&) = default;
};
// A new line: the game text bytes its markup encodes to (no end byte).
struct NewText {
  Bytes bytes;
  friend bool operator==(const NewText&, const NewText&) = default;
};
struct LabelTarget {
  std::string name;
  friend bool operator==(const LabelTarget&, const LabelTarget&) = default;
};
struct CodeTarget {
  std::uint16_t at = 0;
  friend bool operator==(const CodeTarget&, const CodeTarget&) = default;
};
struct WalkOffset {
  std::uint16_t at = 0;
  friend bool operator==(const WalkOffset&, const WalkOffset&) = default;
};
struct NewPath {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;
  std::vector<std::uint16_t> words;
  friend bool operator==(const NewPath&, const NewPath&) = default;
};
// The walk data record of a new path, as `parse_walk_data` reads it back:
// 0xA000, x, h, z, dir, its words, 0.
Bytes encode_walk_path(const NewPath& path);

using OperandValue = std::variant<std::int64_t, PoolText, NewText, LabelTarget, CodeTarget, WalkOffset, NewPath>;

// ---- Statements --------------------------------------------------------------

struct Statement;
using Statements = std::vector<Statement>;

struct InstrStmt {
  std::uint8_t opcode = 0;
  std::vector<OperandValue> operands;
  std::uint32_t line = 0;
  friend bool operator==(const InstrStmt&, const InstrStmt&) = default;
};

struct IfStmt {
  std::uint8_t opcode = 0;
  std::optional<OperandValue> cond;
  Statements then_lane;
  Statements else_lane;
  std::uint32_t line = 0;
  friend bool operator==(const IfStmt&, const IfStmt&);
};

struct LabelStmt {
  std::string name;
  std::uint32_t line = 0;
  friend bool operator==(const LabelStmt&, const LabelStmt&) = default;
};

struct Statement {
  std::variant<InstrStmt, IfStmt, LabelStmt> v;
  friend bool operator==(const Statement&, const Statement&) = default;
};

// Every statement's line set to 0 (to compare trees from different sources).
void clear_lines(Statements& program);

// ---- Flattening ------------------------------------------------------------------

// One entry of the flattened program: an instruction (opcode, line, operands,
// which point into the tree) or a label mark (name, line).
struct FlatEntry {
  bool is_label = false;
  std::uint8_t opcode = 0;
  std::uint32_t line = 0;
  std::span<const OperandValue> operands;
  std::string_view label;
};

// Depth first in source order; an if block gives its card, block_begin, the
// then lane, block_else (always), the else lane and block_end, all on its line.
// The entries point into `program`, which must outlive them.
std::vector<FlatEntry> collect_script_ops(const Statements& program);
// The same instructions as the engine checks read them (labels left out).
std::vector<ScriptOp> script_ops(const Statements& program);

// ---- From decoded instructions ------------------------------------------------------

// Labels "L1", "L2", ... before the program's own jump targets (by offset),
// one statement per instruction (line 0), if blocks folded where the markers
// have the regular shape.
Statements build_statement_tree(const std::vector<Instruction>& instrs);
// The same, then walk operands at or past `added_walk_from` read from
// `d_section` as new walk paths (walk data the project added).
Statements program_tree_from_instructions(const std::vector<Instruction>& instrs, ByteSpan d_section,
                                          std::uint32_t added_walk_from);

// ---- JSON form -----------------------------------------------------------------------

namespace arg {
struct Num {
  std::int64_t value = 0;
  static constexpr auto json_record() { return json::record<Num>("Num", json::field("value", &Num::value)); }
  friend bool operator==(const Num&, const Num&) = default;
};
struct Pool {
  std::uint16_t offset = 0;
  static constexpr auto json_record() { return json::record<Pool>("Pool", json::field("offset", &Pool::offset)); }
  friend bool operator==(const Pool&, const Pool&) = default;
};
struct Text {
  std::string markup;
  static constexpr auto json_record() { return json::record<Text>("Text", json::field("markup", &Text::markup)); }
  friend bool operator==(const Text&, const Text&) = default;
};
struct Label {
  std::string name;
  static constexpr auto json_record() { return json::record<Label>("Label", json::field("name", &Label::name)); }
  friend bool operator==(const Label&, const Label&) = default;
};
struct Code {
  std::uint16_t at = 0;
  static constexpr auto json_record() { return json::record<Code>("Code", json::field("at", &Code::at)); }
  friend bool operator==(const Code&, const Code&) = default;
};
struct Walk {
  std::uint16_t at = 0;
  std::optional<WalkData> preview;
  static constexpr auto json_record() {
    return json::record<Walk>("Walk", json::field("at", &Walk::at),
                              json::field("preview", &Walk::preview, json::omit_none));
  }
  friend bool operator==(const Walk&, const Walk&) = default;
};
struct Path {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;
  std::vector<std::uint16_t> words;
  static constexpr auto json_record() {
    return json::record<Path>("Path", json::field("x", &Path::x), json::field("h", &Path::h),
                              json::field("z", &Path::z), json::field("dir", &Path::dir),
                              json::field("words", &Path::words, json::defaulted));
  }
  friend bool operator==(const Path&, const Path&) = default;
};
}  // namespace arg

struct Arg {
  std::variant<arg::Num, arg::Pool, arg::Text, arg::Label, arg::Code, arg::Walk, arg::Path> value;
  static constexpr auto json_tagged() {
    return json::tagged<Arg>("Arg", "kind", &Arg::value, "num", "pool", "text", "label", "code", "walk", "path");
  }
  friend bool operator==(const Arg&, const Arg&) = default;
};

struct Node;
namespace node {
struct Op {
  std::uint8_t op = 0;
  std::vector<Arg> args;
  std::optional<std::uint32_t> at;
  static constexpr auto json_record() {
    return json::record<Op>("Op", json::field("op", &Op::op), json::field("args", &Op::args),
                            json::field("at", &Op::at));
  }
  friend bool operator==(const Op&, const Op&) = default;
};
struct If {
  std::uint8_t op = 0;
  std::optional<Arg> arg;
  std::vector<Node> then;
  std::vector<Node> els;
  std::optional<std::uint32_t> at;
  std::optional<std::uint32_t> else_at;
  static constexpr auto json_record() {
    return json::record<If>("If", json::field("op", &If::op), json::field("arg", &If::arg),
                            json::field("then", &If::then), json::field("els", &If::els), json::field("at", &If::at),
                            json::field("elseAt", &If::else_at));
  }
  friend bool operator==(const If&, const If&);
};
struct Label {
  std::string name;
  static constexpr auto json_record() { return json::record<Label>("Label", json::field("name", &Label::name)); }
  friend bool operator==(const Label&, const Label&) = default;
};
}  // namespace node

struct Node {
  std::variant<node::Op, node::If, node::Label> value;
  static constexpr auto json_tagged() { return json::tagged<Node>("Node", "kind", &Node::value, "op", "if", "label"); }
  friend bool operator==(const Node&, const Node&) = default;
};

// The JSON tree of a program tree, `at` and `elseAt` taken from the
// instructions it was made from, in order (null once they run out).
std::vector<Node> json_tree_from_program(const Statements& program, const std::vector<Instruction>& instrs);
// Sets `preview` of every walk argument from the walk data at its offset.
void fill_walk_previews(std::vector<Node>& nodes, ByteSpan d_section);
// The program tree of a JSON tree (line 0 everywhere); a "text" markup that
// does not encode fails with the encoder's error.
EditResult<Statements> program_from_json_tree(const std::vector<Node>& nodes);

// ---- Opcode guard ------------------------------------------------------------------

// The first statement whose opcode no table row has (above 0x4A), or an if
// block whose opcode is no if card: an error finding ("SCRIPT_BAD_OPCODE"),
// or nothing. The checker and the assembler refuse such a tree before
// indexing a table with it.
std::optional<ScriptDiagnostic> find_bad_opcode(const Statements& program);

}  // namespace tw::core::script
