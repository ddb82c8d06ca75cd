#pragma once
// The MCP server's managed state: the agent clients that introduced
// themselves, the activity log the Settings page shows, the id counter, the
// allow-edits switch and the gate that runs editing tools one at a time.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "editor/state/named_mutex.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

namespace json = tw::core::json;

// One client that sent initialize.
struct AgentClient {
  std::string name;
  std::string version;
  std::string protocol;
  std::uint64_t last_seen = 0;  // milliseconds since the Unix epoch
  std::uint64_t calls = 0;      // tools/call requests made under its session
};

// One line of the activity log.
struct AgentActivity {
  std::uint64_t id = 0;
  std::uint64_t at = 0;
  std::string client;
  std::string tool;
  bool ok = false;
  std::string summary;
  std::uint64_t ms = 0;
};

// The running server: its listener thread, the switch that asks it to end,
// and the port it listens on at 127.0.0.1.
struct McpServerHandle {
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::thread listener;
  std::uint16_t port = 0;

  McpServerHandle() = default;
  McpServerHandle(McpServerHandle&&) = default;
  McpServerHandle& operator=(McpServerHandle&&) = delete;
  // A listener still running is stopped and waited for, so a state that
  // goes away with its server (the editor ending) leaves no thread behind.
  ~McpServerHandle();
};

inline constexpr std::size_t kActivityLimit = 50;
// Records kept at most; a new session beyond this drops the least recently
// seen record, so clients that never end their sessions can't grow the
// registry without bound; a request on a dropped session is answered 404 and
// its client starts a new one.
inline constexpr std::size_t kClientLimit = 256;

// A session is counted as connected while its client was seen (initialize,
// tools/list, tools/call) within this time, or until it ends the session
// with DELETE. Its record stays: a client that comes back is served on it and
// counted again.
inline constexpr std::uint64_t kClientIdleMinutes = 5;
inline constexpr std::uint64_t kClientIdleMs = kClientIdleMinutes * 60'000;

// Milliseconds since the Unix epoch on the system clock; 0 before the epoch.
std::uint64_t system_now_ms();

class McpState {
 public:
  McpState() = default;
  McpState(const McpState&) = delete;
  McpState& operator=(const McpState&) = delete;

  // The message of the last failed start.
  state::NamedMutex<std::optional<std::string>> error{"error lock"};
  state::NamedMutex<std::optional<McpServerHandle>> server{"server lock"};
  // Newest first, never more than kActivityLimit lines.
  state::NamedMutex<std::deque<AgentActivity>> activity{"activity lock"};
  // By session id.
  state::NamedMutex<std::unordered_map<std::string, AgentClient>> clients{"clients lock"};
  // Activity ids: take one by adding 1 and using the new value.
  std::atomic<std::uint64_t> next_id{0};
  // Held for the whole run of an editing tool; guards no data.
  std::timed_mutex edit_gate;
  // Follows the agent settings' allowEdits; false until the first apply.
  std::atomic<bool> allow_edits{false};
  // Held by each apply of the agent settings from reading or saving them to
  // the server's change, so two applies never interleave; guards no data.
  state::NamedMutex<std::monostate> configuring{"agents configure lock"};
  // Told by agents_configure right before it asks for `configuring` (false)
  // and once it holds it (true); set by tests before any call, to see calls
  // queue.
  std::function<void(bool held)> on_configure;
  // "now" for every time this state records; replaced by tests.
  std::function<std::uint64_t()> now_ms = system_now_ms;

  std::uint64_t take_id() { return next_id.fetch_add(1) + 1; }
};

// Registers a client and gives its new session id: "tw-" and 128 bits from
// the system's random source in lower-case hex, so no other program can guess
// a session. Throws when the random source fails.
std::string register_client(McpState& state, std::string name, std::string version, std::string protocol);
// Refreshes the session's record (and counts a tools/call when `count`) and
// gives the client's name; "Agent" for no session or an unknown one.
std::string touch_client(McpState& state, const std::optional<std::string>& session, bool count);
// Whether the session is one the registry holds.
bool mcp_knows_client(McpState& state, std::string_view session);
// Removes the session's record; an unknown id changes nothing.
void mcp_forget_client(McpState& state, std::string_view session);
// Logs one tool call and sends it to the pages as "agents://activity".
void mcp_log_activity(McpState& state, dispatch::App& app, std::string client, std::string tool, bool ok,
                      std::string summary, std::uint64_t ms);
void clear_activity(McpState& state);

// The JSON forms the pages and the status record use.
json::Value agent_client_json(const AgentClient& client);
json::Value agent_activity_json(const AgentActivity& entry);

}  // namespace tw::editor::mcp
