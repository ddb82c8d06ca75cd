/*
 * Makes script statement trees from a seed or from the opcode table, and lays them out in a
 * synthetic pack. One random engine, one label list and one statement budget are shared by the
 * whole recursion that grows a random tree. The pack is built in two rounds, because a program's
 * offset is known only after layout: trees are first assembled at 0 for their size and zero-filled
 * blanks are laid out, then the trees are assembled again at their real offsets and copied over
 * the blanks.
 */
#include "tw-core/testing/script_programs.hpp"

#include <random>
#include <stdexcept>
#include <string>

#include "tw-core/script/assembler.hpp"
#include "tw-core/script/instruction_set.hpp"

namespace tw::core::testing {

using namespace tw::core::script;

namespace {

// State of one random program. Each choice draws from the same engine in a fixed order, so a seed
// always gives the same tree, and adding, removing or moving a draw changes the programs that
// existing seeds give. `opt` is a reference: the options must outlive the generator.
struct Gen {
  std::mt19937_64 rng;
  const ScriptProgramOptions& opt;
  std::vector<std::string> labels;  // every label the program marks
  // Statements the nested lists may still start, all together; at 0 each list stops, however many
  // it was asked for.
  std::size_t budget = 0;

  // From 0 to n - 1; n = 0 gives 0 without drawing.
  std::uint64_t pick(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
  bool chance(unsigned percent) { return pick(100) < percent; }

  // A quarter of the draws give the minimum and a quarter the maximum, so the edges come up often;
  // the rest spread over the range, both ends included. For -128 to 127 the span is 256, and a
  // pick of 255 gives -128 + 255 = 127.
  std::int64_t number(OperandKind kind) {
    const KindRange r = operand_kind_range(kind);
    switch (pick(4)) {
      case 0:
        return r.min;
      case 1:
        return r.max;
      default: {
        const auto span = static_cast<std::uint64_t>(r.max - r.min) + 1;
        return r.min + static_cast<std::int64_t>(pick(span));
      }
    }
  }

  OperandValue operand(OperandKind kind) {
    switch (kind) {
      case OperandKind::Text:
        if (!opt.text_offsets.empty()) return PoolText{opt.text_offsets[pick(opt.text_offsets.size())]};
        return PoolText{static_cast<std::uint16_t>(pick(0x10000))};
      case OperandKind::Code:
        // `labels` holds only those marked so far, so a label target points backward and its label
        // is sure to exist.
        if (!labels.empty() && chance(70)) return LabelTarget{labels[pick(labels.size())]};
        if (!opt.outside_code.empty()) return CodeTarget{opt.outside_code[pick(opt.outside_code.size())]};
        return CodeTarget{static_cast<std::uint16_t>(pick(0x10000))};
      case OperandKind::Walk:
        // One in ten is 0 and one in ten 0xFFFF, beside the even draw.
        return WalkOffset{static_cast<std::uint16_t>(chance(20) ? (chance(50) ? 0 : 0xFFFF) : pick(0x10000))};
      default:
        return number(kind);
    }
  }

  InstrStmt instruction(std::uint8_t opcode) {
    InstrStmt st;
    st.opcode = opcode;
    const LanguageRow& row = kLanguageTable[opcode];
    for (std::uint8_t k = 0; k < row.count; ++k) st.operands.push_back(operand(row.operands[k].kind));
    return st;
  }

  // Any opcode but the block markers, and `end` only inside a block.
  std::uint8_t plain_opcode(std::size_t depth) {
    // Draws again rather than mapping a barred opcode to another, which would make that other one
    // more frequent.
    for (;;) {
      const auto opcode = static_cast<std::uint8_t>(pick(kOpcodeCount));
      if (opcode == op::block_begin || opcode == op::block_else || opcode == op::block_end) continue;
      if (opcode == op::end && depth == 0) continue;
      return opcode;
    }
  }

  // The draws use pick(6), so the number of entries and that 6 must change together.
  static constexpr std::uint8_t kCards[] = {op::if_yes,      op::if_flag, op::if_rubies,
                                            op::if_item_alt, op::if_item, op::choice};

  void marker(Statements& out, std::uint8_t opcode) { out.push_back(Statement{InstrStmt{opcode, {}, 0}}); }

  // A list at decoder depth `depth`; never changes the depth it ends at.
  Statements list(std::size_t depth, std::size_t count) {
    // The roll picks by bands of 100: 8 label, 12 regular block, 5 irregular block, 2 raw card, 2
    // stray else, 1 stray end, 70 plain instruction. At the depth limit both block bands fall
    // through to the raw card, so rolls 8 to 26 give one; below the top level, roll 29 gives a
    // plain instruction.
    Statements out;
    for (std::size_t n = 0; n < count && budget > 0; ++n) {
      --budget;
      const auto roll = pick(100);
      if (roll < 8) {
        // Numbered by the labels marked so far (m0, m1, ...); the list never shrinks, so no name
        // comes twice.
        std::string name = "m" + std::to_string(labels.size());
        labels.push_back(name);
        out.push_back(Statement{LabelStmt{std::move(name), 0}});
      } else if (roll < 20 && depth < opt.max_depth) {
        // A regular if block.
        IfStmt blk;
        blk.opcode = kCards[pick(6)];
        const LanguageRow& row = kLanguageTable[blk.opcode];
        if (row.count > 0) blk.cond = operand(row.operands[0].kind);
        blk.then_lane = list(depth + 1, pick(5));
        if (chance(15)) {
          // An else-if chain.
          IfStmt inner;
          inner.opcode = kCards[pick(6)];
          const LanguageRow& r2 = kLanguageTable[inner.opcode];
          if (r2.count > 0) inner.cond = operand(r2.operands[0].kind);
          // Same depth as the outer lanes: an else-if doesn't count as deeper nesting. The inner
          // if isn't charged to the budget either, only what its lanes hold.
          inner.then_lane = list(depth + 1, pick(3));
          inner.else_lane = list(depth + 1, pick(3));
          blk.else_lane.emplace_back().v.emplace<IfStmt>(std::move(inner));
        } else {
          blk.else_lane = list(depth + 1, pick(4));
        }
        out.emplace_back().v.emplace<IfStmt>(std::move(blk));
      } else if (roll < 25 && depth < opt.max_depth) {
        // Irregular: a raw block without an else, or with two.
        if (chance(50)) out.push_back(Statement{instruction(kCards[pick(6)])});
        marker(out, op::block_begin);
        // The deeper depth keeps a stray end out of this list, which would close the block too
        // early.
        for (auto& s : list(depth + 1, pick(4))) out.push_back(std::move(s));
        // Half of these blocks get no else, a quarter one, and a quarter a second one directly
        // before the end.
        if (chance(50)) {
          marker(out, op::block_else);
          for (auto& s : list(depth + 1, pick(3))) out.push_back(std::move(s));
          if (chance(50)) marker(out, op::block_else);
        }
        marker(out, op::block_end);
      } else if (roll < 27) {
        // A raw card without a block.
        out.push_back(Statement{instruction(kCards[pick(6)])});
      } else if (roll < 29) {
        // A stray ELSE (leaves the depth alone); a stray ENDIF only at depth 0.
        marker(out, op::block_else);
      } else if (roll < 30 && depth == 0) {
        marker(out, op::block_end);
      } else {
        out.push_back(Statement{instruction(plain_opcode(depth))});
      }
    }
    return out;
  }
};

// Turns text operands from indices into `text_at` into the offsets stored there, in both lanes of
// nested ifs too. Run it once per tree: a second run would take the offsets for indices. An index
// past the table throws.
void remap_texts(Statements& program, const std::vector<std::uint32_t>& text_at) {
  auto fix = [&](OperandValue& v) {
    if (auto* pool = std::get_if<PoolText>(&v)) pool->offset = static_cast<std::uint16_t>(text_at.at(pool->offset));
  };
  for (Statement& s : program) {
    if (auto* ins = std::get_if<InstrStmt>(&s.v)) {
      for (OperandValue& v : ins->operands) fix(v);
    } else if (auto* blk = std::get_if<IfStmt>(&s.v)) {
      if (blk->cond) fix(*blk->cond);
      remap_texts(blk->then_lane, text_at);
      remap_texts(blk->else_lane, text_at);
    }
  }
}

}  // namespace

Statements random_script_program(std::uint64_t seed, const ScriptProgramOptions& options) {
  // The budget is twice the top-level count: 40 statements allow 80 in all, nested ones included.
  // Deep blocks can use it up before the top level reaches its 40.
  Gen g{std::mt19937_64(seed), options, {}, options.statements * 2};
  Statements program = g.list(0, options.statements);
  if (g.chance(50)) program.push_back(Statement{InstrStmt{op::end, {}, 0}});
  return program;
}

Statements every_opcode_program() {
  Statements program;
  for (int pass = 0; pass < 2; ++pass) {
    program.push_back(Statement{LabelStmt{pass == 0 ? "low" : "high", 0}});
    for (std::size_t opcode = 0; opcode < kOpcodeCount; ++opcode) {
      const LanguageRow& row = kLanguageTable[opcode];
      InstrStmt st;
      st.opcode = static_cast<std::uint8_t>(opcode);
      for (std::uint8_t k = 0; k < row.count; ++k) {
        const OperandKind kind = row.operands[k].kind;
        const KindRange r = operand_kind_range(kind);
        const std::int64_t v = pass == 0 ? r.min : r.max;
        switch (kind) {
          case OperandKind::Text:
            st.operands.emplace_back(PoolText{static_cast<std::uint16_t>(v)});
            break;
          case OperandKind::Code:
            if (pass == 0) {
              // A forward reference: "high" is marked only when the second pass starts.
              st.operands.emplace_back(std::in_place_type<LabelTarget>, "high");
            } else {
              st.operands.emplace_back(std::in_place_type<CodeTarget>, std::uint16_t{0xFFFF});
            }
            break;
          case OperandKind::Walk:
            st.operands.emplace_back(WalkOffset{static_cast<std::uint16_t>(v)});
            break;
          default:
            st.operands.emplace_back(v);
            break;
        }
      }
      const auto o = static_cast<std::uint8_t>(opcode);
      // Markers and `end` are added after both passes, in a chosen order, instead of at their
      // place in the table.
      if (o == op::block_begin || o == op::block_else || o == op::block_end || o == op::end) continue;
      if (is_if_card(o)) {
        // Raw card without a block, then the same card as a folded block.
        program.push_back(Statement{st});
        IfStmt blk;
        blk.opcode = o;
        if (!st.operands.empty()) blk.cond = st.operands[0];
        blk.then_lane.push_back(Statement{InstrStmt{op::end, {}, 0}});
        program.emplace_back().v.emplace<IfStmt>(std::move(blk));
        continue;
      }
      program.push_back(Statement{std::move(st)});
    }
  }
  // The markers raw: a block without an else, a stray else and a stray end.
  for (std::uint8_t m : {op::block_begin, op::block_end, op::block_else, op::block_end}) {
    program.push_back(Statement{InstrStmt{m, {}, 0}});
  }
  program.push_back(Statement{InstrStmt{op::end, {}, 0}});
  return program;
}

ScriptPack build_script_pack(std::uint64_t seed, std::size_t programs, std::size_t statements, std::size_t d_bytes) {
  PackSpec spec;
  // A few pool lines for text operands to name.
  for (const char* line : {"Hello there.",
                           "I guess it was just\x07"
                           "an illusion...",
                           "Yes\x07No", "A chest!"}) {
    // The length leaves out the closing zero. The literal above is split after \x07 because a hex
    // escape would otherwise take in the following `a`.
    Bytes b(line, line + std::char_traits<char>::length(line));
    spec.texts.push_back(b);
  }
  spec.d_tail = Bytes(64, 0);
  spec.table2_place = Table2Place::AfterTable1;  // a full D section puts it past its reach otherwise
  // Programs name the pool lines by index until the layout gives their offsets.
  std::vector<std::uint16_t> text_offsets;
  for (std::size_t i = 0; i < spec.texts.size(); ++i) text_offsets.push_back(static_cast<std::uint16_t>(i));

  ScriptProgramOptions opt;
  opt.statements = statements;
  opt.text_offsets = text_offsets;
  opt.outside_code = {0x0004, 0x0010, 0xFFFE};

  std::vector<Statements> trees;
  trees.push_back(every_opcode_program());
  std::size_t total = 0;
  std::mt19937_64 rng(seed);
  // Size of a tree assembled at 0. The blanks are cut to this size, so a program's length must not
  // depend on its base or on the text offsets it names.
  auto size_of = [&](const Statements& t) {
    auto bytes = assemble_program(t, 0, pool_offsets_as_is());
    if (!bytes) throw std::logic_error("a generated program does not assemble: " + bytes.error().front().message);
    return bytes->size();
  };
  total += size_of(trees.back());
  // With a size target `programs` is ignored, and trees are added until the estimate is within
  // 1024 bytes of it: for 10000, while the total is below 8976. Without one, the first tree counts
  // as one of `programs`.
  while (d_bytes != 0 ? total + 1024 < d_bytes : trees.size() < programs) {
    trees.push_back(random_script_program(rng(), opt));
    total += size_of(trees.back()) + 3 + 16;  // alignment and the actor record
  }
  for (const Statements& t : trees) spec.programs.push_back(Bytes(size_of(t), 0));
  for (std::size_t i = 0; i < trees.size(); ++i) {
    PackActor a;
    a.program = i;
    spec.actors.push_back(a);
  }
  BuiltPack built = build_npc_pack(spec);
  // Starts at 1: the first tree's text operands are the extremes of their range, not indices of
  // pool lines.
  for (std::size_t i = 1; i < trees.size(); ++i) remap_texts(trees[i], built.text_at);
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const std::uint32_t at = built.program_at[i];
    auto bytes = assemble_program(trees[i], at, pool_offsets_as_is());
    if (!bytes) throw std::logic_error("a generated program is out of reach: " + bytes.error().front().message);
    // `at` counts from the start of D, so D's own place in the pack is added.
    std::copy(bytes->begin(), bytes->end(), built.bytes.begin() + built.d + at);
  }
  ScriptPack out;
  out.entries = built.program_at;
  out.text_starts = built.text_at;
  out.d_section.assign(built.bytes.begin() + built.d, built.bytes.end());
  // Last, since the lines above still read `built`.
  out.pack = std::move(built);
  return out;
}

}  // namespace tw::core::testing
