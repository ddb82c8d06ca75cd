#pragma once
// The agents status record the Settings page shows, and the commands
// agents_status and agents_clear_activity.

#include "editor/settings/settings.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
class CommandTable;
}  // namespace tw::editor::dispatch

namespace tw::editor::mcp {

class McpState;

// {enabled, port, allowEdits, running, url, error, exe, tools, clients, activity}.
core::json::Value mcp_status(McpState& state, const settings::AgentSettings& settings);

// agents_status, agents_clear_activity and agents_configure.
void register_agents_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::mcp
