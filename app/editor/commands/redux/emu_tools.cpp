/*
 * Turns an agent's JSON tool call into a call of the matching emulator command and wraps what
 * comes back. Arguments, where a tool takes them, are read into a typed record first, so a bad one
 * is answered before the shared launcher and connection are touched. The tool then settles the
 * defaults the agent left out, opens a call context under the command's own name and runs the
 * command. Records go back as JSON through one helper; stop and screenshot build their replies
 * themselves. register_emu_tools binds the functions to the tool names.
 */
#include "editor/commands/redux/emu_tools.hpp"

#include <filesystem>
#include <utility>

#include "editor/commands/play/play_tools.hpp"
#include "editor/commands/redux/emu.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/build/helpers.hpp"

namespace tw::editor::commands {

namespace json = core::json;

namespace {

// References into the app's state, not copies, so successive tool calls work on the same launcher
// and connection. They must not outlive the app.
struct EmuToolStates {
  state::AppState& app;
  redux::Launcher& launcher;
  redux::EmuConnection& connection;
};

// The lookups are dereferenced unchecked: all three states must be in the app before a tool runs.
EmuToolStates emu_tool_states(dispatch::App& app) {
  return {*app.states.find<state::AppState>(), *app.states.find<redux::Launcher>(),
          *app.states.find<redux::EmuConnection>()};
}

// The body's record as the tool's reply.
template <class T>
core::CommandResult<mcp::ToolOutput> emu_tool_reply(core::CommandResult<T> done) {
  // Two steps can fail here, the command itself and the writing of its record as JSON. Either
  // error is moved on whole, keeping its code and message.
  if (!done) return std::unexpected(std::move(done.error()));
  auto value = mcp::tool_result_json(*done);
  if (!value) return std::unexpected(std::move(value.error()));
  return mcp::ToolOutput(std::move(*value));
}

}  // namespace

// A given number is taken without checking that such a build exists; the launch reports a missing
// one. Disk is looked at only when there is neither a number nor a base.
core::CommandResult<redux::LaunchImage> emulator_launch_image(state::AppState& app, std::optional<std::uint32_t> build) {
  if (build) return redux::LaunchImage{redux::LaunchBuild{*build}};
  if (app.current_base()) return redux::LaunchImage{redux::LaunchBase{}};
  std::optional<std::filesystem::path> folder;
  {
    // The folder is copied out and the lock ends with this block, so the project isn't held locked
    // while the build folders are scanned.
    auto slot = app.project().lock();
    if (*slot) folder = (*slot)->folder;
  }
  if (folder) {
    const std::vector<core::build::BuildRecord> records = core::build::list_build_records(*folder);
    const std::vector<core::build::OutputPresence> presence = core::build::build_output_presence(records);
    // presence[i] belongs to records[i], and the first hit wins, which relies on the records
    // coming newest first. With builds 3, 2, 1 and the image of 3 deleted, build 2 is chosen.
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (presence[i].image_exists) return redux::LaunchImage{redux::LaunchBuild{records[i].number}};
    }
  }
  return std::unexpected(core::CommandError{
      "BUILD_NO_IMAGE", "This project isn't on a base and has no built image yet: run build_image first."});
}

// The agent's wish can only turn the boot state off: true without a base that ships one still
// gives false.
bool emulator_launch_boot_state(state::AppState& app, std::optional<bool> asked) {
  const state::BaseHandle base = app.current_base();
  if (!base || !base->manifest.savestates.boot) return false;
  return asked.value_or(true);
}

core::CommandResult<std::vector<std::string>> emulator_push_ids(state::AppState& app,
                                                               std::optional<std::vector<std::string>> given) {
  std::vector<std::string> ids;
  // An empty list is not the same as no list: an empty ids asks for nothing and ends in
  // NOTHING_TO_PUSH, while an absent one means the whole manifest.
  if (given) {
    ids = std::move(*given);
  } else {
    for (const core::project::ManifestRow& row : project::list_manifest(app)) ids.push_back(row.id);
  }
  if (ids.empty()) return std::unexpected(core::CommandError{"NOTHING_TO_PUSH", "The project has no changed files."});
  return ids;
}

core::CommandResult<mcp::ToolOutput> emulator_connect_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EmulatorConnectArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const EmuToolStates s = emu_tool_states(app);
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_connect");
  return emu_tool_reply(emu_connect(ctx, s.app, s.launcher, s.connection, args->port));
}

core::CommandResult<mcp::ToolOutput> emulator_launch_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EmulatorLaunchArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const EmuToolStates s = emu_tool_states(app);
  // The image is settled before the context is opened, so a project with nothing to launch is
  // refused without reaching emu_launch.
  auto image = emulator_launch_image(s.app, args->build);
  if (!image) return std::unexpected(std::move(image.error()));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_launch");
  // The boot state follows the mounted base, not the image: a given build launched while such a
  // base is mounted still asks for it.
  return emu_tool_reply(emu_launch(ctx, s.app, s.launcher, s.connection, std::move(*image),
                                   emulator_launch_boot_state(s.app, args->boot_state), args->headless.value_or(false)));
}

core::CommandResult<mcp::ToolOutput> emulator_load_base_state_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EmulatorLoadBaseStateArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const EmuToolStates s = emu_tool_states(app);
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_load_base_state");
  return emu_tool_reply(emu_load_base_state(ctx, s.app, s.connection, args->force.value_or(false)));
}

// The arguments are ignored, whatever their JSON type, and the reply is the same whether or not an
// emulator was running.
core::CommandResult<mcp::ToolOutput> emulator_stop_tool(dispatch::App& app, const json::Value&) {
  const EmuToolStates s = emu_tool_states(app);
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_stop");
  emu_stop(ctx, s.launcher, s.connection);
  json::Object out;
  out.insert_or_assign("stopped", true);
  return mcp::ToolOutput(json::Value(std::move(out)));
}

core::CommandResult<mcp::ToolOutput> emulator_push_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EmulatorPushArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const EmuToolStates s = emu_tool_states(app);
  // Settled ahead of the push, so having nothing to send is reported before a missing connection.
  auto ids = emulator_push_ids(s.app, std::move(args->ids));
  if (!ids) return std::unexpected(std::move(ids.error()));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_push");
  return emu_tool_reply(emu_push(ctx, s.app, s.connection, std::move(*ids), args->reload.value_or(true)));
}

core::CommandResult<mcp::ToolOutput> emulator_warp_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::WarpArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // One coordinate without the other is refused here, before any state is looked up. With neither,
  // the point is empty and the warp names just the chunk.
  auto at = warp_landing_point(*args);
  if (!at) return std::unexpected(std::move(at.error()));
  const EmuToolStates s = emu_tool_states(app);
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_warp");
  // The world cache is looked up here because no other tool in EmuToolStates' reach needs it.
  return emu_tool_reply(
      emu_warp(ctx, s.app, *app.states.find<world::WorldCache>(), s.connection, args->chunk, *at));
}

core::CommandResult<mcp::ToolOutput> emulator_screenshot_tool(dispatch::App& app, const json::Value&) {
  const EmuToolStates s = emu_tool_states(app);
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "emu_screenshot");
  auto still = emu_screenshot(ctx, s.connection);
  if (!still) return std::unexpected(std::move(still.error()));
  // The frame is a picture, not a record, so its bytes are moved straight into an image item
  // instead of passing through emu_tool_reply.
  return mcp::ToolOutput(mcp::ToolImage{std::move(still->bytes), "The emulator's current frame."});
}

void register_emu_tools() {
  mcp::set_tool_body("emulator_connect", &emulator_connect_tool);
  mcp::set_tool_body("emulator_launch", &emulator_launch_tool);
  mcp::set_tool_body("emulator_load_base_state", &emulator_load_base_state_tool);
  mcp::set_tool_body("emulator_stop", &emulator_stop_tool);
  mcp::set_tool_body("emulator_push", &emulator_push_tool);
  mcp::set_tool_body("emulator_warp", &emulator_warp_tool);
  mcp::set_tool_body("emulator_screenshot", &emulator_screenshot_tool);
}

}  // namespace tw::editor::commands
