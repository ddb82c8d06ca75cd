#pragma once
// Adds the story area's commands to the command table (`register_catalogue_commands`,
// `register_scene_commands`, `register_story_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_story_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
