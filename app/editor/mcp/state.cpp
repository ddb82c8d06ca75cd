/*
 * Keeps the records of agent sessions and the log of their tool calls, and ends the listener
 * thread when its handle is destroyed. Requests register a session, then refresh it by id; each
 * record lives in one map under the clients lock, and the log sits under a lock of its own.
 * Functions here take one of these locks at a time and drop it on return, so what they hand back
 * is a copy.
 */
#include "editor/mcp/state.hpp"

#include <algorithm>
#include <chrono>
#include <utility>


#include "editor/dispatch/app.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/shell/server.hpp"

namespace tw::editor::mcp {

McpServerHandle::~McpServerHandle() {
  // A handle that is default-made or moved from has no thread. The check must come first, since a
  // moved-from handle has also lost its stop pointer.
  if (!listener.joinable()) return;
  // The flag is set before the wake, so that a listener roused by it finds the flag already up.
  // The join is required: destroying a std::thread that is still joinable ends the program.
  stop->store(true);
  wake_listener(port);
  listener.join();
}

std::uint64_t system_now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A negative count cast to unsigned would turn into a time far in the future.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::string register_client(McpState& state, std::string name, std::string version, std::string protocol) {
  std::string id = "tw-" + shell::new_token();
  const std::uint64_t now = state.now_ms();
  auto clients = state.clients.lock();
  // With 256 records held, the least recently seen one goes before the new one enters, so the
  // count stays at 256. The search walks the whole map, which the limit keeps small.
  if (clients->size() >= kClientLimit && !clients->contains(id)) {
    auto oldest = std::min_element(clients->begin(), clients->end(), [](const auto& a, const auto& b) {
      return a.second.last_seen < b.second.last_seen;
    });
    clients->erase(oldest);
  }
  (*clients)[id] = AgentClient{std::move(name), std::move(version), std::move(protocol), now, 0};
  return id;
}

std::string touch_client(McpState& state, const std::optional<std::string>& session, bool count) {
  if (!session) return "Agent";
  const std::uint64_t now = state.now_ms();
  auto clients = state.clients.lock();
  auto it = clients->find(*session);
  if (it == clients->end()) return "Agent";
  it->second.last_seen = now;
  if (count) ++it->second.calls;
  return it->second.name;
}

bool mcp_knows_client(McpState& state, std::string_view session) {
  return state.clients.lock()->contains(std::string(session));
}

void mcp_forget_client(McpState& state, std::string_view session) {
  auto clients = state.clients.lock();
  auto it = clients->find(std::string(session));
  if (it != clients->end()) clients->erase(it);
}

json::Value agent_client_json(const AgentClient& c) {
  json::Object o;
  o.insert_or_assign("name", c.name);
  o.insert_or_assign("version", c.version);
  o.insert_or_assign("protocol", c.protocol);
  o.insert_or_assign("lastSeen", c.last_seen);
  o.insert_or_assign("calls", c.calls);
  return o;
}

json::Value agent_activity_json(const AgentActivity& a) {
  json::Object o;
  o.insert_or_assign("id", a.id);
  o.insert_or_assign("at", a.at);
  o.insert_or_assign("client", a.client);
  o.insert_or_assign("tool", a.tool);
  o.insert_or_assign("ok", a.ok);
  o.insert_or_assign("summary", a.summary);
  o.insert_or_assign("ms", a.ms);
  return o;
}

void mcp_log_activity(McpState& state, dispatch::App& app, std::string client, std::string tool, bool ok,
                      std::string summary, std::uint64_t ms) {
  // The entry is built before the lock is taken and copied into the log, so the same id and time
  // can be sent out below.
  AgentActivity entry{state.take_id(), state.now_ms(), std::move(client), std::move(tool), ok, std::move(summary), ms};
  {
    auto log = state.activity.lock();
    log->push_front(entry);
    while (log->size() > kActivityLimit) log->pop_back();
  }
  // Emitted after the block has released the activity lock, so a receiver that reads the log in
  // response doesn't meet a lock held by this call.
  app.events.emit("agents://activity", json::to_text(agent_activity_json(entry)));
}

void clear_activity(McpState& state) { state.activity.lock()->clear(); }

}  // namespace tw::editor::mcp
