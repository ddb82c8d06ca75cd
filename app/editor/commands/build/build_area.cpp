/*
 * Registers the build commands and the patcher commands in the one command table it is given.
 */
#include "editor/commands/build/build_area.hpp"

#include "editor/commands/build/build.hpp"
#include "editor/commands/build/patcher.hpp"

namespace tw::editor::commands {

void register_build_area(dispatch::CommandTable& table) {
  register_build_commands(table);
  register_patcher_commands(table);
}

}  // namespace tw::editor::commands
