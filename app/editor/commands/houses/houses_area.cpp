/*
 * Registers the house-inside commands first, then the house commands, on the one table the caller
 * passes in.
 */
#include "editor/commands/houses/houses_area.hpp"

#include "editor/commands/houses/house.hpp"
#include "editor/commands/houses/house_inside.hpp"

namespace tw::editor::commands {

void register_houses_area(dispatch::CommandTable& table) {
  register_house_inside_commands(table);
  register_house_commands(table);
}

}  // namespace tw::editor::commands
