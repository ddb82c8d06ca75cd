/*
 * Forwards the command table to `register_inproc_commands` and adds no command itself.
 */
#include "editor/commands/play/play_area.hpp"

#include "editor/commands/play/inproc.hpp"

namespace tw::editor::commands {

void register_play_area(dispatch::CommandTable& table) {
  register_inproc_commands(table);
}

}  // namespace tw::editor::commands
