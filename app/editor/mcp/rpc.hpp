#pragma once
// The JSON-RPC 2.0 layer: one message or a batch in, at most one reply and
// at most one new session id out.

#include <optional>
#include <string>
#include <string_view>

#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

namespace json = tw::core::json;

struct DispatchResult {
  std::optional<std::string> session;  // set by initialize
  std::optional<json::Value> reply;    // none: nothing to answer
};

// The protocol versions this server speaks; the first is the default.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The instructions text initialize gives agents.
std::string_view server_instructions();

// A batch (JSON array) or one message. Never fails: protocol errors are
// replies. The app must hold an McpState.
DispatchResult handle_rpc_message(dispatch::App& app, const json::Value& body, const std::optional<std::string>& session);
DispatchResult handle_rpc_request(dispatch::App& app, const json::Value& message,
                                  const std::optional<std::string>& session);

}  // namespace tw::editor::mcp
