/*
 * Fills the command table it is given by handing it to the four register functions of the scripts
 * area in turn.
 */
#include "editor/commands/scripts/scripts_area.hpp"

#include "editor/commands/scripts/chars.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/commands/scripts/npc.hpp"

namespace tw::editor::commands {

void register_scripts_area(dispatch::CommandTable& table) {
  register_chars_commands(table);
  register_edits_commands(table);
  register_events_commands(table);
  register_npc_commands(table);
}

}  // namespace tw::editor::commands
