#pragma once
// Which entries of an NPC pack's offset table are freed, and whether a freed
// entry's bytes are still used by an entry that stays. The table holds the
// models first (`models` of them) and then the pose blocks; freed pose blocks
// are counted from the first pose block. Only the first `count` entries (and
// never more than the table holds) are considered.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tw-core/npc/freeable_blocks.hpp"

namespace tw::core::npc {

struct FreedTable {
  std::span<const std::uint32_t> offsets;
  std::uint32_t models = 0;
  const FreedBlocks& freed;
  std::size_t count = 0;
};

// Whether table index `index` is a freed model or a freed pose block.
bool freed_entry(std::size_t index, std::uint32_t models, const FreedBlocks& freed);

// Whether some freed entry starts at `offset`.
bool freed_entry_at_offset(const FreedTable& t, std::uint32_t offset);

// Whether an entry that is not freed has the same offset as entry `index`
// (the entry itself counts when it is not freed). False for an index outside
// the table.
bool offset_kept_elsewhere(const FreedTable& t, std::size_t index);

// The same for pose block `pose` (the entry `models + pose`).
bool pose_offset_kept_elsewhere(const FreedTable& t, std::uint8_t pose);

}  // namespace tw::core::npc
