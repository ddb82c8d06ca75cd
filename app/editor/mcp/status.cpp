/*
 * Builds the status record from the running server, the saved settings and the shared state, and
 * offers it as a command next to the one that clears the log. Each part of the state is copied out
 * under its own lock and the JSON is put together afterwards. No two of these locks are held
 * together, so the record may join values from slightly different moments.
 */
#include "editor/mcp/status.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/lifecycle.hpp"
#include "editor/mcp/state.hpp"
#include "editor/platform/program_file.hpp"

namespace tw::editor::mcp {

json::Value mcp_status(McpState& state, const settings::AgentSettings& settings) {
  std::optional<std::uint16_t> running_port;
  {
    auto server = state.server.lock();
    if (*server) running_port = (*server)->port;
  }
  const bool allow = state.allow_edits.load();
  std::vector<AgentClient> clients;
  {
    // Only the live sessions: a client that went away without ending its
    // session drops off once it has been idle for kClientIdleMs.
    const std::uint64_t now = state.now_ms();
    auto map = state.clients.lock();
    for (const auto& [id, c] : *map) {
      // The time is read before the lock is taken, so a client touched in between can be newer
      // than now. Without the first test, 1000 - 1005 would wrap to a huge unsigned idle time and
      // hide that client. The limit is 300000 ms: a client idle for exactly that long is listed,
      // one idle for 300001 is not.
      if (now < c.last_seen || now - c.last_seen <= kClientIdleMs) clients.push_back(c);
    }
  }
  // The map has no useful order, so the most recently seen client is put first here.
  std::stable_sort(clients.begin(), clients.end(),
                   [](const AgentClient& a, const AgentClient& b) { return a.last_seen > b.last_seen; });
  std::optional<std::string> error = *state.error.lock();
  json::Array activity;
  {
    auto log = state.activity.lock();
    for (const AgentActivity& a : *log) activity.push_back(agent_activity_json(a));
  }
  json::Array client_values;
  for (const AgentClient& c : clients) client_values.push_back(agent_client_json(c));
  auto exe = platform::running_executable();

  json::Object o;
  // A running server outranks the settings: with port 9001 saved and a server on 7811, the record
  // says enabled and 7811, even if the settings now say disabled.
  o.insert_or_assign("enabled", running_port ? true : settings.enabled);
  o.insert_or_assign("port", running_port ? *running_port : settings.port);
  o.insert_or_assign("allowEdits", allow);
  o.insert_or_assign("running", running_port.has_value());
  o.insert_or_assign("url", running_port ? json::Value(fmt::format("http://127.0.0.1:{}/mcp", *running_port))
                                         : json::Value(nullptr));
  o.insert_or_assign("error", error ? json::Value(*error) : json::Value(nullptr));
  o.insert_or_assign("exe", exe ? exe->string() : std::string());
  o.insert_or_assign("tools", tool_catalogue().size());
  o.insert_or_assign("clients", std::move(client_values));
  o.insert_or_assign("clientIdleMinutes", kClientIdleMinutes);
  o.insert_or_assign("activity", std::move(activity));
  return o;
}

namespace {

json::Value agents_status(dispatch::CallContext&, McpState& state) {
  // Settings are loaded anew on each call, so a saved change shows without a restart.
  return mcp_status(state, settings::load_settings().agents);
}

void agents_clear_activity(dispatch::CallContext&, McpState& state) { clear_activity(state); }

}  // namespace

void register_agents_commands(dispatch::CommandTable& table) {
  using dispatch::state;
  table.add_inline("agents_status", &agents_status, state<McpState>("state"));
  table.add_inline("agents_clear_activity", &agents_clear_activity, state<McpState>("state"));
  register_agents_configure(table);
}

}  // namespace tw::editor::mcp
