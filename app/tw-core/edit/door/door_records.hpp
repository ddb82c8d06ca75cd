#pragma once
// Door records and the records a project adds to trigger table 2: the 16-bit
// word form of every trigger record, the `DoorEdit` element of a pack's doors
// layer, and the checks an added record must pass.

#include <cstdint>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::door {

using trigger::TriggerRecord;

// One record added to trigger table 2, with the group and list it belongs to.
struct DoorEdit {
  TriggerRecord record;  // read back from a pack it carries its D offset
  std::int16_t chunk = 0;
  std::int16_t flag = 0;  // 0: in every list of the group
  friend bool operator==(const DoorEdit&, const DoorEdit&) = default;
};

// The record's u16 words in file order: 8 for a door, 4 otherwise.
std::vector<std::uint16_t> encode_trigger_record(const TriggerRecord& record);
void append_trigger_record(Bytes& out, const TriggerRecord& record);

// Same word form: the D offset plays no part.
bool same_record(const TriggerRecord& a, const TriggerRecord& b);
// Same chunk, same flag, same word form.
bool same_door_edit(const DoorEdit& a, const DoorEdit& b);
bool same_door_edits(const std::vector<DoorEdit>& a, const std::vector<DoorEdit>& b);

// DOOR_END_WORD, DOOR_OUTSIDE, DOOR_TYPE, DOOR_FACING, DOOR_ARRIVAL_OUTSIDE,
// tested in that order.
EditResult<void> check_added_trigger_record(const TriggerRecord& record);

}  // namespace tw::core::edit::door
