/*
 * Turns event scripts between decoded instructions, a statement tree with nested if blocks, JSON
 * nodes and a flat list. Decoded instructions become a flat row of statements and label marks
 * first; folding then nests the if blocks, and the tree can go on to JSON, where offsets are
 * picked up again from the same instructions. The way back from JSON drops those offsets and can
 * fail on text. Flattening, folding and the JSON walk share one block order (card, block_begin,
 * then lane, block_else, else lane, block_end), so a change to it in one place has to be made in
 * the others.
 */
#include "tw-core/script/tree.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/markup.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::script {

// Written out: the recursive types trip some compilers' defaulted forms.
bool operator==(const IfStmt& a, const IfStmt& b) {
  // The line counts too, so equal blocks read from different source lines differ until clear_lines
  // has run.
  return a.opcode == b.opcode && a.cond == b.cond && a.then_lane == b.then_lane && a.else_lane == b.else_lane &&
         a.line == b.line;
}
namespace node {
// Both offsets take part, so a block made from instructions differs from the same block written by
// hand with null offsets.
bool operator==(const If& a, const If& b) {
  return a.op == b.op && a.arg == b.arg && a.then == b.then && a.els == b.els && a.at == b.at && a.else_at == b.else_at;
}
}  // namespace node

void clear_lines(Statements& program) {
  for (Statement& s : program) {
    std::visit(
        [](auto& st) {
          // The lambda is compiled once for each statement type, and only IfStmt has lanes, hence
          // the compile-time test before the recursion.
          st.line = 0;
          if constexpr (std::is_same_v<std::decay_t<decltype(st)>, IfStmt>) {
            clear_lines(st.then_lane);
            clear_lines(st.else_lane);
          }
        },
        s.v);
  }
}

namespace {

void flatten(const Statements& program, std::vector<FlatEntry>& out) {
  for (const Statement& s : program) {
    if (const auto* ins = std::get_if<InstrStmt>(&s.v)) {
      out.push_back(FlatEntry{false, ins->opcode, ins->line, ins->operands, {}});
    } else if (const auto* blk = std::get_if<IfStmt>(&s.v)) {
      // The span covers the optional's own storage, so nothing is copied: one operand if the card
      // has one, none otherwise.
      std::span<const OperandValue> cond;
      if (blk->cond) cond = std::span<const OperandValue>(&*blk->cond, 1);
      out.push_back(FlatEntry{false, blk->opcode, blk->line, cond, {}});
      out.push_back(FlatEntry{false, op::block_begin, blk->line, {}, {}});
      flatten(blk->then_lane, out);
      // Written even for an empty else lane, because fold takes a run of markers as a block only
      // when it finds this one.
      out.push_back(FlatEntry{false, op::block_else, blk->line, {}, {}});
      flatten(blk->else_lane, out);
      out.push_back(FlatEntry{false, op::block_end, blk->line, {}, {}});
    } else {
      const auto& label = std::get<LabelStmt>(s.v);
      out.push_back(FlatEntry{true, 0, label.line, {}, label.name});
    }
  }
}

}  // namespace

std::vector<FlatEntry> collect_script_ops(const Statements& program) {
  std::vector<FlatEntry> out;
  // Only a guess at the size, since lanes can hold more. Growth does no harm: the entries refer to
  // the tree and not to one another.
  out.reserve(program.size() * 2);
  flatten(program, out);
  return out;
}

std::vector<ScriptOp> script_ops(const Statements& program) {
  std::vector<ScriptOp> out;
  for (const FlatEntry& e : collect_script_ops(program)) {
    if (e.is_label) continue;
    ScriptOp o;
    o.opcode = e.opcode;
    o.line = e.line;
    for (const OperandValue& v : e.operands) {
      ScriptOperand operand;
      // An operand of another kind, such as a label target, is still pushed with its default
      // number, so the operands after it keep their positions.
      if (const auto* n = std::get_if<std::int64_t>(&v)) operand.number = *n;
      o.operands.push_back(operand);
    }
    out.push_back(std::move(o));
  }
  return out;
}

// ---- From decoded instructions ------------------------------------------------------

namespace {

// An instruction statement or a label mark, before blocks are folded.
struct Entry {
  // A label keeps opcode 0, which is also op::end, so is_label has to be tested before the opcode
  // is read.
  bool is_label = false;
  Statement stmt;
  std::uint8_t opcode = 0;
};

// Handles entries in [begin, end) and moves their statements into the result, so a range can be
// folded only once. The lanes of a block are folded by the same function on smaller ranges.
Statements fold(std::vector<Entry>& entries, std::size_t begin, std::size_t end) {
  Statements out;
  out.reserve(end - begin);
  std::size_t i = begin;
  while (i < end) {
    Entry& e = entries[i];
    // block_begin has to follow the card directly. A label between them, which means something
    // jumps to the marker, keeps the card plain so that the label is not lost.
    if (!e.is_label && is_if_card(e.opcode) && i + 1 < end && !entries[i + 1].is_label &&
        entries[i + 1].opcode == op::block_begin) {
      // Counts the blocks opened after the card's own block_begin. Only markers met at level 0
      // belong to this card; for begin, begin, else, end, else, end, the second else and the last
      // end are its own.
      std::size_t level = 0;
      std::optional<std::size_t> else_at;
      std::optional<std::size_t> end_at;
      for (std::size_t j = i + 2; j < end; ++j) {
        const Entry& s = entries[j];
        if (s.is_label) continue;
        if (s.opcode == op::block_begin) {
          ++level;
        } else if (s.opcode == op::block_end) {
          // The test for 0 comes before the decrement, so the unsigned count cannot wrap.
          if (level == 0) {
            end_at = j;
            break;
          }
          // The first else at level 0 splits the lanes. A later one at that level stays in the
          // else lane as a plain instruction.
          --level;
        } else if (s.opcode == op::block_else && level == 0 && !else_at) {
          else_at = j;
        }
      }
      // Without both markers the card is pushed as a plain instruction below, and its markers
      // follow in later turns of the loop.
      if (end_at && else_at) {
        auto& card = std::get<InstrStmt>(e.stmt.v);
        IfStmt blk;
        blk.opcode = card.opcode;
        if (!card.operands.empty()) blk.cond = std::move(card.operands.front());
        blk.line = card.line;
        // The marker entries are left out of both lanes. With the card at 0, begin at 1, else at 3
        // and end at 4, the then lane is [2, 3), the else lane [4, 4) is empty, and the loop goes
        // on at 5.
        blk.then_lane = fold(entries, i + 2, *else_at);
        blk.else_lane = fold(entries, *else_at + 1, *end_at);
        out.emplace_back().v.emplace<IfStmt>(std::move(blk));
        i = *end_at + 1;
        continue;
      }
    }
    out.push_back(std::move(e.stmt));
    ++i;
  }
  return out;
}

}  // namespace

// Works in passes: gather the instruction offsets, gather the jump targets among them, make the
// entries, then fold. The targets must be complete before the first entry is made, because a
// label's number is its rank among them and a jump may point forward.
Statements build_statement_tree(const std::vector<Instruction>& instrs) {
  // Jump targets that are instructions of this program, ascending.
  std::vector<std::uint32_t> starts;
  starts.reserve(instrs.size());
  for (const Instruction& ins : instrs) starts.push_back(ins.at);
  // The lookup is a binary search and needs ascending offsets; a sorted copy is made only when the
  // instructions come in another order.
  const bool sorted = std::is_sorted(starts.begin(), starts.end());
  std::vector<std::uint32_t> sorted_starts;
  if (!sorted) {
    sorted_starts = starts;
    std::sort(sorted_starts.begin(), sorted_starts.end());
  }
  const std::vector<std::uint32_t>& lookup = sorted ? starts : sorted_starts;
  auto is_start = [&](std::uint32_t at) { return std::binary_search(lookup.begin(), lookup.end(), at); };

  std::vector<std::uint32_t> targets;
  for (const Instruction& ins : instrs) {
    for (const Operand& o : ins.operands) {
      // A jump outside the program or into the middle of an instruction matches no start, gets no
      // label and stays a CodeTarget.
      if (o.kind == DecodedKind::Code && is_start(static_cast<std::uint32_t>(o.value))) {
        targets.push_back(static_cast<std::uint32_t>(o.value));
      }
    }
  }
  std::sort(targets.begin(), targets.end());
  // Several jumps to one offset must share a label. Targets 9, 6, 9 become 6, 9, so offset 6 is L1
  // and offset 9 is L2.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  auto label_of = [&](std::uint32_t at) -> std::optional<std::string> {
    auto it = std::lower_bound(targets.begin(), targets.end(), at);
    if (it == targets.end() || *it != at) return std::nullopt;
    return fmt::format("L{}", (it - targets.begin()) + 1);
  };

  std::vector<Entry> entries;
  entries.reserve(instrs.size() + targets.size());
  for (const Instruction& ins : instrs) {
    // The label goes in front of its instruction. For a jump to a block's else or end marker, this
    // puts the label last in the lane that the marker closes.
    if (auto name = label_of(ins.at)) {
      entries.push_back(Entry{true, Statement{LabelStmt{std::move(*name), 0}}, 0});
    }
    InstrStmt st;
    st.opcode = ins.op;
    st.operands.reserve(ins.operands.size());
    for (const Operand& o : ins.operands) {
      if (is_text_kind(o.kind)) {
        st.operands.emplace_back(PoolText{static_cast<std::uint16_t>(o.value)});
      } else if (o.kind == DecodedKind::Code) {
        if (auto name = label_of(static_cast<std::uint32_t>(o.value))) {
          st.operands.emplace_back(LabelTarget{std::move(*name)});
        } else {
          st.operands.emplace_back(CodeTarget{static_cast<std::uint16_t>(o.value)});
        }
      } else if (o.kind == DecodedKind::Walk) {
        st.operands.emplace_back(WalkOffset{static_cast<std::uint16_t>(o.value)});
      } else {
        // Operand kinds not handled above are kept as plain numbers.
        st.operands.emplace_back(o.value);
      }
    }
    entries.push_back(Entry{false, Statement{std::move(st)}, ins.op});
  }
  return fold(entries, 0, entries.size());
}

namespace {

// Goes through the lanes as well, so walks inside nested blocks are replaced too. An offset equal
// to `from` already counts as added.
void replace_added_walks(Statements& program, ByteSpan d_section, std::uint32_t from) {
  auto fix = [&](OperandValue& v) {
    if (const auto* w = std::get_if<WalkOffset>(&v); w && w->at >= from) {
      // If no walk data can be read there, the operand stays an offset. The assignment ends the
      // life of what `w` points to, so `w` must not be used after it.
      if (auto data = parse_walk_data(d_section, w->at)) {
        v = NewPath{data->x, data->h, data->z, data->dir, std::move(data->words)};
      }
    }
  };
  for (Statement& s : program) {
    if (auto* ins = std::get_if<InstrStmt>(&s.v)) {
      for (OperandValue& v : ins->operands) fix(v);
    } else if (auto* blk = std::get_if<IfStmt>(&s.v)) {
      if (blk->cond) fix(*blk->cond);
      replace_added_walks(blk->then_lane, d_section, from);
      replace_added_walks(blk->else_lane, d_section, from);
    }
  }
}

}  // namespace

Statements program_tree_from_instructions(const std::vector<Instruction>& instrs, ByteSpan d_section,
                                          std::uint32_t added_walk_from) {
  Statements program = build_statement_tree(instrs);
  replace_added_walks(program, d_section, added_walk_from);
  return program;
}

// ---- JSON form -----------------------------------------------------------------------

namespace {

// The counterpart of value_of. New text turns from bytes back into markup, and a walk gets no
// preview here; fill_walk_previews adds it.
Arg arg_of(const OperandValue& v) {
  struct Visitor {
    Arg operator()(std::int64_t n) const { return Arg{arg::Num{n}}; }
    Arg operator()(const PoolText& p) const { return Arg{arg::Pool{p.offset}}; }
    Arg operator()(const NewText& t) const {
      return Arg{arg::Text{text::game_text_markup(text::decode_game_text(t.bytes, text::text_wide_chars()))}};
    }
    Arg operator()(const LabelTarget& l) const { return Arg{arg::Label{l.name}}; }
    Arg operator()(const CodeTarget& c) const { return Arg{arg::Code{c.at}}; }
    Arg operator()(const WalkOffset& w) const { return Arg{arg::Walk{w.at, std::nullopt}}; }
    Arg operator()(const NewPath& p) const { return Arg{arg::Path{p.x, p.h, p.z, p.dir, p.words}}; }
  };
  return std::visit(Visitor{}, v);
}

// Hands out instruction offsets one by one and gives nothing once they run out. It holds a
// reference, so the instructions must outlive it.
struct Cursor {
  const std::vector<Instruction>& instrs;
  std::size_t at = 0;
  std::optional<std::uint32_t> take() {
    if (at >= instrs.size()) return std::nullopt;
    return instrs[at++].at;
  }
};

// Nodes and instructions are matched by count alone, so there must be exactly one take for each
// instruction the tree stands for. One too few or too many shifts the offsets of what follows.
std::vector<Node> to_nodes(const Statements& program, Cursor& cursor) {
  std::vector<Node> out;
  out.reserve(program.size());
  for (const Statement& s : program) {
    if (const auto* ins = std::get_if<InstrStmt>(&s.v)) {
      node::Op n;
      n.op = ins->opcode;
      for (const OperandValue& v : ins->operands) n.args.push_back(arg_of(v));
      n.at = cursor.take();
      out.emplace_back().value.emplace<node::Op>(std::move(n));
    } else if (const auto* blk = std::get_if<IfStmt>(&s.v)) {
      node::If n;
      n.op = blk->opcode;
      if (blk->cond) n.arg = arg_of(*blk->cond);
      n.at = cursor.take();
      // Taken and dropped. With a card at 8228 and its marker at 8231, leaving this out would give
      // the first then statement 8231 instead of 8232.
      cursor.take();  // block_begin
      n.then = to_nodes(blk->then_lane, cursor);
      // Has to run between the two lanes, when the cursor stands at block_else.
      n.else_at = cursor.take();
      n.els = to_nodes(blk->else_lane, cursor);
      cursor.take();  // block_end
      out.emplace_back().value.emplace<node::If>(std::move(n));
    } else {
      // A label has no instruction behind it, so the cursor stays where it is.
      out.push_back(Node{node::Label{std::get<LabelStmt>(s.v).name}});
    }
  }
  return out;
}

void fill_arg(Arg& a, ByteSpan d_section) {
  // Also overwrites a preview that came in with the JSON; where no data can be read it ends up
  // empty.
  if (auto* w = std::get_if<arg::Walk>(&a.value)) w->preview = parse_walk_data(d_section, w->at);
}

// Only text can fail, when its markup does not encode. A walk's preview is dropped, as the tree
// keeps just the offset.
EditResult<OperandValue> value_of(const Arg& a) {
  struct Visitor {
    EditResult<OperandValue> operator()(const arg::Num& n) const { return OperandValue{n.value}; }
    EditResult<OperandValue> operator()(const arg::Pool& p) const { return OperandValue{PoolText{p.offset}}; }
    EditResult<OperandValue> operator()(const arg::Text& t) const {
      auto bytes = text::encode_game_text(t.markup);
      if (!bytes) return std::unexpected(bytes.error());
      return OperandValue{NewText{std::move(*bytes)}};
    }
    EditResult<OperandValue> operator()(const arg::Label& l) const { return OperandValue{LabelTarget{l.name}}; }
    EditResult<OperandValue> operator()(const arg::Code& c) const { return OperandValue{CodeTarget{c.at}}; }
    EditResult<OperandValue> operator()(const arg::Walk& w) const { return OperandValue{WalkOffset{w.at}}; }
    EditResult<OperandValue> operator()(const arg::Path& p) const {
      return OperandValue{NewPath{p.x, p.h, p.z, p.dir, p.words}};
    }
  };
  return std::visit(Visitor{}, a.value);
}

}  // namespace

// The program has to be the tree built from these instructions in this order; nothing compares the
// opcodes.
std::vector<Node> json_tree_from_program(const Statements& program, const std::vector<Instruction>& instrs) {
  Cursor cursor{instrs};
  return to_nodes(program, cursor);
}

void fill_walk_previews(std::vector<Node>& nodes, ByteSpan d_section) {
  for (Node& n : nodes) {
    if (auto* o = std::get_if<node::Op>(&n.value)) {
      for (Arg& a : o->args) fill_arg(a, d_section);
    } else if (auto* i = std::get_if<node::If>(&n.value)) {
      if (i->arg) fill_arg(*i->arg, d_section);
      fill_walk_previews(i->then, d_section);
      fill_walk_previews(i->els, d_section);
    }
  }
}

// Stops at the first argument that fails and returns its error instead of a partial tree. The
// offsets in the nodes are not read.
EditResult<Statements> program_from_json_tree(const std::vector<Node>& nodes) {
  Statements out;
  out.reserve(nodes.size());
  for (const Node& n : nodes) {
    if (const auto* o = std::get_if<node::Op>(&n.value)) {
      InstrStmt st;
      // Taken over without a range test; find_bad_opcode is the one that looks at it.
      st.opcode = o->op;
      for (const Arg& a : o->args) {
        auto v = value_of(a);
        if (!v) return std::unexpected(v.error());
        st.operands.push_back(std::move(*v));
      }
      out.emplace_back().v.emplace<InstrStmt>(std::move(st));
    } else if (const auto* i = std::get_if<node::If>(&n.value)) {
      IfStmt st;
      st.opcode = i->op;
      if (i->arg) {
        auto v = value_of(*i->arg);
        if (!v) return std::unexpected(v.error());
        st.cond = std::move(*v);
      }
      // The card's argument is converted first, then the then lane, then the else lane, so the
      // error returned is the first in source order.
      auto then_lane = program_from_json_tree(i->then);
      if (!then_lane) return std::unexpected(then_lane.error());
      auto else_lane = program_from_json_tree(i->els);
      if (!else_lane) return std::unexpected(else_lane.error());
      st.then_lane = std::move(*then_lane);
      st.else_lane = std::move(*else_lane);
      out.emplace_back().v.emplace<IfStmt>(std::move(st));
    } else {
      out.push_back(Statement{LabelStmt{std::get<node::Label>(n.value).name, 0}});
    }
  }
  return out;
}

// ---- Opcode guard ------------------------------------------------------------------

std::optional<ScriptDiagnostic> find_bad_opcode(const Statements& program) {
  // A card is tested before its lanes and the lanes in order, so the finding is the first in
  // source order. Labels have no opcode and are passed over.
  for (const Statement& s : program) {
    if (const auto* ins = std::get_if<InstrStmt>(&s.v)) {
      if (ins->opcode > kLastOpcode) {
        return ScriptDiagnostic{fmt::format("Opcode 0x{:02X} is not an instruction (0x00–0x4A).", ins->opcode),
                                "SCRIPT_BAD_OPCODE", ins->line, 0, Severity::Error};
      }
    } else if (const auto* blk = std::get_if<IfStmt>(&s.v)) {
      // Stricter than the range test: an opcode such as op::set is a real instruction but cannot
      // head a block.
      if (!is_if_card(blk->opcode)) {
        return ScriptDiagnostic{
            fmt::format("Opcode 0x{:02X} is no if card (0x0A, 0x0B, 0x0C, 0x1D, 0x1E or 0x3A).", blk->opcode),
            "SCRIPT_BAD_OPCODE", blk->line, 0, Severity::Error};
      }
      if (auto bad = find_bad_opcode(blk->then_lane)) return bad;
      if (auto bad = find_bad_opcode(blk->else_lane)) return bad;
    }
  }
  return std::nullopt;
}

// The record takes 12 bytes plus 2 for each word. Signed coordinates keep their bit pattern: x =
// -1600 becomes 0xF9C0, stored as C0 F9.
Bytes encode_walk_path(const NewPath& path) {
  Bytes out;
  for (std::uint16_t w : {std::uint16_t{0xA000}, static_cast<std::uint16_t>(path.x), static_cast<std::uint16_t>(path.h),
                          static_cast<std::uint16_t>(path.z), path.dir}) {
    append_u16le(out, w);
  }
  for (std::uint16_t w : path.words) append_u16le(out, w);
  // The zero closes the word list, so it is needed even when the path has no words.
  append_u16le(out, 0);
  return out;
}

}  // namespace tw::core::script
