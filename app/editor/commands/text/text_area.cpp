/*
 * Hands the command table to register_text_commands and adds nothing itself.
 */
#include "editor/commands/text/text_area.hpp"

#include "editor/commands/text/text.hpp"

namespace tw::editor::commands {

void register_text_area(dispatch::CommandTable& table) {
  register_text_commands(table);
}

}  // namespace tw::editor::commands
