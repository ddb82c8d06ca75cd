/*
 * Finds out what the emulator on a port runs and ties the editor to it. The game check asks for
 * the execution flow, the disc and then the field state, whose request carries an address taken
 * from the disc's boot executable and cached per port. Connecting clears that cache, checks, and
 * attaches only on success. The status query starts from the attached port and detaches when the
 * emulator launched there has ended.
 */
#include "editor/redux/attach.hpp"

#include <vector>

#include <fmt/format.h>

#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::redux {

namespace {

using core::savestate::GameAddresses;

// Each port's detected addresses ("slots lock"); the first entry of a port counts.
state::NamedMutex<std::vector<std::pair<Port, GameAddresses>>>& address_cache() {
  static state::NamedMutex<std::vector<std::pair<Port, GameAddresses>>> cache{"slots lock"};
  return cache;
}

std::optional<GameAddresses> cached_addresses(Port port) {
  // The match is returned as a copy, so the caller uses it after the lock is gone.
  auto cache = address_cache().lock();
  for (const auto& [p, a] : *cache) {
    if (p == port) return a;
  }
  return std::nullopt;
}

}  // namespace

// The chunk can be set while the flag is false: a reply starting with 600 gives (false, 600). Test
// the flag before using the number.
std::pair<bool, std::uint32_t> field_current_chunk(std::string_view reply) {
  const auto state = core::savestate::parse_field_state(reply);
  if (!state) return {false, 0};
  return {core::savestate::field_state_on_field(*state), state->cur};
}

std::string redux_address(std::uint32_t address) { return fmt::format("0x{:X}", address); }

GameAddresses redux_lua_query(Port port) {
  if (auto cached = cached_addresses(port)) return *cached;
  for (const auto release : core::release::kAllReleases) {
    const auto name = fmt::format("{};1", core::release::release_info(release).exe_name);
    auto file = read_cd_file(port, name);
    // A failed request and an absent file are treated alike: the next release's name is tried.
    if (!file || !*file) continue;
    auto exe = core::release::parse_boot_exe(0, std::move(**file));
    // A boot file was found but can't be parsed, so the other names aren't asked and the fallback
    // is used.
    if (!exe) break;
    const GameAddresses found = core::savestate::game_addresses_for_layout(exe->layout.get());
    // The lock isn't held during the requests above, so two threads can both add an entry for one
    // port. The lookup takes the first, and forgetting removes them all.
    address_cache().lock()->emplace_back(port, found);
    return found;
  }
  return core::savestate::current_game_addresses();
}

void forget_redux_addresses(Port port) {
  auto cache = address_cache().lock();
  std::erase_if(*cache, [port](const auto& entry) { return entry.first == port; });
}

std::expected<std::optional<std::string>, std::string> read_field_state(Port port) {
  const GameAddresses addresses = redux_lua_query(port);
  return call_lua_handler(port, "GET", "tw_field", "slots=" + redux_address(addresses.chunk_slots));
}

core::CommandResult<EmuStatus> check_redux_game(Port port, core::release::ReleaseId release) {
  auto running = read_execution_flow(port);
  if (!running) return std::unexpected(redux_unreachable_error(running.error()));
  auto info = read_cd_info(port);
  if (!info) return std::unexpected(redux_unreachable_error(info.error()));
  // The match is on the compact serial, such as SLUS00811; the label only serves the message.
  if (info->id != core::release::release_serial_compact(release)) {
    const std::string what = info->label.empty() ? "no disc" : fmt::format("{} ({})", info->label, info->id);
    return std::unexpected(core::CommandError{
        "EMU_WRONG_DISC",
        fmt::format("PCSX-Redux has {} loaded, not {}.", what, core::release::release_info(release).title)});
  }
  EmuStatus status;
  status.port = port;
  status.running = *running;
  // A failed or missing field reply doesn't fail the check; it leaves lua false and the chunk
  // empty.
  if (auto field = read_field_state(port); field && *field) {
    status.lua = true;
    const auto [on_field, chunk] = field_current_chunk(**field);
    // While a map loads the reply still names a chunk, but it isn't reported.
    if (on_field) status.chunk = chunk;
  }
  return status;
}

core::release::ReleaseId open_release(state::AppState& app) {
  const auto disc = app.current_disc();
  return disc ? disc->exe.release : core::release::ReleaseId::Usa;
}

core::CommandResult<EmuStatus> connect_redux(state::AppState& app, Launcher& launcher, EmuConnection& connection,
                                             Port port) {
  const auto release = open_release(app);
  // The disc on this port may have changed since the last query. This must come before the check,
  // which fills the cache again.
  forget_redux_addresses(port);
  auto status = check_redux_game(port, release);
  if (!status) return status;
  attach_redux(connection, port);
  const auto launched = reap_launched_redux(launcher);
  status->launched = launched && launched->port == port;
  return status;
}

core::CommandResult<std::optional<EmuStatus>> redux_status(state::AppState& app, Launcher& launcher,
                                                           EmuConnection& connection) {
  // The lock ends with this statement, so the calls below can take it again.
  const std::optional<Port> port = *connection.port.lock();
  if (!port) return std::optional<EmuStatus>{};
  // Read before reaping: afterwards an ended launch can't be told from an emulator the editor
  // never launched.
  const bool was_launched = launched_port(launcher) == port;
  const auto launched = reap_launched_redux(launcher);
  const bool still = launched && launched->port == *port;
  if (was_launched && !still) {
    forget_redux_connection(connection);
    return std::unexpected(core::CommandError{"EMU_EXITED", read_last_exit(launcher).value_or("PCSX-Redux exited.")});
  }
  // An error here leaves the connection in place, so the next status asks the same port again.
  auto status = check_redux_game(*port, open_release(app));
  if (!status) return std::unexpected(status.error());
  status->launched = still;
  return std::optional<EmuStatus>{*status};
}

core::CommandResult<core::Bytes> redux_screenshot(EmuConnection& connection) {
  auto port = connected_redux_port(connection);
  if (!port) return std::unexpected(port.error());
  auto still = read_screen_still(*port);
  if (!still) return std::unexpected(redux_unreachable_error(still.error()));
  return std::move(*still);
}

}  // namespace tw::editor::redux
