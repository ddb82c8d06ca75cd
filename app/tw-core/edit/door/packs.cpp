/*
 * Turns failed header and table 2 parses into edit errors that name the pack at fault. pack_header
 * comes first: table2_of takes its result together with the same pack bytes and uses it to find
 * the D section.
 */
#include "tw-core/edit/door/packs.hpp"

namespace tw::core::edit::door {

namespace {
std::string_view name_of(Which which) { return which == Which::Retail ? "retail" : "project's"; }
}  // namespace

EditResult<npc::NpcPackHeader> pack_header(ByteSpan pack, Which which) {
  auto h = npc::parse_npc_pack_header(pack);
  if (!h) return edit_error("NPC_BAD_HEADER", "The {} pack has no header.", name_of(which));
  return std::move(*h);
}

EditResult<std::vector<trigger::TriggerGroup>> table2_of(const npc::NpcPackHeader& header, ByteSpan pack,
                                                         Which which) {
  // Read as signed, pass1 values from 0x8000 up turn negative, so 0xFFFF becomes -1 and gives an
  // empty table just as 0 does, with no parse.
  const auto pass1 = static_cast<std::int16_t>(header.pass1);
  if (pass1 <= 0) return std::vector<trigger::TriggerGroup>{};
  auto groups = trigger::parse_trigger_table(npc::npc_pack_d_section(header, pack), static_cast<std::uint64_t>(pass1), 1);
  if (!groups) return edit_error("TRIGGER_NO_TABLE", "The {} pack's trigger table 2 doesn't parse.", name_of(which));
  return std::move(*groups);
}

EditError door_table_changed_error() {
  return {"DOOR_TABLE_CHANGED", "This pack's trigger tables aren't ones the editor wrote. Revert the pack."};
}

EditError door_table2_changed_error() {
  return {"DOOR_TABLE_CHANGED", "This pack's trigger table 2 isn't one the editor wrote. Revert the pack."};
}

}  // namespace tw::core::edit::door
