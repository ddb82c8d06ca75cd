#pragma once
// A project pack's trigger records as the views show them: every retail
// record under its retail D offset (the key trigger writes and door
// retargets take), wherever the project pack now holds it, and the records
// the project added under their own.

#include <cstdint>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::text {

// One record the project added to trigger table 2: its project D offset and
// its place in the list of added records.
struct AddedTriggerRef {
  std::uint32_t at = 0;
  std::uint32_t index = 0;
  friend bool operator==(const AddedTriggerRef&, const AddedTriggerRef&) = default;
};

struct ChunkTriggerView {
  // The project's tables (table 1 groups, then table 2): retail records
  // relabelled with their retail offset, added records (and the copies of
  // unconditional added records in every list) with their own; the copies
  // of retail records inside added lists are left out.
  std::vector<trigger::TriggerGroup> groups;
  std::vector<AddedTriggerRef> added;
  friend bool operator==(const ChunkTriggerView&, const ChunkTriggerView&) = default;
};

// The project pack is given with its added characters. NPC_BAD_HEADER,
// TRIGGER_NO_TABLE, and the errors of the character and record readers.
EditResult<ChunkTriggerView> chunk_trigger_view(ByteSpan retail, ByteSpan project);

// For every retail door found in the project pack, in retail table order:
// (retail D offset, project D offset).
EditResult<std::vector<std::pair<std::uint32_t, std::uint32_t>>> pack_door_table_view(ByteSpan retail,
                                                                                     ByteSpan project);

}  // namespace tw::core::edit::text
