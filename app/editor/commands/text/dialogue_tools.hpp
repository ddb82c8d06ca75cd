#pragma once
// The agents' dialogue tools over the Text page's bodies:
//
//   get_dialogue   every line the pack's programs show (base copy), keyed by
//                  its retail offset, with the project's text for it
//   edit_dialogue  lines of one pack rewritten over the project's text layer,
//                  priced (dry run) or staged by the page's staging body,
//                  which takes the layer read under the same lock as the
//                  base: only the lines the agent names are written
//
// Handed to the agent server by register_dialogue_tools at startup.

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::commands {

core::CommandResult<mcp::ToolOutput> get_dialogue_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> edit_dialogue_tool(dispatch::App& app, const core::json::Value& arguments);

void register_dialogue_tools();

}  // namespace tw::editor::commands
