/*
 * Looks for programs that can be encoded but would misbehave in the game or refer to something the
 * pack or project does not have. The tree is flattened, stripped of labels and walked once; each
 * instruction is tested against the limits in the context while a stack follows the nesting of
 * blocks. Findings gather in one list, and block faults that show only at the end are added after
 * the walk. A final sort then puts everything in line order. Nothing is changed in the program,
 * and warnings and errors share the same list.
 */
#include "tw-core/script/checker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::script {

namespace {

// Names ending in Last or Max hold the largest accepted value, while those ending in Count or
// Slots are one past it, so the comparisons below differ between > and >=.
constexpr std::int64_t kRetailChunkLast = 523;
constexpr std::int64_t kNewAreaFirst = 1328;
constexpr std::int64_t kNewAreaLast = 2499;
constexpr std::int64_t kShopCount = 23;
constexpr std::int64_t kCutsceneCount = 16;
constexpr std::int64_t kFieldSlots = 87;
constexpr std::size_t kObjectiveBytes = 103;
constexpr std::uint16_t kWalkDirMax = 4095;
constexpr std::size_t kWalkWordsMax = 32;
constexpr std::uint16_t kIgnoredFlag = 0x0F8;

// Holds the context by reference, so the context must outlive it. Findings are kept in the order
// they are made until check_program sorts them.
struct Checker {
  const CheckContext& ctx;
  Diagnostics out;

  void add(std::uint32_t line, Severity level, std::string code, std::string message) {
    out.push_back(ScriptDiagnostic{std::move(message), std::move(code), line, 0, level});
  }

  std::string area_list() const {
    std::string s;
    for (std::size_t i = 0; i < ctx.new_areas.size(); ++i) {
      if (i != 0) s += ", ";
      s += std::to_string(ctx.new_areas[i]);
    }
    return s;
  }

  // Accepts a retail id or a new-area id that the project really lists. The message depends on
  // both facts: with no new areas, 1328 is told to make one, while 600 is only told the retail
  // range.
  void chunk(std::int64_t e, std::uint32_t line) {
    if (e >= 0 && e <= kRetailChunkLast) return;
    const bool new_id = e >= kNewAreaFirst && e <= kNewAreaLast;
    // The range test comes first, so the cast to unsigned never sees a negative id.
    if (new_id &&
        std::find(ctx.new_areas.begin(), ctx.new_areas.end(), static_cast<std::uint32_t>(e)) != ctx.new_areas.end()) {
      return;
    }
    std::string message;
    if (new_id && ctx.new_areas.empty()) {
      message =
          fmt::format("chunk/{} is a new-area id, and the project has no new areas. Make one in the world editor.", e);
    } else if (new_id) {
      message = fmt::format("The project has no new area chunk/{} (it has {}).", e, area_list());
    } else if (ctx.new_areas.empty()) {
      message = fmt::format("There is no chunk/{} (0–523).", e);
    } else {
      message = fmt::format("There is no chunk/{} (0–523, or the project's new areas {}).", e, area_list());
    }
    add(line, Severity::Error, "CHUNK_RANGE", std::move(message));
  }

  // Two limits with different weight: in a pack of 10 actors, slot 9 passes, 10 to 86 give a
  // warning and 87 an error.
  void actor(std::int64_t v, std::uint32_t line) {
    if (v >= kFieldSlots) {
      add(line, Severity::Error, "ACTOR_RANGE", fmt::format("Actor {} is past the 87 field slots.", v));
    } else if (v >= static_cast<std::int64_t>(ctx.actor_count)) {
      // Without the zero case, the unsigned subtraction would wrap for a pack with no actors.
      const std::uint32_t last = ctx.actor_count == 0 ? 0 : ctx.actor_count - 1;
      add(line, Severity::Warning, "ACTOR_RANGE",
          fmt::format("This pack has {} actors (0–{}); slot {} is empty.", ctx.actor_count, last, v));
    }
  }

  // Expects an opcode that has a table row, as the row is fetched without a test. The next
  // argument is the following instruction, or null at the end of the program.
  void instruction(const FlatEntry& e, const FlatEntry* next) {
    const LanguageRow& row = kLanguageTable[e.opcode];
    const std::uint32_t line = e.line;
    // Null for a missing operand or one that is not a number. The rules below then skip it, and
    // the assembler reports such operands as ASM_ARITY or ASM_TYPE.
    auto num = [&](std::size_t k) -> const std::int64_t* {
      return k < e.operands.size() ? std::get_if<std::int64_t>(&e.operands[k]) : nullptr;
    };
    // Flags.
    if (e.opcode == op::set || e.opcode == op::clear || e.opcode == op::if_flag || e.opcode == op::chest) {
      if (const std::int64_t* v = num(0)) {
        // The count itself is already out of range: with 0x200 flags, 0x1FF is the last to pass.
        if (*v >= static_cast<std::int64_t>(ctx.flag_count)) {
          const char* consequence = e.opcode == op::clear ? "would clear a bit past the flag array and corrupt memory"
                                                          : "stops the game with “Event flag over”";
          add(line, Severity::Error, "FLAG_RANGE",
              fmt::format("Flag 0x{:03X} is past 0x{:03X}: `{}` {}.", static_cast<std::uint64_t>(*v),
                          ctx.flag_count == 0 ? 0u : ctx.flag_count - 1, row.mnemonic, consequence));
        } else if (e.opcode == op::set && *v == kIgnoredFlag) {
          add(line, Severity::Warning, "FLAG_F8", "Flag 0x0F8 is ignored by SetEventFlag, so this does nothing.");
        }
      }
    }
    // Unsupported opcodes.
    if (e.opcode == op::if_flag2 || e.opcode == op::goto2 || e.opcode == op::choice_n) {
      add(line, Severity::Error, "ASM_UNSUPPORTED",
          fmt::format("`{}` is unused in retail and its encoding is unverified, so the assembler doesn't write it.",
                      row.mnemonic));
    }
    // Chunks.
    for (std::size_t k = 0; k < row.count && k < e.operands.size(); ++k) {
      if (row.operands[k].kind != OperandKind::Chunk) continue;
      if (const std::int64_t* v = num(k)) chunk(*v, line);
    }
    // Opcode ranges.
    if (const std::int64_t* v = num(0)) {
      switch (e.opcode) {
        case op::shop:
          if (*v >= kShopCount) {
            add(line, Severity::Error, "SHOP_RANGE",
                fmt::format("There are {} shops (0–{}).", kShopCount, kShopCount - 1));
          }
          break;
        case op::warp:
          // Both ends are tested since the operand is signed: the assembler encodes a facing of -2
          // without complaint, and only this rule reports it.
          if (*v < 0 || *v > 7) {
            add(line, Severity::Error, "WARP_FACING", fmt::format("Facing {} isn't 0–7 (eighths of a turn).", *v));
          }
          break;
        case op::cutscene:
          if (*v >= kCutsceneCount) {
            add(line, Severity::Error, "CUTSCENE_RANGE",
                fmt::format("Canned tasks are 0–{}; a higher index jumps through memory past the table.",
                            kCutsceneCount - 1));
          }
          break;
        default:
          break;
      }
    }
    switch (e.opcode) {
      case op::actor_anim:
      case op::cam_actor:
      case op::turn:
      case op::about:
      case op::cam_focus:
        if (const std::int64_t* v = num(0)) actor(*v, line);
        break;
      // The one opcode here whose first two operands are both actor slots.
      case op::face_actor:
        if (const std::int64_t* v = num(0)) actor(*v, line);
        if (const std::int64_t* v = num(1)) actor(*v, line);
        break;
      default:
        break;
    }
    // Operand references.
    for (const OperandValue& v : e.operands) {
      if (const auto* pool = std::get_if<PoolText>(&v)) {
        if (!ctx.text_starts.contains(pool->offset)) {
          add(line, Severity::Error, "TEXT_REF",
              fmt::format("No string of this pack starts at @0x{:04X}.", pool->offset));
        }
      } else if (const auto* text = std::get_if<NewText>(&v)) {
        // Measured for new text only; a pool string is just looked up by its start. 103 bytes pass
        // and 104 do not, because the NUL needs the last place.
        if (e.opcode == op::objective && text->bytes.size() > kObjectiveBytes) {
          add(line, Severity::Error, "OBJECTIVE_LONG",
              fmt::format("The objective is {} bytes; the quest-log buffer takes 103 plus the NUL, and the copy "
                          "has no bound.",
                          text->bytes.size()));
        }
      } else if (const auto* code = std::get_if<CodeTarget>(&v)) {
        if (!ctx.code_starts.contains(code->at)) {
          add(line, Severity::Error, "CODE_REF",
              fmt::format("@0x{:04X} is not the start of an instruction in this pack's retail code.", code->at));
        }
      } else if (const auto* walk = std::get_if<WalkOffset>(&v)) {
        if (walk->at >= ctx.d_span) {
          add(line, Severity::Error, "WALK_REF",
              fmt::format("@0x{:04X} is outside the pack's walk data (D-span 0x{:X}).", walk->at, ctx.d_span));
        }
      } else if (const auto* path = std::get_if<NewPath>(&v)) {
        if (!trigger::inside_chunk(path->x) || !trigger::inside_chunk(path->z)) {
          add(line, Severity::Error, "WALK_OUTSIDE",
              fmt::format("({}, {}) is outside the chunk (−2048…2047).", path->x, path->z));
        }
        if (path->dir > kWalkDirMax) {
          add(line, Severity::Error, "WALK_DIR", fmt::format("Facing {} is out of range (0–4095).", path->dir));
        }
        // 32 words are still accepted.
        if (path->words.size() > kWalkWordsMax) {
          add(line, Severity::Error, "WALK_LONG", fmt::format("{} walk words; keep it to 32.", path->words.size()));
        }
      }
    }
    // Blocks after a condition.
    if (is_if_card(e.opcode) && (next == nullptr || next->opcode != op::block_begin)) {
      // Reached also when the condition is the last instruction. A label between the condition and
      // its block does not count, since labels are removed before the walk.
      add(line, Severity::Warning, "COND_NO_BLOCK",
          fmt::format("`{}` without a block: when it fails, the skip scans forward to the next ELSE marker.",
                      row.mnemonic));
    }
  }
};

}  // namespace

Diagnostics check_program(const Statements& program, const CheckContext& context) {
  // A tree from the visual editor may name an opcode no table row has.
  if (auto bad = find_bad_opcode(program)) return {std::move(*bad)};

  std::vector<FlatEntry> entries = collect_script_ops(program);
  // Labels produce no bytes, so without them the next entry is the instruction that really follows
  // in the encoded program.
  std::erase_if(entries, [](const FlatEntry& e) { return e.is_label; });

  Checker c{context, {}};
  struct Open {
    std::uint32_t line;
    bool has_else;
  };
  // Blocks not yet closed, innermost last, each with the line that opened it.
  std::vector<Open> open;
  // Lines of ELSE markers met outside every block and not yet matched by a later ENDIF.
  std::vector<std::uint32_t> stray_else;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const FlatEntry& e = entries[i];
    c.instruction(e, i + 1 < entries.size() ? &entries[i + 1] : nullptr);
    if (e.opcode == op::block_begin) {
      open.push_back({e.line, false});
    } else if (e.opcode == op::block_else) {
      if (!open.empty()) {
        // An ELSE belongs to the innermost open block; a second one in the same block changes
        // nothing.
        open.back().has_else = true;
      } else {
        stray_else.push_back(e.line);
      }
    } else if (e.opcode == op::block_end) {
      if (!open.empty()) {
        // Copied, because a reference into the vector would dangle after pop_back.
        const Open top = open.back();
        open.pop_back();
        if (!top.has_else) {
          c.add(top.line, Severity::Error, "BLOCK_NO_ELSE",
                "This block has no ELSE marker: when its condition fails, the skip runs past ENDIF into the next "
                "program.");
        }
      } else if (!stray_else.empty()) {
        // A later ENDIF outside every block cancels the most recent stray ELSE, so that pair gives
        // no finding, while an ENDIF with nothing to cancel gets the warning.
        stray_else.pop_back();
      } else {
        c.add(e.line, Severity::Warning, "BLOCK_STRAY_END", "This ENDIF closes nothing (harmless when executed).");
      }
    }
  }
  // What is left on the stack was never closed. These findings carry the opening line, so the sort
  // moves them up to it.
  for (const Open& o : open) c.add(o.line, Severity::Error, "BLOCK_UNCLOSED", "This block is never closed.");
  for (std::uint32_t line : stray_else) {
    c.add(line, Severity::Error, "BLOCK_STRAY_ELSE",
          "This ELSE marker is outside every block and no ENDIF follows: executing it skips into the next program.");
  }
  // By line, then errors before warnings. Being stable, it keeps findings of equal line and level
  // in the order they were made.
  std::stable_sort(c.out.begin(), c.out.end(), [](const ScriptDiagnostic& a, const ScriptDiagnostic& b) {
    if (a.line != b.line) return a.line < b.line;
    return a.level == Severity::Error && b.level != Severity::Error;
  });
  // A member of a local object is not moved implicitly on return, so the list would be copied
  // without the explicit move.
  return std::move(c.out);
}

}  // namespace tw::core::script
