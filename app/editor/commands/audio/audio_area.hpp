#pragma once
// Adds the audio area's commands to the command table (`register_audio_commands`,
// `register_movie_commands`, `register_sounds_commands`, `register_music_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_audio_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
