#pragma once
// The agents' script tools over the Event scripts page's script bodies:
//
//   get_script    one actor's program as the project has it, printed with
//                 its header and the pool text of its lines as comments
//   check_script  a program parsed, checked and priced against the pack's
//                 budget without saving (null: the retail program back)
//   edit_script   the same, staged as the project's pack
//
// Handed to the agent server by register_script_tools at startup.

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::commands {

core::CommandResult<mcp::ToolOutput> get_script_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> check_script_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> edit_script_tool(dispatch::App& app, const core::json::Value& arguments);

void register_script_tools();

}  // namespace tw::editor::commands
