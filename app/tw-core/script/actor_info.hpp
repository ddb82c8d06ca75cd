#pragma once
// What the scene lists read about one actor of an NPC pack: its display name
// from its program, and the placement condition of its ladder.

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::script {

// The plain text of the line named by the first instruction of the program at
// `program` (a D offset) that carries a text operand; nothing when the program
// does not decode, has no such instruction, or the text is empty.
std::optional<std::string> actor_display_name(ByteSpan d_section, std::uint32_t program);

struct LadderCondition {
  std::uint16_t kind = 0;  // 1: placed only while `flag` is set; 0: no condition
  std::uint16_t flag = 0;
  friend bool operator==(const LadderCondition&, const LadderCondition&) = default;
};

// The placement condition of the ladder at `ladder` (a D offset): kind 1 and
// the flag of its first conditional rung when that rung places the actor (a
// position or an arrival) and the ladder's unconditional last rung leaves it
// absent; (0, 0) for an offset of 0 and for every other ladder.
LadderCondition ladder_condition(ByteSpan d_section, std::uint32_t ladder);

}  // namespace tw::core::script
