/*
 * Drives the server's life cycle over real loopback sockets: starting, keeping, moving and
 * stopping it, a port already taken, and a stop that has to wait. The tests apply settings to a
 * Fixture's app, then look at the result from outside through health, from inside through
 * McpState, or both. The settings are written in the order enabled, port, allow edits.
 */
#include "editor/mcp/lifecycle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "editor/mcp/listener.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/status.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/platform/loopback_socket.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;
using testing::free_port;

// Gives the status line alone, such as "HTTP/1.1 200 OK", or "refused" when no connection can be
// made. It reads until the server closes, which it does after one answer; if nothing came, the
// result is empty.
std::string health(std::uint16_t port) {
  constexpr std::chrono::seconds kPatience{60};
  auto fd = platform::connect_loopback(port, kPatience);
  if (!fd) return "refused";
  (void)platform::write_all(*fd, "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n", kPatience);
  std::string out;
  char buf[1024];
  for (;;) {
    auto n = platform::read_some(*fd, buf, sizeof buf, platform::SocketClock::now() + kPatience);
    if (!n || *n == 0) break;
    out.append(buf, *n);
  }
  platform::close_socket(*fd);
  return out.substr(0, out.find("\r\n"));
}

// An empty slot gives the default id, which no running thread has, so the tests can compare with
// it to see that no server is left.
std::thread::id listener_id(McpState& s) {
  auto server = s.server.lock();
  return *server ? (*server)->listener.get_id() : std::thread::id();
}

TEST(McpLifecycle, StartsKeepsMovesAndStops) {
  Fixture f;
  const std::uint16_t port = free_port();
  mcp_server_apply(*f.app, {true, port, true});
  json::Value status = mcp_status(*f.mcp, {true, port, true});
  EXPECT_EQ(*status.find("running")->as_bool(), true);
  EXPECT_EQ(*status.find("url")->as_string(), "http://127.0.0.1:" + std::to_string(port) + "/mcp");
  EXPECT_TRUE(status.find("error")->is_null());
  EXPECT_EQ(health(port), "HTTP/1.1 200 OK");

  const auto first = listener_id(*f.mcp);
  mcp_server_apply(*f.app, {true, port, false});  // edits off only: no restart
  EXPECT_EQ(listener_id(*f.mcp), first);
  EXPECT_FALSE(f.mcp->allow_edits.load());

  // Stop and start again on the same port just after serving.
  mcp_server_apply(*f.app, {false, port, true});
  EXPECT_EQ(listener_id(*f.mcp), std::thread::id());
  mcp_server_apply(*f.app, {true, port, true});
  EXPECT_EQ(health(port), "HTTP/1.1 200 OK");
  EXPECT_TRUE(f.mcp->error.lock()->has_value() == false);
  mcp_server_stop(*f.mcp);
  EXPECT_EQ(health(port), "refused");
}

TEST(McpLifecycle, TheEditorEndingWithTheServerRunningStopsIt) {
  const std::uint16_t port = free_port();
  {
    // The Fixture ends with the inner scope while its server is still running; the port is kept
    // outside so it can be tried afterwards.
    Fixture f;
    mcp_server_apply(*f.app, {true, port, true});
    EXPECT_EQ(health(port), "HTTP/1.1 200 OK");
  }
  EXPECT_EQ(health(port), "refused");
}

TEST(McpLifecycle, BusyPortIsReportedAndDisablingClearsIt) {
  Fixture f;
  // Port 0 lets the system pick a free port, and keeping this socket open makes the later bind
  // fail as in use.
  auto other = listen_loopback(0);  // another program's listener
  ASSERT_TRUE(other.has_value());
  const std::uint16_t working = free_port();
  mcp_server_apply(*f.app, {true, working, true});
  // A move, not a first start: the server on the working port is stopped before the bind fails,
  // which is why that port refuses below.
  mcp_server_apply(*f.app, {true, other->port, true});
  json::Value status = mcp_status(*f.mcp, {true, other->port, true});
  EXPECT_EQ(*status.find("running")->as_bool(), false);
  EXPECT_EQ(*status.find("error")->as_string(),
            "Port " + std::to_string(other->port) + " is in use by another program. Pick another port.");
  EXPECT_EQ(health(working), "refused");
  // Disabling binds nothing, so there is no new message and the stored error is overwritten with
  // none.
  mcp_server_apply(*f.app, {false, other->port, true});
  EXPECT_FALSE(f.mcp->error.lock()->has_value());
  platform::close_socket(other->fd);
}

// An editing call in flight holds the gate: stopping lets it finish first.
TEST(McpLifecycle, StoppingWaitsForAnEditingCallInFlight) {
  Fixture f;
  mcp_server_apply(*f.app, {true, free_port(), true});
  std::unique_lock editing(f.mcp->edit_gate);
  std::atomic<bool> stopped{false};
  // The stop runs on its own thread, since this one holds the gate it waits for.
  std::thread stopper([&] {
    mcp_server_stop(*f.mcp);
    stopped = true;
  });
  // 200 ms is well inside the 10 s of kStopWaitsForEdits, so the stop can't have given up on the
  // gate yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(stopped.load());
  editing.unlock();
  stopper.join();
  EXPECT_TRUE(stopped.load());
  EXPECT_FALSE(f.mcp->server.lock()->has_value());
}

}  // namespace
}  // namespace tw::editor::mcp
