/*
 * Declares the handlers that work on the open disc and project; each takes the app and its JSON
 * arguments and gives back either a tool output or a command error.
 */
#pragma once
// The project tools: list_changes, snapshot_project, revert_file, list_files.

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::mcp {

core::CommandResult<ToolOutput> list_changes_tool(dispatch::App& app, const json::Value& arguments);
core::CommandResult<ToolOutput> snapshot_project_tool(dispatch::App& app, const json::Value& arguments);
core::CommandResult<ToolOutput> revert_file_tool(dispatch::App& app, const json::Value& arguments);
core::CommandResult<ToolOutput> list_files_tool(dispatch::App& app, const json::Value& arguments);

}  // namespace tw::editor::mcp
