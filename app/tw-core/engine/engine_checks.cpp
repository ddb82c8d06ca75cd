/*
 * Looks through parsed script instructions and returns findings, without changing the script.
 * check_ext_ops gives errors that depend on the profile's tier2_ext; check_reserved_ids gives
 * notes, using operand_kind to pick the operands that are ids and find_reserved_range to look them
 * up in the profile's lists. Both depend only on their arguments, so the caller chooses the
 * profile.
 */
#include "tw-core/engine/engine_checks.hpp"

#include <fmt/format.h>

#include <limits>

namespace tw::core::engine {
namespace {

using script::ScriptDiagnostic;
using script::ScriptOp;
using script::Severity;
namespace op = script::opcodes;

enum class IdKind { None, Flag, Chunk, Battle };

// Which operands of an instruction are ids the engine may reserve.
IdKind operand_kind(std::uint8_t opcode, std::size_t index) {
  switch (opcode) {
    case op::set:
    case op::clear:
    case op::if_flag:
    case op::chest:
    case op::if_flag2:
      return index == 0 ? IdKind::Flag : IdKind::None;
    case op::inn:
    case op::cam_speaker:
    case op::cam_speaker_nb:
      return index == 0 ? IdKind::Chunk : IdKind::None;
    case op::warp:
      return index == 1 ? IdKind::Chunk : IdKind::None;
    case op::battle:
      return index == 0 ? IdKind::Battle : IdKind::None;
    default:
      return IdKind::None;
  }
}

}  // namespace

std::vector<ScriptDiagnostic> check_ext_ops(const EngineProfile& profile, std::span<const ScriptOp> ops) {
  std::vector<ScriptDiagnostic> out;
  for (const auto& s : ops) {
    if (s.opcode != op::ext) continue;
    if (profile.tier2_ext == 0) {
      out.push_back({"`ext` runs only on a Brimvale base: the retail VM hangs on opcode 0x4A.", "EXT_NEEDS_BRIMVALE",
                     s.line, 0, Severity::Error});
      // One finding per instruction is enough: the sub-op doesn't matter when `ext` can't run at
      // all.
      continue;
    }
    // A missing first operand, or one without a number, is passed over here, as there is no value
    // to judge.
    if (!s.operands.empty() && s.operands[0].number && *s.operands[0].number != 0) {
      out.push_back({fmt::format("This base's `ext` has no sub-op {} (0: run an overlay).", *s.operands[0].number),
                     "EXT_SUB", s.line, 0, Severity::Error});
    }
  }
  return out;
}

std::vector<ScriptDiagnostic> check_reserved_ids(const EngineProfile& profile, std::span<const ScriptOp> ops) {
  std::vector<ScriptDiagnostic> out;
  for (const auto& s : ops) {
    for (std::size_t i = 0; i < s.operands.size(); ++i) {
      const auto& number = s.operands[i].number;
      // The range test has to come before the cast: 0x1000000F0 cut to 32 bits would be 0xF0 and
      // be reported as that flag.
      if (!number || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max()) continue;
      const auto id = static_cast<std::uint32_t>(*number);
      switch (operand_kind(s.opcode, i)) {
        case IdKind::None:
          break;
        case IdKind::Flag:
          // No match means no finding; a match takes its wording from the item found.
          if (const auto* item = find_reserved_range(profile.flags, id)) {
            out.push_back({fmt::format("Flag 0x{:03X} is read by the engine: {}.", id, item->why), "ENGINE_FLAG",
                           s.line, 0, Severity::Info});
          }
          break;
        case IdKind::Chunk:
          if (const auto* item = find_reserved_range(profile.chunks, id)) {
            out.push_back({fmt::format("chunk/{} has code of its own: {}.", id, item->why), "ENGINE_CHUNK", s.line,
                           0, Severity::Info});
          }
          break;
        case IdKind::Battle:
          if (const auto* item = find_reserved_range(profile.battles, id)) {
            out.push_back({fmt::format("Battle 0x{:03X}: {}.", id, item->why), "ENGINE_BATTLE", s.line, 0,
                           Severity::Info});
          }
          break;
      }
    }
  }
  return out;
}

}  // namespace tw::core::engine
