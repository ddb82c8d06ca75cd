#pragma once
// The outside emulator's commands: its set-up, attaching to its web server,
// its status and detaching, launching and stopping it, pushing the project's
// files into it, warping the game, loading the base's boot state, reading its
// flags and its screen. The bodies are callable with a call context (an
// agent's tool gets one from inner_call_context) and answer as the commands do.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/redux/attach.hpp"
#include "editor/redux/base_state.hpp"
#include "editor/redux/launch.hpp"
#include "editor/redux/live.hpp"
#include "editor/redux/push.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/setup.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"

namespace tw::editor::commands {

core::CommandResult<redux::EmuStatus> emu_connect(dispatch::CallContext& ctx, state::AppState& app,
                                                  redux::Launcher& launcher, redux::EmuConnection& connection,
                                                  std::uint16_t port);
core::CommandResult<std::optional<redux::EmuStatus>> emu_status(dispatch::CallContext& ctx, state::AppState& app,
                                                                redux::Launcher& launcher,
                                                                redux::EmuConnection& connection);
core::CommandResult<redux::SetupReport> emu_setup(dispatch::CallContext& ctx, state::AppState& app,
                                                  redux::Launcher& launcher);
core::CommandResult<redux::SetupReport> emu_set_path(dispatch::CallContext& ctx, state::AppState& app,
                                                     redux::Launcher& launcher, std::string which,
                                                     std::optional<std::string> path);
core::CommandResult<redux::ReduxLua> emu_redux_lua(dispatch::CallContext& ctx, std::uint16_t port);
// The chunk's range first; with `at`, the spot the Knight can stand on
// nearest to it on the chunk's walk map (NO_DISC, EMU_NO_GROUND); then the
// attached emulator.
core::CommandResult<redux::WarpResult> emu_warp(dispatch::CallContext& ctx, state::AppState& app,
                                                world::WorldCache& cache, redux::EmuConnection& connection,
                                                std::uint32_t chunk, std::optional<std::array<std::int16_t, 2>> at);
core::CommandResult<redux::LiveFlags> emu_flags(dispatch::CallContext& ctx, state::AppState& app,
                                                redux::EmuConnection& connection);
// The picture's bytes as the emulator sends them.
core::CommandResult<dispatch::BinaryReply> emu_screenshot(dispatch::CallContext& ctx, redux::EmuConnection& connection);
core::CommandResult<redux::ImageCheck> emu_image_check(dispatch::CallContext& ctx, state::AppState& app,
                                                      redux::EmuConnection& connection);
core::CommandResult<redux::BaseStateLoad> emu_load_base_state(dispatch::CallContext& ctx, state::AppState& app,
                                                              redux::EmuConnection& connection, bool force);
// EMU_LAUNCH_BUSY at once while another launch runs; every other launch
// sends emu://changed when it ends.
core::CommandResult<redux::LaunchReply> emu_launch(dispatch::CallContext& ctx, state::AppState& app,
                                                   redux::Launcher& launcher, redux::EmuConnection& connection,
                                                   redux::LaunchImage image, bool boot_state, bool headless);
core::CommandResult<redux::PushReport> emu_push(dispatch::CallContext& ctx, state::AppState& app,
                                                redux::EmuConnection& connection, std::vector<std::string> ids,
                                                bool reload);
// Quits the emulator the editor launched (one the user started stays) and
// sends emu://changed.
void emu_stop(dispatch::CallContext& ctx, redux::Launcher& launcher, redux::EmuConnection& connection);
void emu_disconnect(dispatch::CallContext& ctx, redux::EmuConnection& connection);

void register_emu_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
