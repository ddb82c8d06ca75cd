#pragma once
// A script's statements flattened in bytecode order, as the checks walk them,
// and the opcodes those checks look at.

#include <cstdint>
#include <optional>
#include <vector>

namespace tw::core::script {

// An operand as the checks see it: a plain number, or some other kind
// (a text, a label, a name) that no id check applies to.
struct ScriptOperand {
  std::optional<std::int64_t> number;

  friend bool operator==(const ScriptOperand&, const ScriptOperand&) = default;
};

struct ScriptOp {
  std::uint8_t opcode = 0;
  std::uint32_t line = 0;
  std::vector<ScriptOperand> operands;

  friend bool operator==(const ScriptOp&, const ScriptOp&) = default;
};

namespace opcodes {
inline constexpr std::uint8_t set = 0x04;
inline constexpr std::uint8_t clear = 0x05;
inline constexpr std::uint8_t inn = 0x06;
inline constexpr std::uint8_t battle = 0x08;
inline constexpr std::uint8_t if_flag = 0x0B;
inline constexpr std::uint8_t cam_speaker = 0x13;
inline constexpr std::uint8_t warp = 0x19;
inline constexpr std::uint8_t chest = 0x28;
inline constexpr std::uint8_t if_flag2 = 0x2D;
inline constexpr std::uint8_t cam_speaker_nb = 0x45;
// Runs only on engines with the extension (sub-op 0: run an overlay).
inline constexpr std::uint8_t ext = 0x4A;
}  // namespace opcodes

}  // namespace tw::core::script
