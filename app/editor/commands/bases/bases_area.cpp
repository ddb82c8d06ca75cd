/*
 * Puts the two bases command groups, base fetching and content packs, into the command table it is
 * given.
 */
#include "editor/commands/bases/bases_area.hpp"

#include "editor/commands/bases/base_fetch.hpp"
#include "editor/commands/bases/packs.hpp"

namespace tw::editor::commands {

void register_bases_area(dispatch::CommandTable& table) {
  register_base_fetch_commands(table);
  register_packs_commands(table);
}

}  // namespace tw::editor::commands
