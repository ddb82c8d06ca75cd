#include "editor/commands/emu.hpp"

#include <optional>

#include "editor/dispatch/glue.hpp"
#include "editor/redux/attach.hpp"
#include "editor/redux/records.hpp"
#include "editor/state/app_state.hpp"

namespace tw::editor::commands {

namespace {

core::CommandResult<redux::EmuStatus> emu_connect(dispatch::CallContext&, state::AppState& app,
                                                  redux::Launcher& launcher, redux::EmuConnection& connection,
                                                  std::uint16_t port) {
  return redux::connect_redux(app, launcher, connection, port);
}

core::CommandResult<std::optional<redux::EmuStatus>> emu_status(dispatch::CallContext&, state::AppState& app,
                                                                redux::Launcher& launcher,
                                                                redux::EmuConnection& connection) {
  return redux::redux_status(app, launcher, connection);
}

void emu_disconnect(dispatch::CallContext&, redux::EmuConnection& connection) {
  redux::forget_redux_connection(connection);
}

}  // namespace

void register_emu_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto launcher = dispatch::state<redux::Launcher>("launcher");
  constexpr auto connection = dispatch::state<redux::EmuConnection>("emu");
  table.add_async("emu_connect", &emu_connect, app, launcher, connection, arg<std::uint16_t>("port"));
  table.add_async("emu_status", &emu_status, app, launcher, connection);
  table.add_inline("emu_disconnect", &emu_disconnect, connection);
}

}  // namespace tw::editor::commands
