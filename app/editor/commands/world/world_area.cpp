/*
 * Fills one command table by handing the same reference to the registration function of one
 * command group after another, so the caller's table is changed in place and nothing is returned.
 */
#include "editor/commands/world/world_area.hpp"

#include "editor/commands/world/blank.hpp"
#include "editor/commands/world/chunk_import.hpp"
#include "editor/commands/world/doors.hpp"
#include "editor/commands/world/journal.hpp"
#include "editor/commands/world/layers.hpp"
#include "editor/commands/world/new_area.hpp"
#include "editor/commands/world/pack_records.hpp"
#include "editor/commands/world/spots.hpp"
#include "editor/commands/world/variants.hpp"
#include "editor/commands/world/world.hpp"

namespace tw::editor::commands {

void register_world_area(dispatch::CommandTable& table) {
  // Including a group's header adds no command; a new group also needs its own call in this list.
  edits::register_layer_commands(table);
  edits::register_journal_commands(table);
  edits::register_chunk_import_commands(table);
  edits::register_variant_commands(table);
  register_door_commands(table);
  register_new_area_commands(table);
  register_pack_record_commands(table);
  register_spot_commands(table);
  register_blank_commands(table);
  register_world_commands(table);
}

}  // namespace tw::editor::commands
