/*
 * Fills the command table it is given by calling the area's three register functions in turn,
 * keeping no state itself.
 */
#include "editor/commands/story/story_area.hpp"

#include "editor/commands/story/catalogue.hpp"
#include "editor/commands/story/scene.hpp"
#include "editor/commands/story/story.hpp"

namespace tw::editor::commands {

void register_story_area(dispatch::CommandTable& table) {
  register_catalogue_commands(table);
  register_scene_commands(table);
  register_story_commands(table);
}

}  // namespace tw::editor::commands
