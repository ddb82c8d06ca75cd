#pragma once
// Adds the models area's commands to the command table (`register_render3d_commands`,
// `register_textures_commands`, `register_anim_commands`, `register_model_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_models_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
