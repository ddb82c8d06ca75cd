#include "editor/mcp/listener.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "editor/mcp/test_fixture.hpp"
#include "editor/platform/loopback_socket.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

struct Lines {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> lines;
  void add(std::string_view l) {
    std::lock_guard g(m);
    lines.emplace_back(l);
    cv.notify_all();
  }
  bool empty() {
    std::lock_guard g(m);
    return lines.empty();
  }
  std::vector<std::string> wait_for(std::size_t n) {
    std::unique_lock g(m);
    cv.wait_for(g, std::chrono::seconds(60), [&] { return lines.size() >= n; });
    return lines;
  }
};

// Generous limits: the server decides when these connections end.
constexpr std::chrono::seconds kPatience{60};

int connect_to(std::uint16_t port) {
  auto fd = platform::connect_loopback(port, kPatience);
  EXPECT_TRUE(fd.has_value()) << fd.error().text;
  return fd.value_or(platform::kNoSocket);
}

void send_all(int fd, std::string_view s) { (void)platform::write_all(fd, s, kPatience); }

// Everything the server sends until it closes.
std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = platform::read_some(fd, buf, sizeof buf, platform::SocketClock::now() + kPatience);
    if (!n || *n == 0) break;
    out.append(buf, *n);
  }
  platform::close_socket(fd);
  return out;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  int fd = connect_to(port);
  send_all(fd, request);
  return read_all(fd);
}

class Server {
 public:
  Server(Fixture& f, std::uint16_t port, ListenerOptions o) {
    auto socket = listen_loopback(port);
    EXPECT_TRUE(socket.has_value()) << socket.error().text;
    port_ = socket->port;
    thread_ = std::thread([s = *socket, &f, stop = stop_, o] { mcp_accept_loop(s, *f.app, stop, o); });
  }
  ~Server() {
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

TEST(McpListener, ServesOverARealSocketAndRebindsAfterStopping) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.log = [lines](std::string_view l) { lines->add(l); };
  std::uint16_t port = 0;
  {
    Server server(f, 0, o);
    port = server.port();
    std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    std::string answer = round_trip(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                        "Content-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with(R"({"id":1,"jsonrpc":"2.0","result":{}})")) << answer;
  }
  // Same port at once, while the served connection waits out its close.
  Server again(f, port, o);
  EXPECT_EQ(again.port(), port);
  EXPECT_TRUE(round_trip(port, "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n").starts_with("HTTP/1.1 200 OK"));
  EXPECT_TRUE(lines->empty());
}

TEST(McpListener, TooLargeIsAnsweredAfterTheBodyIsDrained) {
  Fixture f;
  ListenerOptions o;
  o.log = [](std::string_view) {};
  Server server(f, 0, o);
  int fd = connect_to(server.port());
  send_all(fd, "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 9000000\r\n\r\n");
  std::thread writer([fd] {
    std::string chunk(1 << 16, 'x');
    for (std::size_t sent = 0; sent < 9'000'000; sent += chunk.size()) send_all(fd, chunk);
  });
  std::string answer = read_all(fd);
  writer.join();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413 Payload Too Large\r\n")) << answer.substr(0, 100);
  EXPECT_TRUE(answer.ends_with(R"("The request body is too large."},"id":null,"jsonrpc":"2.0"})"));
}

TEST(McpListener, SlowBodiesAndTooManyConnectionsAreCut) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.read_timeout = std::chrono::milliseconds(300);
  o.max_connections = 1;
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  int slow = connect_to(server.port());
  send_all(slow, "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n\r\n{");
  auto seen = lines->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "MCP connection: read timed out");
  EXPECT_EQ(read_all(slow), "");

  // One connection at a time: one waiting on its request line holds the
  // only slot, and the next is closed unanswered. (A server of its own, whose
  // connections wait as long as the test may: the slot of a connection that
  // has ended is given back just after its close, and its time-out must not
  // end the one holding the slot.)
  o.read_timeout = kPatience;
  Server patient(f, 0, o);
  int held = connect_to(patient.port());
  EXPECT_EQ(round_trip(patient.port(), "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n"), "");
  platform::close_socket(held);
}

TEST(McpListener, ARequestTricklingInMeetsTheWholeRequestDeadline) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.read_timeout = std::chrono::milliseconds(400);
  o.request_deadline = std::chrono::milliseconds(600);
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  int fd = connect_to(server.port());
  // One header line every 100 ms: each read is in time, the request is not.
  for (int i = 0; i < 20 && lines->empty(); ++i) {
    send_all(fd, i == 0 ? std::string("GET / HTTP/1.1\r\n") : "X-" + std::to_string(i) + ": v\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto seen = lines->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "MCP connection: read timed out");
  EXPECT_EQ(read_all(fd), "");
}

// Accepts that fail at once (here: a socket that doesn't listen) are waited
// out, and the loop still ends when asked.
TEST(McpListener, AcceptErrorsDoNotKeepTheLoopFromStopping) {
  Fixture f;
  auto bound = listen_loopback(0);
  ASSERT_TRUE(bound.has_value());
  const int broken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(broken, 0);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread loop([&] { mcp_accept_loop(ListeningSocket{broken, bound->port}, *f.app, stop, {}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop->store(true);
  loop.join();  // ends without a wake-up connection
  platform::close_socket(bound->fd);
}

// A peer that never reads its answer meets the write time-out; an answer
// that throws ends only its own connection. Both are logged and the loop
// goes on serving.
TEST(McpListener, StuckWritesAndThrowingAnswersEndOnlyTheirConnection) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.write_timeout = std::chrono::milliseconds(300);
  o.log = [lines](std::string_view l) { lines->add(l); };
  o.answer = [](const HttpRequest& r) -> HttpAnswer {
    if (r.path == "/big") return HttpAnswer{200, "OK", {}, std::string(64u << 20, 'x')};
    if (r.path == "/throw") throw std::runtime_error("no answer");
    return HttpAnswer{200, "OK", {}, "{}"};
  };
  Server server(f, 0, o);
  int stuck = connect_to(server.port());
  send_all(stuck, "GET /big HTTP/1.1\r\nHost: localhost\r\n\r\n");
  auto seen = lines->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "MCP connection: write timed out");
  platform::close_socket(stuck);

  EXPECT_EQ(round_trip(server.port(), "GET /throw HTTP/1.1\r\nHost: localhost\r\n\r\n"), "");
  seen = lines->wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "MCP connection: no answer");
  EXPECT_TRUE(round_trip(server.port(), "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n").ends_with("\r\n\r\n{}"));
}

}  // namespace
}  // namespace tw::editor::mcp
