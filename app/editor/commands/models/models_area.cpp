/*
 * Fills one command table by handing it to the render3d, textures, anim and model registrars in
 * turn; it keeps no state of its own.
 */
#include "editor/commands/models/models_area.hpp"

#include "editor/commands/models/anim.hpp"
#include "editor/commands/models/model.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/commands/models/textures.hpp"

namespace tw::editor::commands {

void register_models_area(dispatch::CommandTable& table) {
  register_render3d_commands(table);
  register_textures_commands(table);
  register_anim_commands(table);
  register_model_commands(table);
}

}  // namespace tw::editor::commands
