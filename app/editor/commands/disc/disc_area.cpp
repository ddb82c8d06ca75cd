/*
 * Registers the disc, bases and files commands by handing one command table to each group's own
 * register function in turn.
 */
#include "editor/commands/disc/disc_area.hpp"

#include "editor/commands/disc/bases.hpp"
#include "editor/commands/disc/disc.hpp"
#include "editor/commands/disc/files.hpp"

namespace tw::editor::commands {

void register_disc_area(dispatch::CommandTable& table) {
  register_disc_commands(table);
  register_bases_commands(table);
  register_files_commands(table);
}

}  // namespace tw::editor::commands
