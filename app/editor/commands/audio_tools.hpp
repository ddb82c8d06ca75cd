#pragma once
// The agents' music and sound tools over the Audio page's bodies:
//
//   list_music    the songs the project streams, and whether the base can
//   list_sounds   every bank that takes new sounds with its room, and the added sounds
//   remove_music  a streamed song taken out: the cue plays its sequence again
//   remove_sound  an added sound taken back out of its bank
//
// The list tools never look at their arguments. The removals answer the
// staged files and the project summary.
// Handed to the agent server by register_audio_tools at startup.

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::commands {

core::CommandResult<mcp::ToolOutput> list_music_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> list_sounds_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_music_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> remove_sound_tool(dispatch::App& app, const core::json::Value& arguments);

void register_audio_tools();

}  // namespace tw::editor::commands
