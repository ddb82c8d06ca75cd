#pragma once
// The JSON-RPC 2.0 layer: one message or a batch in, at most one reply and
// at most one new session id out.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

namespace json = tw::core::json;

struct DispatchResult {
  std::optional<std::string> session;  // set by initialize
  std::optional<std::string> reply;    // compact JSON text; none: nothing to answer
};

// A request body as the client wrote it: its value, and for each message
// (the body itself, or each element of a batch) the text of its id member
// as written, so replies carry ids unchanged whatever their size or form
// (white space outside strings left out); empty when it has no id member.
struct RpcBody {
  json::Value value;
  std::vector<std::string> ids;
};
// The body's value and ids, or the JSON reader's error.
std::expected<RpcBody, json::Error> read_rpc_body(std::string_view text);

// {"error":{"code":C,"message":M},"id":ID,"jsonrpc":"2.0"} with `id` the
// id's JSON text as written.
std::string rpc_error_text(std::string_view id, std::int64_t code, std::string_view message);

// The protocol versions this server speaks; the first is the default.
inline constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

// The instructions text initialize gives agents.
std::string_view server_instructions();

// A batch (JSON array) or one message. Never fails: protocol errors are
// replies. The app must hold an McpState; `body` is as read_rpc_body gives
// it (one id per message).
DispatchResult handle_rpc_message(dispatch::App& app, const RpcBody& body, const std::optional<std::string>& session);
// One message; `id` is the text of its id member as written.
DispatchResult handle_rpc_request(dispatch::App& app, const json::Value& message, std::string_view id,
                                  const std::optional<std::string>& session);

}  // namespace tw::editor::mcp
