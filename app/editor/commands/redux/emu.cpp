/*
 * Carries out the emu_ commands, which drive a PCSX-Redux emulator, by passing the shared Launcher
 * and EmuConnection to the redux functions. Commands that talk to the running emulator first get
 * its port, or a set of inputs that includes it, and return that step's error if it fails.
 * Launching and stopping also emit an event that tells the pages to look again. The registration
 * at the end binds each handler to its command name, shared state and arguments.
 */
#include "editor/commands/redux/emu.hpp"

#include <array>
#include <string>
#include <vector>
#include <optional>

#include <fmt/format.h>

#include "editor/dispatch/glue.hpp"
#include "editor/redux/attach.hpp"
#include "editor/redux/base_state.hpp"
#include "editor/redux/launch.hpp"
#include "editor/redux/push.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/live.hpp"
#include "editor/redux/setup.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/world/serving.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-core/world/map/chunk_views.hpp"
#include "editor/state/app_state.hpp"

namespace tw::editor::commands {

core::CommandResult<redux::EmuStatus> emu_connect(dispatch::CallContext&, state::AppState& app,
                                                  redux::Launcher& launcher, redux::EmuConnection& connection,
                                                  std::uint16_t port) {
  return redux::connect_redux(app, launcher, connection, port);
}

// An empty optional is a successful answer with no status to give, distinct from an error.
core::CommandResult<std::optional<redux::EmuStatus>> emu_status(dispatch::CallContext&, state::AppState& app,
                                                                redux::Launcher& launcher,
                                                                redux::EmuConnection& connection) {
  return redux::redux_status(app, launcher, connection);
}

core::CommandResult<redux::SetupReport> emu_setup(dispatch::CallContext&, state::AppState& app,
                                                  redux::Launcher& launcher) {
  return redux::redux_setup_report(app, launcher);
}

core::CommandResult<redux::SetupReport> emu_set_path(dispatch::CallContext&, state::AppState& app,
                                                     redux::Launcher& launcher, std::string which,
                                                     std::optional<std::string> path) {
  return redux::set_emulator_path(app, launcher, which, path);
}

core::CommandResult<redux::ReduxLua> emu_redux_lua(dispatch::CallContext&, std::uint16_t port) {
  return redux::install_redux_lua(port);
}

core::CommandResult<redux::WarpResult> emu_warp(dispatch::CallContext&, state::AppState& app, world::WorldCache& cache,
                                                redux::EmuConnection& connection, std::uint32_t chunk,
                                                std::optional<std::array<std::int16_t, 2>> at) {
  // Comes first, so a bad id is refused before the project's chunk is read or the connection
  // looked at.
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  std::optional<redux::KnightSpot> spot;
  if (at) {
    // The ground is looked up before the connection, so a point with no ground answers
    // EMU_NO_GROUND even when no emulator is connected. The spot can differ from the point asked
    // for: on the floored chunk of warp_test.cpp, x 5000 becomes 2032.
    auto found = knight_spot_near(app, cache, chunk, *at, "EMU_NO_GROUND");
    if (!found) return std::unexpected(std::move(found.error()));
    spot = *found;
  }
  auto port = redux::connected_redux_port(connection);
  if (!port) return std::unexpected(port.error());
  // An empty `spot` means that no place was asked for, just the chunk.
  return redux::warp_in_redux(*port, redux::open_release(app), chunk, spot);
}

core::CommandResult<redux::LiveFlags> emu_flags(dispatch::CallContext&, state::AppState& app,
                                                redux::EmuConnection& connection) {
  auto port = redux::connected_redux_port(connection);
  if (!port) return std::unexpected(port.error());
  // The count comes from the flag tables in core, so the caller doesn't choose how many flags are
  // read.
  return redux::read_redux_flags(*port, redux::open_release(app), core::flags::event_flag_count());
}

core::CommandResult<dispatch::BinaryReply> emu_screenshot(dispatch::CallContext&, redux::EmuConnection& connection) {
  auto still = redux::redux_screenshot(connection);
  if (!still) return std::unexpected(still.error());
  // The image is moved into the reply, not copied; `still` isn't used again.
  return dispatch::BinaryReply{std::move(*still)};
}

core::CommandResult<redux::ImageCheck> emu_image_check(dispatch::CallContext&, state::AppState& app,
                                                      redux::EmuConnection& connection) {
  // emu_load_base_state gets its inputs from the same call, so the check and the load work from
  // the same kind of port, base and executable. `in` has to outlive the call below, which reads
  // through it.
  auto in = redux::base_state_inputs(app, connection);
  if (!in) return std::unexpected(std::move(in.error()));
  return redux::check_redux_image(in->port, *in->base, in->exe);
}

core::CommandResult<redux::BaseStateLoad> emu_load_base_state(dispatch::CallContext&, state::AppState& app,
                                                              redux::EmuConnection& connection, bool force) {
  auto in = redux::base_state_inputs(app, connection);
  if (!in) return std::unexpected(std::move(in.error()));
  return redux::load_base_state_into_redux(in->port, *in->base, in->exe, force);
}

// One launch at a time: a second one while the first runs is refused at
// once, without an event; every other launch tells the pages when it ends.
core::CommandResult<redux::LaunchReply> emu_launch(dispatch::CallContext& ctx, state::AppState& app,
                                                   redux::Launcher& launcher, redux::EmuConnection& connection,
                                                   redux::LaunchImage image, bool boot_state, bool headless) {
  // exchange sets the flag and reads its old value in one atomic step, so of two launches arriving
  // together just one sees false. The refusal returns before the guard below exists; otherwise the
  // refused call would clear the flag of the launch still running.
  if (launcher.starting.exchange(true)) {
    return std::unexpected(core::CommandError{"EMU_LAUNCH_BUSY", "PCSX-Redux is already starting."});
  }
  // The destructor runs however the launch ends, with a reply, an error or an exception, so the
  // flag can't stay set and block later launches. It clears the flag before the event, so a page
  // that answers the event with a new launch isn't refused as busy.
  struct Starting {
    redux::Launcher& launcher;
    dispatch::CallContext& ctx;
    ~Starting() {
      launcher.starting = false;
      ctx.events().emit("emu://changed", "null");
    }
  };
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before the
  // launch. As a local it goes after the return value is built, so the event follows the finished
  // launch.
  const Starting starting{launcher, ctx};
  return redux::launch_emulator(app, launcher, connection, image, boot_state, headless);
}

// Every file is read before the first request; then the emulator's disc
// takes them in order and the game re-enters its chunk when asked.
core::CommandResult<redux::PushReport> emu_push(dispatch::CallContext&, state::AppState& app,
                                                redux::EmuConnection& connection, std::vector<std::string> ids,
                                                bool reload) {
  auto plan = redux::plan_push(app, connection, ids, reload);
  if (!plan) return std::unexpected(std::move(plan.error()));
  // Gets nothing but the plan, so whatever the sending needs, the choice to reload included, must
  // already have been put there by plan_push.
  return redux::send_push(*plan);
}

// Returns nothing, so the caller gets no word of how the stop went. The event comes after the
// connection is forgotten, so pages that ask again on hearing it don't find the old one.
void emu_stop(dispatch::CallContext& ctx, redux::Launcher& launcher, redux::EmuConnection& connection) {
  redux::stop_redux_and_forget(launcher, connection);
  ctx.events().emit("emu://changed", "null");
}

// Forgets the connection without stopping the emulator through the launcher, and emits no event,
// unlike emu_stop.
void emu_disconnect(dispatch::CallContext&, redux::EmuConnection& connection) {
  redux::forget_redux_connection(connection);
}

void register_emu_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  // These bindings stand for the shared objects. In each registration below, the bindings and
  // arguments follow the order of the handler's parameters after the call context.
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto launcher = dispatch::state<redux::Launcher>("launcher");
  constexpr auto connection = dispatch::state<redux::EmuConnection>("emu");
  table.add_async("emu_connect", &emu_connect, app, launcher, connection, arg<std::uint16_t>("port"));
  table.add_async("emu_status", &emu_status, app, launcher, connection);
  // The one command here added inline: it does no more than drop the remembered connection.
  table.add_inline("emu_disconnect", &emu_disconnect, connection);
  table.add_async("emu_setup", &emu_setup, app, launcher);
  // A null path forgets the one set.
  table.add_async("emu_set_path", &emu_set_path, app, launcher, arg<std::string>("which"),
                  dispatch::read_path_or_null("path"));
  table.add_async("emu_redux_lua", &emu_redux_lua, arg<std::uint16_t>("port"));
  // `at` is an optional pair of x and z as signed 16-bit numbers, so a value such as 40000 is
  // outside its range.
  table.add_async("emu_warp", &emu_warp, app, dispatch::state<world::WorldCache>("world"), connection,
                  arg<std::uint32_t>("chunk"), arg<std::optional<std::array<std::int16_t, 2>>>("at"));
  table.add_async("emu_flags", &emu_flags, app, connection);
  table.add_async("emu_screenshot", &emu_screenshot, connection);
  table.add_async("emu_stop", &emu_stop, launcher, connection);
  // The quoted names are what callers send and differ from the C++ ones: "bootState" fills
  // `boot_state`. Renaming a parameter is harmless, while changing a string breaks its callers.
  table.add_async("emu_launch", &emu_launch, app, launcher, connection, arg<redux::LaunchImage>("image"),
                  arg<bool>("bootState"), arg<bool>("headless"));
  table.add_async("emu_push", &emu_push, app, connection, arg<std::vector<std::string>>("ids"), arg<bool>("reload"));
  table.add_async("emu_image_check", &emu_image_check, app, connection);
  table.add_async("emu_load_base_state", &emu_load_base_state, app, connection, arg<bool>("force"));
}

}  // namespace tw::editor::commands
