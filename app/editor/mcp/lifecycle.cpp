/*
 * Brings the one running MCP listener in line with the agent settings. Both start-up and the
 * command take the configuring lock first, then mcp_server_apply compares the wanted port with the
 * running one and leaves the server alone, stops it, or replaces it. The running handle sits in
 * McpState's server slot, whose lock is held for short reads and swaps, not across a join or a
 * bind.
 */
#include "editor/mcp/lifecycle.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/dispatch/app.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/platform/threads.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/status.hpp"

namespace tw::editor::mcp {

void mcp_server_stop(McpState& state) {
  std::optional<McpServerHandle> handle;
  {
    // The handle is moved out under the lock and joined after it is released, so others can use
    // the slot meanwhile. A moved-from optional still counts as full, hence the reset; a second
    // stop then finds nothing and returns.
    auto server = state.server.lock();
    if (*server) handle.emplace(std::move(**server));
    server->reset();
  }
  if (!handle) return;
  // The flag goes first: the accept loop tests it once accept returns, and the wake-up connection
  // is what makes it return.
  handle->stop->store(true);
  wake_listener(handle->port);
  if (handle->listener.joinable()) handle->listener.join();
  // Let an editing call in flight finish its change, for a while.
  if (state.edit_gate.try_lock_for(kStopWaitsForEdits)) state.edit_gate.unlock();
}

void mcp_server_apply(dispatch::App& app, const settings::AgentSettings& agents) {
  McpState& state = *app.states.find<McpState>();
  state.allow_edits.store(agents.allow_edits);
  std::optional<std::uint16_t> running;
  {
    auto server = state.server.lock();
    if (*server) running = (*server)->port;
  }
  std::optional<std::string> message;
  if (agents.enabled) {
    if (running && *running == agents.port) return;
    // The old server goes before the new bind is tried, so a move to a busy port ends with no
    // server.
    mcp_server_stop(state);
    auto socket = listen_loopback(agents.port);
    if (!socket) {
      message = socket.error().in_use
                    ? fmt::format("Port {} is in use by another program. Pick another port.", agents.port)
                    : fmt::format("Couldn't listen on 127.0.0.1:{}: {}", agents.port, socket.error().text);
    } else {
      McpServerHandle handle;
      // The port really bound, which differs from the asked one when that is 0; stopping connects
      // to it.
      handle.port = socket->port;
      try {
        handle.listener = std::thread([s = *socket, &app, stop = handle.stop] {
          platform::set_current_thread_name("mcp-listener");
          mcp_accept_loop(s, app, stop);
        });
        state.server.lock()->emplace(std::move(handle));
      } catch (const std::system_error& e) {
        // No thread took the socket over, so it is closed here; otherwise the accept loop closes
        // it.
        platform::close_socket(socket->fd);
        message = e.what();
      }
    }
    if (message) {
      std::string line = fmt::format("MCP: {}\n", *message);
      std::fputs(line.c_str(), stderr);
    }
  } else {
    mcp_server_stop(state);
  }
  *state.error.lock() = std::move(message);
}

void start_mcp_from_settings(dispatch::App& app) {
  auto applying = app.states.find<McpState>()->configuring.lock();
  mcp_server_apply(app, settings::load_settings().agents);
}

namespace {

core::CommandResult<json::Value> agents_configure(dispatch::CallContext& ctx, McpState& state,
                                                  settings::AgentSettings agents) {
  // From the save to the status: a second call waits, so the server ends as
  // the last saved settings say.
  if (state.on_configure) state.on_configure(false);
  auto applying = state.configuring.lock();
  if (state.on_configure) state.on_configure(true);
  // A failed save returns before the running server is touched.
  auto saved = settings::update_settings([&](settings::Settings& s) { s.agents = agents; });
  if (!saved) return std::unexpected(saved.error());
  mcp_server_apply(ctx.app(), agents);
  // A failed bind doesn't fail the command: the settings stay saved and the status carries the
  // error.
  return mcp_status(state, agents);
}

}  // namespace

void register_agents_configure(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::state;
  table.add_inline("agents_configure", &agents_configure, state<McpState>("state"), arg<settings::AgentSettings>("agents"));
}

}  // namespace tw::editor::mcp
