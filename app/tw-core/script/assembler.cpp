/*
 * Turns a statement tree into bytes in two passes over one flattened list: the first adds up
 * instruction lengths to place the labels, the second writes opcodes and operands. Both passes
 * must agree on every length, so a faulty operand is written as zeros of its full width and the
 * pass goes on, gathering findings. Only when there are none are the bytes decoded again, to prove
 * that the program ends exactly where they do.
 */
#include "tw-core/script/assembler.hpp"

#include <fmt/format.h>

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tw-core/script/decoder.hpp"
#include "tw-core/script/instruction_set.hpp"

namespace tw::core::script {

namespace {

ScriptDiagnostic asm_finding(std::string code, std::string message, std::uint32_t line) {
  return ScriptDiagnostic{std::move(message), std::move(code), line, 0, Severity::Error};
}

// Writes the low width bytes of v, lowest first. Negative values come out in two's complement: -5
// at width 4 gives FB FF FF FF.
void put(Bytes& out, std::int64_t v, std::uint8_t width) {
  const auto bits = static_cast<std::uint64_t>(v);
  for (std::uint8_t k = 0; k < width; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
}

}  // namespace

TextResolver pool_offsets_as_is() {
  return [](const OperandValue& v) -> std::expected<std::uint16_t, std::string> {
    if (const auto* pool = std::get_if<PoolText>(&v)) return pool->offset;
    return std::unexpected(std::string("A new string was not laid out."));
  };
}

std::expected<Bytes, Diagnostics> assemble_program(const Statements& program, std::uint32_t base,
                                                   const TextResolver& resolve_text) {
  // A tree from the visual editor may name an opcode no table row has.
  if (auto bad = find_bad_opcode(program)) return std::unexpected(Diagnostics{std::move(*bad)});

  // Must stay behind the opcode check above, because the encoding pass indexes kLanguageTable by
  // opcode without a bounds test.
  const std::vector<FlatEntry> entries = collect_script_ops(program);
  Diagnostics findings;

  // Label pass.
  std::unordered_map<std::string_view, std::uint32_t> labels;
  // Counted from the start of the program; base is added only when a label operand is encoded.
  std::uint32_t offset = 0;
  for (const FlatEntry& e : entries) {
    if (e.is_label) {
      auto [it, fresh] = labels.try_emplace(e.label, offset);
      if (!fresh) {
        findings.push_back(
            asm_finding("ASM_LABEL_TWICE", fmt::format("Label `{}` is defined twice.", e.label), e.line));
        // The later definition wins. This can only change further findings, since a duplicate
        // already rules out a byte result.
        it->second = offset;
      }
    } else {
      offset += instruction_length(e.opcode);
    }
  }

  Bytes out;
  out.reserve(offset + 1);
  // Pairs of byte offset and source line, in rising offset order, which the read-back uses to turn
  // a decoder position into a line.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> line_map;
  line_map.reserve(entries.size() + 1);

  // Encoding pass.
  for (const FlatEntry& e : entries) {
    if (e.is_label) continue;
    const LanguageRow& row = kLanguageTable[e.opcode];
    line_map.emplace_back(static_cast<std::uint32_t>(out.size()), e.line);
    out.push_back(e.opcode);
    if (e.operands.size() != row.count) {
      findings.push_back(
          asm_finding("ASM_ARITY", fmt::format("`{}` needs {} operands.", row.mnemonic, row.count), e.line));
      // The opcode is already out, so the rest of the length is filled: a short inn of eight bytes
      // gets seven zeros and later labels stay where the first pass put them.
      out.insert(out.end(), static_cast<std::size_t>(instruction_length(e.opcode) - 1), 0);
      continue;
    }
    for (std::size_t k = 0; k < row.count; ++k) {
      const OperandKind kind = row.operands[k].kind;
      const std::uint8_t width = operand_kind_width(kind);
      const OperandValue& v = e.operands[k];
      auto wrong_kind = [&] {
        findings.push_back(
            asm_finding("ASM_TYPE", fmt::format("`{}` got the wrong kind of operand.", row.mnemonic), e.line));
        put(out, 0, width);
      };
      switch (kind) {
        case OperandKind::Text: {
          if (!std::holds_alternative<PoolText>(v) && !std::holds_alternative<NewText>(v)) {
            wrong_kind();
            break;
          }
          auto at = resolve_text(v);
          if (!at) {
            findings.push_back(asm_finding("ASM_TEXT", std::move(at.error()), e.line));
            put(out, 0, width);
          } else {
            put(out, *at, width);
          }
          break;
        }
        case OperandKind::Code: {
          if (const auto* fixed = std::get_if<CodeTarget>(&v)) {
            // A fixed target is already a D offset, so base is not added, unlike for a label.
            put(out, fixed->at, width);
          } else if (const auto* label = std::get_if<LabelTarget>(&v)) {
            auto it = labels.find(label->name);
            if (it == labels.end()) {
              findings.push_back(
                  asm_finding("ASM_LABEL_UNKNOWN", fmt::format("No label `{}` in this program.", label->name), e.line));
              put(out, 0, width);
            } else {
              // Summed in 64 bits so that a large base cannot wrap back into range: 0xFFF0 + 0x20
              // is seen as 0x10010 and refused.
              const std::uint64_t target = static_cast<std::uint64_t>(base) + it->second;
              if (target >= 0x10000) {
                findings.push_back(asm_finding(
                    "ASM_REACH",
                    fmt::format("Label `{}` would be at D+0x{:X}, past the u16 operand reach.", label->name, target),
                    e.line));
                put(out, 0, width);
              } else {
                put(out, static_cast<std::int64_t>(target), width);
              }
            }
          } else {
            wrong_kind();
          }
          break;
        }
        case OperandKind::Walk: {
          if (const auto* walk = std::get_if<WalkOffset>(&v)) {
            put(out, walk->at, width);
          } else if (std::holds_alternative<NewPath>(v)) {
            findings.push_back(asm_finding(
                "ASM_PATH", "A new walk path has no place yet (the layout writes it, `ast::with_paths`).", e.line));
            put(out, 0, width);
          } else {
            wrong_kind();
          }
          break;
        }
        default: {
          const auto* n = std::get_if<std::int64_t>(&v);
          if (n == nullptr) {
            wrong_kind();
            break;
          }
          const KindRange r = operand_kind_range(kind);
          if (*n < r.min || *n > r.max) {
            findings.push_back(
                asm_finding("ASM_RANGE", fmt::format("{} is out of range ({}–{}).", *n, r.min, r.max), e.line));
            put(out, 0, width);
          } else {
            put(out, *n, width);
          }
          break;
        }
      }
    }
  }

  // Implied END.
  bool ends_in_end = false;
  // Only the last top-level statement counts. An end inside a closing if block or before a
  // trailing label does not, so END is still added, and a label at the very end gets an
  // instruction to point at.
  if (!program.empty()) {
    if (const auto* last = std::get_if<InstrStmt>(&program.back().v)) ends_in_end = last->opcode == op::end;
  }
  if (!ends_in_end) {
    line_map.emplace_back(static_cast<std::uint32_t>(out.size()), 0);
    out.push_back(op::end);
  }

  if (!findings.empty()) return std::unexpected(std::move(findings));

  // Read-back.
  auto decoded = decode_program_extent(out, 0);
  if (!decoded) {
    return std::unexpected(Diagnostics{asm_finding(
        "ASM_NO_END", "The program never reaches END outside a block: a `block_begin` is never closed.", 0)});
  }
  if (decoded->end < out.size()) {
    std::uint32_t line = 0;
    for (const auto& [at, l] : line_map) {
      if (at > decoded->last_at) break;
      line = l;
    }
    return std::unexpected(Diagnostics{asm_finding(
        "ASM_ENDS_EARLY",
        "The program stops here: an `end` outside every block ends it, so what follows can't be read back. Move it "
        "into a block or remove it.",
        line)});
  }
  return out;
}

}  // namespace tw::core::script
