#pragma once
// NPC packs for story tests: actors (slots 2 on; 0 and 1 hold the party)
// that each run one program, with an optional ladder of placement rungs that
// ends unconditional, and trigger records of the first table.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::testing {

inline constexpr std::uint8_t kStorySet = 0x04, kStoryClear = 0x05, kStoryIfFlag = 0x0B;

// A program of flag instructions, each [opcode, flag]; an if_flag gets an
// empty block. Ended by END.
Bytes flag_ops_program(std::initializer_list<std::pair<std::uint8_t, std::uint16_t>> ops);

struct StoryPackPlan {
  std::vector<Bytes> programs;
  std::vector<std::vector<std::uint16_t>> ladder_conditions;  // per program; empty: no conditions
  std::vector<PackTriggerGroup> table1;
};
Bytes story_pack(const StoryPackPlan& plan);

}  // namespace tw::core::testing
