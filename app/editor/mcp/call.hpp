#pragma once
// One tools/call: finds the tool, applies its kind's rule, runs its body,
// tells the pages which files an editing call changed, turns the outcome
// into MCP content and logs one activity line.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "editor/mcp/catalogue.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

// A JSON-RPC error: code and message.
struct RpcError {
  std::int64_t code = 0;
  std::string message;
  friend bool operator==(const RpcError&, const RpcError&) = default;
};

inline constexpr std::string_view kEditsOffMessage =
    "The user turned off agent edits in Tarnwick (Settings → AI agents → Let agents change the project). Reading "
    "still works; ask them to turn it on.";

// {"content": [...], "isError": bool}, or -32602 "Unknown tool: {name}".
// The app must hold an McpState.
std::expected<json::Value, RpcError> call_tool(dispatch::App& app, const std::string& client, const json::Value& params);
// The call of one record with its arguments (an empty object when the call
// gave none): the kind's rule, the body, the changed-files event, the content
// and the activity line.
json::Value run_tool(dispatch::App& app, const std::string& client, const McpTool& tool, const json::Value& arguments);

// Standard base64 with padding, no line breaks.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Compact JSON text with every leading and trailing '"' removed.
std::string json_plain_text(const json::Value& value);
// The activity line of a call whose body answered `result`.
std::string tool_summary(std::string_view tool, const json::Value& arguments, const json::Value& result);

}  // namespace tw::editor::mcp
