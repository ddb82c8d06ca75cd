/*
 * Hands the command table on to the trash commands' own registration function.
 */
#include "editor/commands/project/project_area.hpp"

#include "editor/commands/project/trash.hpp"

namespace tw::editor::commands {

void register_project_area(dispatch::CommandTable& table) {
  register_trash_commands(table);
}

}  // namespace tw::editor::commands
