#pragma once
// Header and trigger-table-2 reading shared by the door operations, with the
// codes and sentences they report.

#include <string_view>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::door {

enum class Which { Retail, Project };

// NPC_BAD_HEADER "The retail pack has no header." / "The project's pack has no header.".
EditResult<npc::NpcPackHeader> pack_header(ByteSpan pack, Which which);
// Table 2 at pass1 (none when pass1 as i16 is not positive); TRIGGER_NO_TABLE
// when it does not parse.
EditResult<std::vector<trigger::TriggerGroup>> table2_of(const npc::NpcPackHeader& header, ByteSpan pack, Which which);

// DOOR_TABLE_CHANGED "This pack's trigger tables aren't ones the editor
// wrote. Revert the pack.": the one refusal of a project pack whose trigger
// tables don't extend the retail ones (fewer actor records, a retail table
// that can't be lined up, a record shorter than the retail one).
EditError door_table_changed_error();
// DOOR_TABLE_CHANGED "This pack's trigger table 2 isn't one the editor wrote.
// Revert the pack.": reading the added records back found fewer groups than
// retail, or added records that can't be told apart.
EditError door_table2_changed_error();

}  // namespace tw::core::edit::door
