#pragma once
// Trigger table 2 as the editor rewrites it: the retail table with every retail
// group, list and record kept in place and order, the added records around
// them; reading the added records back out of a project pack, and the order in
// which they come back.

#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::door {

// The added records of a rewritten table 2 (each with its project D offset in
// `record.at`), in table order; none when the project table is not one the
// writer makes.
std::optional<std::vector<DoorEdit>> list_added_trigger_records(const std::vector<trigger::TriggerGroup>& retail,
                                                                const std::vector<trigger::TriggerGroup>& project);

// The added records of a project pack (already without added characters).
EditResult<std::vector<DoorEdit>> diff_door_edits(ByteSpan retail, ByteSpan project);

// The edits in the order build_trigger_table2 writes and diff_door_edits
// reads them: per chunk (retail groups first), conditional flags in order of
// first appearance, then the unconditional ones.
EditResult<std::vector<DoorEdit>> expected_door_records(ByteSpan retail, const std::vector<DoorEdit>& edits);

// A complete trigger table 2: the retail one with the project's current bytes
// of its records, plus the edits.
EditResult<Bytes> build_trigger_table2(ByteSpan retail, const CurrentBytes& current, const std::vector<DoorEdit>& edits);

}  // namespace tw::core::edit::door
