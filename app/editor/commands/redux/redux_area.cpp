/*
 * Passes the command table on to register_emu_commands, which adds the emulator commands.
 */
#include "editor/commands/redux/redux_area.hpp"

#include "editor/commands/redux/emu.hpp"

namespace tw::editor::commands {

void register_redux_area(dispatch::CommandTable& table) {
  register_emu_commands(table);
}

}  // namespace tw::editor::commands
