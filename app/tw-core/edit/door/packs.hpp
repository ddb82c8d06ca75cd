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

std::unexpected<EditError> tables_changed();

}  // namespace tw::core::edit::door
