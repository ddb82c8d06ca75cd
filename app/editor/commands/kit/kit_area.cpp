/*
 * Fills the command table with the kit's library commands first, then its run commands, in one
 * call.
 */
#include "editor/commands/kit/kit_area.hpp"

#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"

namespace tw::editor::commands {

void register_kit_area(dispatch::CommandTable& table) {
  register_kit_commands(table);
  register_kit_run_commands(table);
}

}  // namespace tw::editor::commands
