#pragma once
// Retail trigger records changed in place, where the project pack holds
// them: a trigger write moves a record's box (or puts the retail one back), a
// door retarget sends a door elsewhere (or back). Every record is addressed by
// its retail D offset. Edits of a list apply whole or not at all. Beside
// them, what a project pack has changed against retail: the moved records,
// the retargeted doors and the emptied records (moved out of every area to
// (28672, 28672)). The readings fail on a pack they can't read, so a damaged
// pack never reads as an unedited one.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::text {

// Where an emptied record stands: outside the -2048..2047 of every area.
inline constexpr std::int16_t kEmptiedPosition = 0x7000;

// One door retarget as the pack takes it: the door's retail D offset and its
// new destination, none for the retail one.
struct DoorRetargetWrite {
  std::uint32_t at = 0;
  std::optional<DoorDest> dest;
  friend bool operator==(const DoorRetargetWrite&, const DoorRetargetWrite&) = default;
};

// The first record of the decoded tables (table 1 groups, then table 2; lists
// and records in order) standing at D offset `at`.
std::optional<trigger::TriggerRecord> find_trigger_record(const std::vector<trigger::TriggerGroup>& tables,
                                                          std::uint32_t at);

// The project pack (with its added characters) with the writes applied in
// order. NPC_BAD_HEADER, TRIGGER_LAYOUT_CHANGED, TRIGGER_NO_TABLE,
// TRIGGER_NOT_A_RECORD, TRIGGER_HALF_WRITE, TRIGGER_RESERVED_X, and the errors
// of the character and record readers.
EditResult<Bytes> apply_trigger_writes(ByteSpan retail, ByteSpan project, const std::vector<TriggerWrite>& writes);

// The same for door retargets: DOOR_NOT_A_DOOR, DOOR_FACING,
// DOOR_ARRIVAL_OUTSIDE, DOOR_END_WORD besides. Added conditional lists that
// copy a retargeted door are rewritten with its new destination.
EditResult<Bytes> apply_door_retargets(ByteSpan retail, ByteSpan project,
                                       const std::vector<DoorRetargetWrite>& retargets);

// Every retail record whose position the project changed, in table order.
// NPC_BAD_HEADER, TRIGGER_LAYOUT_CHANGED, TRIGGER_NO_TABLE, TRIGGER_NOT_A_RECORD
// and the record map's errors.
EditResult<std::vector<house::TriggerMove>> diff_trigger_writes(ByteSpan retail, ByteSpan project);
// Every retail door whose destination (chunk, arrival, facing, pack) the
// project changed, in table order; the same errors.
EditResult<std::vector<DoorRetargetRow>> diff_door_retargets(ByteSpan retail, ByteSpan project);
// The `at` of every moved record standing at the emptied position.
EditResult<std::vector<std::uint32_t>> list_emptied_triggers(ByteSpan retail, ByteSpan project);

}  // namespace tw::core::edit::text
