/*
 * Forwards the area's registration to register_updates_commands, which adds the commands
 * themselves.
 */
#include "editor/commands/updates/updates_area.hpp"

#include "editor/commands/updates/updates.hpp"

namespace tw::editor::commands {

void register_updates_area(dispatch::CommandTable& table) {
  register_updates_commands(table);
}

}  // namespace tw::editor::commands
