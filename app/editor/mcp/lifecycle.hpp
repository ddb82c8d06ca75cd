#pragma once
// Starting, stopping and moving the MCP server as the agent settings say,
// and the command agents_configure.

#include <chrono>

#include "editor/settings/settings.hpp"

namespace tw::editor::dispatch {
struct App;
class CommandTable;
}  // namespace tw::editor::dispatch

namespace tw::editor::mcp {

class McpState;

// The set-up step's call: applies the saved agent settings. It and
// agents_configure hold the state's configure lock from reading or saving the
// settings to the server's change.
void start_mcp_from_settings(dispatch::App& app);
// Sets the allow-edits switch, then starts, stops or moves the server; a
// failure to listen is kept as the state's error and logged as "MCP: ...".
// The app must hold an McpState and live as long as the program.
void mcp_server_apply(dispatch::App& app, const settings::AgentSettings& agents);
// How long stopping waits for an editing tool call still running.
inline constexpr std::chrono::seconds kStopWaitsForEdits{10};

// Stops the running server, if any, and waits for its listener and, for at
// most kStopWaitsForEdits, for an editing call in flight.
void mcp_server_stop(McpState& state);

void register_agents_configure(dispatch::CommandTable& table);

}  // namespace tw::editor::mcp
