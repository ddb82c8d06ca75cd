#pragma once
// The agents' music and sound tools over the Audio page's bodies:
//
//   list_music    the songs the project streams, and whether the base can
//   list_sounds   every bank that takes new sounds with its room, and the added sounds
//   stream_music  an audio file streamed as a song of a music bank (the
//                 music_import command's body)
//   remove_music  a streamed song taken out: the cue plays its sequence again
//   add_sound     an audio file added to a bank as a new sound effect (the
//                 sound_add command's body)
//   remove_sound  an added sound taken back out of its bank
//
// The list tools never look at their arguments. The changing ones answer
// the staged files and the project summary; the file an import or an add
// reads must be a regular file (a folder or a device answers IO).
// Handed to the agent server by register_audio_tools at startup.

#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/tool_args.hpp"
#include "tw-core/audio/sound_add.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"

namespace tw::editor::commands {

// stream_music's options: volume 0.8, stereo and 22050 Hz unless given,
// always normalised; the whole song loops unless `loopFrom` is null (plays
// once) or above 0 (loops back to that second).
core::edit::StreamOptions stream_music_options(const mcp::StreamMusicArgs& args);
// add_sound's options: rate and volume as given (the add's defaults when
// none), looping when `loop`, nothing else.
core::audio::SoundOptions add_sound_options(const mcp::AddSoundArgs& args);

core::CommandResult<mcp::ToolOutput> list_music_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> list_sounds_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_music_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_sound_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> stream_music_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> add_sound_tool(dispatch::App& app, const core::json::Value& arguments);

void register_audio_tools();

}  // namespace tw::editor::commands
