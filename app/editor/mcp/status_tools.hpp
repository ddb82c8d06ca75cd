#pragma once
// The status tool: what the editor has open and whether agents may edit.

#include <string>
#include <string_view>

#include "editor/mcp/catalogue.hpp"

namespace tw::editor::mcp {

// The `next` text for what is open.
std::string_view status_next(bool disc, bool project, bool agent_edits);
// A release's title and serial in one text: "Guardian's Crusade (USA, SLUS-00811)".
std::string release_game_text(std::string_view title, std::string_view serial);

// {agentEdits, app, disc, emulator, next, project}.
core::CommandResult<ToolOutput> get_status_tool(dispatch::App& app, const json::Value& arguments);

}  // namespace tw::editor::mcp
