#pragma once
// Adds the text area's commands to the command table (`register_text_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_text_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
