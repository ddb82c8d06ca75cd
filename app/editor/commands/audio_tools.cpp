/*
 * Adapts the commands that list and remove songs and sounds to the agents' tool table. Each tool
 * body runs the matching command on the shared AppState, then either passes its error on unchanged
 * or wraps its result as JSON. The removals first read the JSON arguments into a typed struct, so
 * a malformed call ends before any state is looked up. The bodies become reachable by tool name
 * once register_audio_tools has run.
 */
#include "editor/commands/audio_tools.hpp"

#include <utility>

#include "editor/commands/gamedata.hpp"
#include "editor/commands/music.hpp"
#include "editor/commands/sounds.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"

namespace tw::editor::commands {

namespace json = core::json;

namespace {

// The lookup is dereferenced unchecked, so AppState has to be registered with the app before a
// tool runs.
state::AppState& audio_tool_state(dispatch::App& app) { return *app.states.find<state::AppState>(); }

// {files, project} of a removal.
template <class Reply>
json::Value removal_reply(const Reply& reply) {
  // Serves both kinds of removal, since it needs no more than a `files` range whose elements
  // convert to JSON and a `project`.
  json::Array files(reply.files.begin(), reply.files.end());
  json::Object out;
  out.insert_or_assign("files", std::move(files));
  out.insert_or_assign("project", mcp::project_summary_json(reply.project));
  return out;
}

}  // namespace

core::CommandResult<mcp::ToolOutput> list_music_tool(dispatch::App& app, const json::Value&) {
  auto list = music_list_run(audio_tool_state(app));
  if (!list) return std::unexpected(std::move(list.error()));
  return mcp::ToolOutput(json::to_value(*list));
}

core::CommandResult<mcp::ToolOutput> list_sounds_tool(dispatch::App& app, const json::Value&) {
  // Unlike the music list, this one also depends on the GameDataCache being registered.
  auto list = sound_list_run(audio_tool_state(app), *app.states.find<GameDataCache>());
  if (!list) return std::unexpected(std::move(list.error()));
  return mcp::ToolOutput(json::to_value(*list));
}

core::CommandResult<mcp::ToolOutput> remove_music_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::RemoveMusicArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto removed = music_remove_run(audio_tool_state(app), args->bgm, args->cue);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return mcp::ToolOutput(removal_reply(*removed));
}

core::CommandResult<mcp::ToolOutput> remove_sound_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::RemoveSoundArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto removed = sound_remove_run(audio_tool_state(app), args->bank, args->cue);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return mcp::ToolOutput(removal_reply(*removed));
}

void register_audio_tools() {
  mcp::set_tool_body("list_music", &list_music_tool);
  mcp::set_tool_body("list_sounds", &list_sounds_tool);
  mcp::set_tool_body("remove_music", &remove_music_tool);
  mcp::set_tool_body("remove_sound", &remove_sound_tool);
}

}  // namespace tw::editor::commands
