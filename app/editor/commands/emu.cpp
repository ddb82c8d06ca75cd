/*
 * Binds the emulator commands' names to thin functions that pass their arguments on to the redux
 * library, where the work is done. The app state, the launcher and the connection are shared by
 * the handlers and supplied by the dispatcher, while the port, which and path values come from the
 * caller's JSON. A handler's result or error goes back as the library gave it.
 */
#include "editor/commands/emu.hpp"

#include <optional>

#include "editor/dispatch/glue.hpp"
#include "editor/redux/attach.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/setup.hpp"
#include "editor/state/app_state.hpp"

namespace tw::editor::commands {

namespace {

core::CommandResult<redux::EmuStatus> emu_connect(dispatch::CallContext&, state::AppState& app,
                                                  redux::Launcher& launcher, redux::EmuConnection& connection,
                                                  std::uint16_t port) {
  return redux::connect_redux(app, launcher, connection, port);
}

// An empty optional is answered as null, which is how a caller learns that no emulator is
// attached.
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

// Drops the connection without being given the launcher, so it can't stop an emulator the editor
// started.
void emu_disconnect(dispatch::CallContext&, redux::EmuConnection& connection) {
  redux::forget_redux_connection(connection);
}

}  // namespace

void register_emu_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  // The descriptors in a registration follow the order of the handler's parameters after the
  // CallContext, so the two have to be changed together.
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto launcher = dispatch::state<redux::Launcher>("launcher");
  constexpr auto connection = dispatch::state<redux::EmuConnection>("emu");
  table.add_async("emu_connect", &emu_connect, app, launcher, connection, arg<std::uint16_t>("port"));
  table.add_async("emu_status", &emu_status, app, launcher, connection);
  table.add_inline("emu_disconnect", &emu_disconnect, connection);
  table.add_async("emu_setup", &emu_setup, app, launcher);
  // path may be left out or null, so the handler gets an empty optional; which is required.
  table.add_async("emu_set_path", &emu_set_path, app, launcher, arg<std::string>("which"),
                  arg<std::optional<std::string>>("path"));
  table.add_async("emu_redux_lua", &emu_redux_lua, arg<std::uint16_t>("port"));
}

}  // namespace tw::editor::commands
