#pragma once
// show_in_app: brings a screen of the editor's window up for the user. The
// arguments become a page route ("/p/text?pack=7&line=432"), sent to the
// windows in `agents://navigate` {to} and answered as {shown}.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/tool_args.hpp"

namespace tw::editor::mcp {

// "" when no pair has a value, else "?" and the pairs with one, in order,
// as key=value joined by "&". Values go in as given: encode them first.
std::string query_from_pairs(const std::vector<std::pair<std::string, std::optional<std::string>>>& pairs);

// The route for the arguments, or BAD_ARGUMENTS: an unknown screen, a story
// page that isn't a page id, a node address that doesn't read.
core::CommandResult<std::string> show_route(const ShowArgs& args);

core::CommandResult<ToolOutput> show_in_app_tool(dispatch::App& app, const json::Value& arguments);

}  // namespace tw::editor::mcp
