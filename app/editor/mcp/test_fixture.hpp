#pragma once
// An App holding an McpState and an AppState, with a fixed clock and the
// events it sends, for the MCP tests; a free port.

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/mcp/rpc.hpp"
#include "editor/mcp/state.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp::testing {

struct Event {
  std::string name;
  std::string payload;
};

struct Fixture {
  std::shared_ptr<dispatch::App> app = std::make_shared<dispatch::App>();
  McpState* mcp = nullptr;
  state::AppState* files = nullptr;
  std::shared_ptr<std::mutex> events_lock = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<Event>> events = std::make_shared<std::vector<Event>>();
  std::uint64_t clock = 1'700'000'000'000;
  std::optional<std::string> last_session;

  Fixture() {
    mcp = &app->states.manage(std::make_shared<McpState>());
    files = &app->states.manage(std::make_shared<state::AppState>());
    mcp->now_ms = [this] { return clock; };
    mcp->allow_edits = true;
    app->events = shell::EventSink([lock = events_lock, list = events](std::string_view e, std::string_view p) {
      std::lock_guard g(*lock);
      list->push_back({std::string(e), std::string(p)});
    });
  }
  std::vector<Event> named(std::string_view name) const {
    std::lock_guard g(*events_lock);
    std::vector<Event> out;
    for (const Event& e : *events) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }
  // A session the registry holds, for requests that must go on one.
  static constexpr std::string_view kSession = "tw-test-session";
  std::string_view hold_session() {
    (*mcp->clients.lock())[std::string(kSession)] = AgentClient{"Test", "1", "2025-11-25", clock, 0};
    return kSession;
  }
  // The reply text of one request body, "" for no reply.
  std::string send(std::string_view body, std::optional<std::string> session = std::nullopt) {
    auto parsed = read_rpc_body(body);
    if (!parsed) return "unreadable test body";
    DispatchResult r = handle_rpc_message(*app, *parsed, session);
    last_session = r.session;
    return r.reply.value_or(std::string());
  }
};

// The fixture's server on its own thread at 127.0.0.1:port (0: any free
// port) until stop() or the end of its scope; a port that can't be bound
// throws.
class FixtureServer {
 public:
  explicit FixtureServer(Fixture& f, std::uint16_t port = 0, ListenerOptions options = {}) {
    auto socket = listen_loopback(port);
    if (!socket) throw std::runtime_error("listen: " + socket.error().text);
    port_ = socket->port;
    thread_ = std::thread(
        [s = *socket, app = f.app, stop = stop_, options] { mcp_accept_loop(s, *app, stop, options); });
  }
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;
  ~FixtureServer() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    stop_->store(true);
    wake_listener(port_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
  std::uint16_t port_ = 0;
};

// A port that was free on 127.0.0.1 a moment ago; 0 when none could be bound.
inline std::uint16_t free_port() {
  auto socket = listen_loopback(0);
  if (!socket) return 0;
  platform::close_socket(socket->fd);
  return socket->port;
}

}  // namespace tw::editor::mcp::testing
