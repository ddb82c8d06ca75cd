#pragma once
// Adds the world area's commands to the command table (`register_layer_commands`,
// `register_journal_commands`, `register_chunk_import_commands`, `register_variant_commands`,
// `register_door_commands`, `register_new_area_commands`, `register_pack_record_commands`,
// `register_spot_commands`, `register_blank_commands`, `register_world_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_world_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
