/*
 * Turns an agent's tool calls into runs of the music and sound bodies and packs their results as
 * JSON. A changing tool reads its arguments into a typed struct, runs the body and builds the
 * reply; the two that take a file also check its path and build options in between. The first step
 * that fails ends the call with its own error. Nothing is kept here between calls: the project and
 * game data are looked up in the app's states when a tool runs.
 */
#include "editor/commands/audio/audio_tools.hpp"

#include <utility>

#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/commands/audio/music.hpp"
#include "editor/commands/audio/sounds.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"

namespace tw::editor::commands {

namespace json = core::json;

namespace {

// The result of find is dereferenced at once, so the app must already hold an AppState when a tool
// runs.
state::AppState& audio_tool_state(dispatch::App& app) { return *app.states.find<state::AppState>(); }

// An empty list comes out as [] and not null, so a reply keeps its array even with nothing to
// report.
json::Array text_list(const std::vector<std::string>& texts) { return json::Array(texts.begin(), texts.end()); }

// {files, project} of a removal.
template <class Reply>
json::Value removal_reply(const Reply& reply) {
  // Serves both removals, as it needs only the members files and project of whatever reply type it
  // is given.
  json::Object out;
  out.insert_or_assign("files", text_list(reply.files));
  out.insert_or_assign("project", mcp::project_summary_json(reply.project));
  return out;
}

}  // namespace

core::edit::StreamOptions stream_music_options(const mcp::StreamMusicArgs& args) {
  namespace loop = core::edit::stream_loop;
  core::edit::StreamOptions options;
  // value_or treats an argument left out and one given as null alike: both get the default.
  options.volume = args.volume.value_or(0.8f);
  options.stereo = args.stereo.value_or(true);
  // No argument feeds this, so an agent cannot switch it off.
  options.normalize = true;
  options.rate = args.rate.value_or(22050);
  // Empty means the agent wrote null. A loopFrom left out must arrive as a number not above 0, or
  // the default would be to play once.
  if (!args.loop_from) {
    options.looping.value = loop::Off{};
  } else if (*args.loop_from > 0) {
    // 12.5 gives From{12.5}, while 0 and -3 fall through to Whole.
    options.looping.value = loop::From{*args.loop_from};
  } else {
    options.looping.value = loop::Whole{};
  }
  return options;
}

core::audio::SoundOptions add_sound_options(const mcp::AddSoundArgs& args) {
  core::audio::SoundOptions options;
  // Rate and volume stay optional, so an empty one is passed on for the add to decide; only
  // looping is settled here.
  options.rate = args.rate;
  options.volume = args.volume;
  options.looping = args.loop.value_or(false);
  return options;
}

core::CommandResult<mcp::ToolOutput> list_music_tool(dispatch::App& app, const json::Value&) {
  auto list = music_list_run(audio_tool_state(app));
  // The error is wrapped again because the body's result and the tool's carry different value
  // types.
  if (!list) return std::unexpected(std::move(list.error()));
  return mcp::ToolOutput(json::to_value(*list));
}

core::CommandResult<mcp::ToolOutput> list_sounds_tool(dispatch::App& app, const json::Value&) {
  auto list = sound_list_run(audio_tool_state(app), *app.states.find<GameDataCache>());
  if (!list) return std::unexpected(std::move(list.error()));
  return mcp::ToolOutput(json::to_value(*list));
}

core::CommandResult<mcp::ToolOutput> remove_music_tool(dispatch::App& app, const json::Value& arguments) {
  // Arguments come before the state, so a malformed call is answered as such even with no disc
  // open.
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

core::CommandResult<mcp::ToolOutput> stream_music_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::StreamMusicArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // C path functions stop at the first NUL and would open a different name than the one given, so
  // this comes before the path is used.
  if (auto refused = dispatch::refuse_nul_path("path", args->path)) return std::unexpected(std::move(*refused));
  // The context carries the name of the command whose body runs, not the tool's own name.
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "music_import");
  // Without dryRun, or with null, this is a real import that needs an open project.
  auto imported = music_import_command(ctx, audio_tool_state(app), args->bgm, args->cue, args->path,
                                       stream_music_options(*args), args->dry_run.value_or(false));
  if (!imported) return std::unexpected(std::move(imported.error()));
  json::Object out;
  out.insert_or_assign("file", imported->file);
  out.insert_or_assign("bgm", imported->bgm);
  out.insert_or_assign("cue", imported->cue);
  out.insert_or_assign("info", json::to_value(imported->info));
  out.insert_or_assign("warnings", text_list(imported->warnings));
  out.insert_or_assign("files", text_list(imported->files));
  out.insert_or_assign("project", mcp::project_summary_json(imported->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

core::CommandResult<mcp::ToolOutput> add_sound_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::AddSoundArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  if (auto refused = dispatch::refuse_nul_path("path", args->path)) return std::unexpected(std::move(*refused));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "sound_add");
  auto added = sound_add_command(ctx, audio_tool_state(app), *app.states.find<GameDataCache>(), args->bank, args->path,
                                 args->name, add_sound_options(*args), args->dry_run.value_or(false));
  if (!added) return std::unexpected(std::move(added.error()));
  // Refers into added, which therefore must stay whole until the reply is built.
  const core::audio::SoundAddResult& report = added->report;
  json::Object out;
  out.insert_or_assign("bank", added->bank);
  out.insert_or_assign("cue", report.cue);
  out.insert_or_assign("script", added->script);
  // The key is present even without a name, holding null. Both branches are spelled as json::Value
  // so that the conditional has one type.
  out.insert_or_assign("name", added->name ? json::Value(*added->name) : json::Value(nullptr));
  out.insert_or_assign("seconds", report.seconds);
  out.insert_or_assign("rate", report.rate);
  out.insert_or_assign("bytes", report.bytes);
  out.insert_or_assign("bankAdpcm", report.bank_adpcm);
  out.insert_or_assign("spuCap", report.spu_cap);
  out.insert_or_assign("warnings", text_list(added->warnings));
  out.insert_or_assign("files", text_list(added->files));
  out.insert_or_assign("project", mcp::project_summary_json(added->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// The strings are the names agents call, so changing one here breaks the calls that use it.
void register_audio_tools() {
  mcp::set_tool_body("list_music", &list_music_tool);
  mcp::set_tool_body("list_sounds", &list_sounds_tool);
  mcp::set_tool_body("remove_music", &remove_music_tool);
  mcp::set_tool_body("remove_sound", &remove_sound_tool);
  mcp::set_tool_body("stream_music", &stream_music_tool);
  mcp::set_tool_body("add_sound", &add_sound_tool);
}

}  // namespace tw::editor::commands
