/*
 * Fills the command table it is given by passing it to four register functions in turn, so a
 * caller needs one call for the whole area.
 */
#include "editor/commands/gamedata/gamedata_area.hpp"

#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/gamedata/saves.hpp"
#include "editor/commands/gamedata/start.hpp"
#include "editor/commands/gamedata/walk.hpp"

namespace tw::editor::commands {

void register_gamedata_area(dispatch::CommandTable& table) {
  register_gamedata_commands(table);
  register_saves_commands(table);
  register_walk_commands(table);
  register_start_commands(table);
}

}  // namespace tw::editor::commands
