/*
 * Hands one command table to four register functions in turn, so the caller adds the area's bank,
 * movie, sound and music commands with one call.
 */
#include "editor/commands/audio/audio_area.hpp"

#include "editor/commands/audio/audio.hpp"
#include "editor/commands/audio/movies.hpp"
#include "editor/commands/audio/music.hpp"
#include "editor/commands/audio/sounds.hpp"

namespace tw::editor::commands {

void register_audio_area(dispatch::CommandTable& table) {
  register_audio_commands(table);
  register_movie_commands(table);
  register_sounds_commands(table);
  register_music_commands(table);
}

}  // namespace tw::editor::commands
