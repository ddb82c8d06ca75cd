#pragma once
// Attaching to a running emulator: the game addresses its handler queries
// carry (read once per port from the boot executable of the disc it runs),
// the field-state read through the handler script, the game check every
// emulator feature runs first, and the bodies of the attach commands.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "editor/redux/client.hpp"
#include "editor/redux/records.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/savestate/field_state.hpp"

namespace tw::editor::state {
class AppState;
}

namespace tw::editor::redux {

struct EmuStatus {
  Port port = 0;
  bool running = false;
  bool lua = false;                    // the handler script answered
  std::optional<std::uint32_t> chunk;  // on a field map
  bool launched = false;               // the emulator the editor launched, still running
  friend bool operator==(const EmuStatus&, const EmuStatus&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = EmuStatus;
    return record<S>("EmuStatus", field("port", &S::port), field("running", &S::running), field("lua", &S::lua),
                     field("chunk", &S::chunk), field("launched", &S::launched));
  }
};

// (on a field map, current chunk) of a field-state reply; (false, 0) when it
// doesn't read.
std::pair<bool, std::uint32_t> field_current_chunk(std::string_view reply);

// "0x" and upper-case hex without leading zeros: 0x801CE800.
std::string redux_address(std::uint32_t address);

// The game addresses of the emulator on `port`: from the boot executable of
// its disc (USA, Europe, then Japan file names), cached per port; when none
// reads, the editor's own addresses, not cached.
core::savestate::GameAddresses redux_lua_query(Port port);
void forget_redux_addresses(Port port);

// The `tw_field` reply; none when the script has no such handler.
std::expected<std::optional<std::string>, std::string> read_field_state(Port port);

// Whether the emulator answers and runs `release`'s disc (EMU_UNREACHABLE,
// EMU_WRONG_DISC), with its execution flow, script and chunk.
core::CommandResult<EmuStatus> check_redux_game(Port port, core::release::ReleaseId release);

// The open disc's release, USA when none is open.
core::release::ReleaseId open_release(state::AppState& app);

// The attach commands' bodies.
core::CommandResult<EmuStatus> connect_redux(state::AppState& app, Launcher& launcher, EmuConnection& connection,
                                             Port port);
core::CommandResult<std::optional<EmuStatus>> redux_status(state::AppState& app, Launcher& launcher,
                                                           EmuConnection& connection);

// The emulator's still picture of its screen, its bytes unchanged
// (EMU_NOT_CONNECTED, EMU_UNREACHABLE).
core::CommandResult<core::Bytes> redux_screenshot(EmuConnection& connection);

}  // namespace tw::editor::redux
