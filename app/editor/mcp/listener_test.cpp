#include "editor/mcp/listener.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "editor/mcp/test_fixture.hpp"
#include "editor/platform/loopback_socket.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Generous limits: the server decides when these connections end.
constexpr std::chrono::seconds kPatience{60};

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
    cv.wait_for(g, kPatience, [&] { return lines.size() >= n; });
    return lines;
  }
};

int connect_to(std::uint16_t port) {
  auto fd = platform::connect_loopback(port, kPatience);
  EXPECT_TRUE(fd.has_value()) << fd.error().text;
  return fd.value_or(platform::kNoSocket);
}

void send_all(int fd, std::string_view s) { (void)platform::write_all(fd, s, kPatience); }

// Everything the server sends until it closes.
std::string read_until_closed(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = platform::read_some(fd, buf, sizeof buf, platform::SocketClock::now() + kPatience);
    if (!n || *n == 0) break;
    out.append(buf, *n);
  }
  return out;
}

// The same, and the socket closed.
std::string read_all(int fd) {
  std::string out = read_until_closed(fd);
  platform::close_socket(fd);
  return out;
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  int fd = connect_to(port);
  send_all(fd, request);
  return read_all(fd);
}

using Server = testing::FixtureServer;

// The answer to a body cut on a limit of time, or to make room for others.
bool is_body_cut(std::string_view answer) {
  return answer.starts_with("HTTP/1.1 408 Request Timeout\r\n") &&
         answer.find("\r\nConnection: close\r\n") != std::string_view::npos &&
         answer.ends_with(R"({"error":{"code":-32600,"message":"The request body timed out."},"id":null,"jsonrpc":"2.0"})");
}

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
                                        "Mcp-Session-Id: " + std::string(f.hold_session()) + "\r\nContent-Length: " + std::to_string(ping.size()) + "\r\n\r\n" + ping);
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

// Refused before the request's end, the peer still reads the answer: what
// it sends on is read and dropped.
TEST(McpListener, RequestsRefusedBeforeTheirEndAreAnswered) {
  Fixture f;
  ListenerOptions o;
  o.log = [](std::string_view) {};
  Server server(f, 0, o);
  std::string many_headers = "GET / HTTP/1.1\r\nHost: localhost\r\n";
  for (int i = 0; i < 200; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Long: " + std::string(70'000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {many_headers + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large\r\n"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 200000\r\n"
       "Content-Length: 2\r\n\r\n" + std::string(200'000, ' '),
       "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const auto& [request, status] : cases) {
    int fd = connect_to(server.port());
    std::thread writer([fd, &request] { send_all(fd, request); });
    std::string answer = read_all(fd);
    writer.join();
    EXPECT_TRUE(answer.starts_with(status)) << answer.substr(0, 100);
  }
}

// A request its head refuses is answered and closed at once, however long
// its body would take: the client holds its side open and still reads the
// whole answer and the server's close.
TEST(McpListener, RefusedHeadsDoNotWaitForTheirBodies) {
  Fixture f;
  ListenerOptions o;
  o.read_timeout = std::chrono::minutes(10);
  o.request_deadline = std::chrono::minutes(20);
  o.log = [](std::string_view) {};
  Server server(f, 0, o);
  const std::string rest = "Content-Type: application/json\r\nContent-Length: 100\r\n\r\n{";
  const std::pair<std::string, std::string> cases[] = {
      {"POST /mcp HTTP/1.1\r\nHost: evil.example\r\n" + rest, "HTTP/1.1 403 Forbidden\r\n"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.example\r\n" + rest,
       "HTTP/1.1 403 Forbidden\r\n"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nMcp-Session-Id: tw-made-up\r\n" + rest, "HTTP/1.1 404 Not Found\r\n"},
  };
  for (const auto& [request, status] : cases) {
    int fd = connect_to(server.port());
    send_all(fd, request);
    std::string answer;
    char buf[4096];
    for (;;) {
      auto n = platform::read_some(fd, buf, sizeof buf, platform::SocketClock::now() + kPatience);
      if (!n || *n == 0) {
        EXPECT_TRUE(n.has_value()) << "no close within a minute: " << request;
        break;
      }
      answer.append(buf, *n);
    }
    platform::close_socket(fd);
    EXPECT_TRUE(answer.starts_with(status)) << request << "\n" << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  }
}

TEST(McpListener, SlowBodiesAreCut) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.read_timeout = std::chrono::milliseconds(300);
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  int slow = connect_to(server.port());
  send_all(slow, "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{");
  auto seen = lines->wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "MCP connection: read timed out");
  const std::string answer = read_all(slow);
  EXPECT_TRUE(is_body_cut(answer)) << answer;
}

// Sends `text` a byte at a time, each after waiting a little for the server
// to close, until it closes: what the server sent, or none when it was still
// open after a minute or after the whole text.
std::optional<std::string> trickle_until_closed(int fd, std::string_view text) {
  std::string got;
  const auto until = platform::SocketClock::now() + kPatience;
  for (std::size_t i = 0; i < text.size() && platform::SocketClock::now() < until; ++i) {
    if (!platform::write_all(fd, text.substr(i, 1), kPatience)) return got;  // the server closed
    char buf[256];
    auto n = platform::read_some(fd, buf, sizeof buf, platform::SocketClock::now() + std::chrono::milliseconds(100));
    if (n && *n == 0) return got;
    if (!n && !n.error().timed_out) return got;  // reset by the server
    if (n) got.append(buf, *n);
  }
  return std::nullopt;
}

// Trickles `text` in until the server closes the connection: the one line
// the server logged, or what went otherwise.
std::string closed_while_trickling(int fd, std::string_view text, Lines& lines) {
  auto got = trickle_until_closed(fd, text);
  platform::close_socket(fd);
  if (!got) return "still open after a minute";
  if (!got->empty()) return "answered: " + *got;
  auto seen = lines.wait_for(1);
  return seen.size() == 1 ? seen[0] : std::to_string(seen.size()) + " lines logged";
}

// A connection whose headers don't arrive within two seconds is closed, even
// when each byte of them comes in time.
TEST(McpListener, HeadersSentSlowlyAreCut) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  const std::string headers = "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(4'000, 'a');
  EXPECT_EQ(closed_while_trickling(connect_to(server.port()), headers, *lines),
            "MCP connection: request headers timed out");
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
  // One body byte at a time: each read is in time, the request is not.
  send_all(fd, "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
  const std::string closed = closed_while_trickling(fd, std::string(100'000, ' '), *lines);
  EXPECT_TRUE(closed.starts_with("answered: ") && is_body_cut(std::string_view(closed).substr(10))) << closed;
  EXPECT_EQ(lines->wait_for(1).at(0), "MCP connection: read timed out");
}

// A request, sent again while the server answers 503, until it is served or
// a minute has passed.
std::string served(std::uint16_t port, std::string_view request) {
  const auto until = platform::SocketClock::now() + kPatience;
  for (;;) {
    std::string answer = round_trip(port, request);
    if (!answer.starts_with("HTTP/1.1 503 ") || platform::SocketClock::now() > until) return answer;
  }
}

// A gate an answer waits at until it is opened.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool reached = false;
  bool open = false;
  void wait_until_open() {
    std::unique_lock g(m);
    reached = true;
    cv.notify_all();
    cv.wait_for(g, kPatience, [&] { return open; });
  }
  bool wait_until_reached() {
    std::unique_lock g(m);
    return cv.wait_for(g, kPatience, [&] { return reached; });
  }
  void let_through() {
    std::lock_guard g(m);
    open = true;
    cv.notify_all();
  }
};

// Past the limit of requests answered at once a client is answered 503 with
// Retry-After, never cut off unanswered; once a slot is free it is served.
TEST(McpListener, TooManyConnectionsAreAnsweredBusy) {
  Fixture f;
  auto gate = std::make_shared<Gate>();
  ListenerOptions o;
  o.max_connections = 1;
  o.log = [](std::string_view) {};
  o.answer = [gate](const HttpRequest& r) {
    if (r.path == "/hold") gate->wait_until_open();
    return HttpAnswer{200, "OK", {}, "{}"};
  };
  Server server(f, 0, o);
  // The held request, being answered, takes the only slot.
  int held = connect_to(server.port());
  send_all(held, "GET /hold HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(gate->wait_until_reached());
  const std::string health = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n";
  std::string busy = round_trip(server.port(), health);
  EXPECT_TRUE(busy.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << busy;
  EXPECT_NE(busy.find("\r\nRetry-After: 1\r\n"), std::string::npos) << busy;
  EXPECT_TRUE(busy.ends_with(
      R"("Tarnwick is serving as many agents as it can. Try again in a moment."},"id":null,"jsonrpc":"2.0"})"));
  gate->let_through();
  EXPECT_TRUE(read_all(held).starts_with("HTTP/1.1 200 OK"));
  std::string answer = served(server.port(), health);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
}

// A request whose body stops after its first bytes.
constexpr std::string_view kStalledRequest =
    "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n"
    "{\"jsonrpc\"";
// The line of a connection cut to make room while it waited for its request.
constexpr std::string_view kCutLine = "MCP connection: request cut to serve others while it waited for the rest";

// Connections that send half a request hold their slots for two seconds at
// most and never keep another client from an answer.
TEST(McpListener, HalfRequestsDoNotLockAgentsOut) {
  Fixture f;
  ListenerOptions o;
  o.log = [](std::string_view) {};
  Server server(f, 0, o);
  std::vector<int> half;
  for (std::size_t i = 0; i < o.max_connections; ++i) {
    half.push_back(connect_to(server.port()));
    send_all(half.back(), "POST /mcp HTTP/1.1\r\nHost: localhost\r\n");
  }
  const std::string health = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n";
  std::string answer = round_trip(server.port(), health);
  const bool busy = answer.starts_with("HTTP/1.1 503 Service Unavailable\r\n") &&
                    answer.find("\r\nRetry-After: ") != std::string::npos;
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n") || busy) << answer;
  for (int fd : half) EXPECT_EQ(read_all(fd), "");  // closed by the server, unanswered
  EXPECT_TRUE(served(server.port(), health).starts_with("HTTP/1.1 200 OK"));
}

// Connections that send acceptable headers and then stall inside their
// bodies are cut at the body's deadline (about two seconds), not at the far
// longer limits of a read or a request, and answered 408; the one cut
// early to make room for a whole request is answered the same.
TEST(McpListener, StalledBodiesDoNotLockAgentsOut) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.read_timeout = std::chrono::minutes(10);
  o.request_deadline = std::chrono::minutes(10);
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  std::vector<int> stalled;
  for (std::size_t i = 0; i < o.max_connections; ++i) {
    stalled.push_back(connect_to(server.port()));
    send_all(stalled.back(),
             "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
             "Content-Length: 1000\r\n\r\n{\"jsonrpc\"");
  }
  const std::string health = "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const std::string answer = served(server.port(), health);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << answer;
  for (int fd : stalled) {
    const std::string cut = read_all(fd);
    EXPECT_TRUE(is_body_cut(cut)) << cut;
  }
  const auto seen = lines->wait_for(o.max_connections);
  ASSERT_GE(seen.size(), o.max_connections);
  std::size_t timed_out = 0;
  for (std::size_t i = 0; i < o.max_connections; ++i) {
    timed_out += seen[i] == "MCP connection: request body timed out";
    if (seen[i] != "MCP connection: request body timed out") EXPECT_EQ(seen[i], kCutLine);
  }
  EXPECT_GE(timed_out, o.max_connections - 1);
}

// 200 connections whose bodies never come, and then whole requests: each
// whole request is answered at once, never 503, while the stalled bodies
// last (their deadline is far off here). The connections that waited longest
// are cut to make room, each answered 408; the rest stay open until their
// peers end them.
TEST(McpListener, AClientIsServedBeside200StalledBodies) {
  Fixture f;
  auto lines = std::make_shared<Lines>();
  ListenerOptions o;
  o.read_timeout = std::chrono::minutes(10);
  o.request_deadline = std::chrono::minutes(10);
  o.body_timeout = std::chrono::minutes(10);
  o.log = [lines](std::string_view l) { lines->add(l); };
  Server server(f, 0, o);
  constexpr std::size_t kStalled = 200;
  std::vector<int> stalled;
  for (std::size_t i = 0; i < kStalled; ++i) {
    stalled.push_back(connect_to(server.port()));
    send_all(stalled.back(), kStalledRequest);
  }
  for (int call = 0; call < 12; ++call) {
    const std::string answer = round_trip(server.port(), "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << call << ": " << answer.substr(0, 60);
  }
  // Every connection past the limit cut one: all stalled ones but those the
  // limit holds, and the one the first whole request made room for.
  const std::size_t cut_expected = kStalled - o.max_unread + 1;
  for (int fd : stalled) platform::shutdown_write(fd);
  std::size_t cut = 0;
  std::size_t ended = 0;
  for (int fd : stalled) {
    const std::string answer = read_all(fd);
    if (is_body_cut(answer)) {
      ++cut;
    } else {
      EXPECT_EQ(answer, "");  // ended by its peer inside its body
      ++ended;
    }
  }
  EXPECT_EQ(cut, cut_expected);
  EXPECT_EQ(ended, kStalled - cut_expected);
  const auto seen = lines->wait_for(kStalled);
  ASSERT_EQ(seen.size(), kStalled);
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(seen, std::string(kCutLine))), cut_expected);
  EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(
                seen, std::string("MCP connection: the connection ended inside the request body"))),
            kStalled - cut_expected);
}

// A local process that opens a new stalled body whenever one of its 80 is
// cut keeps the limit full all along: whole requests are still answered,
// each at its first try, and every stalled body it loses is answered 408.
TEST(McpListener, AClientIsServedBesideStallsRenewedAsTheyAreCut) {
  Fixture f;
  ListenerOptions o;
  o.read_timeout = std::chrono::minutes(10);
  o.request_deadline = std::chrono::minutes(10);
  o.body_timeout = std::chrono::minutes(10);
  o.log = [](std::string_view) {};
  Server server(f, 0, o);
  struct Stalls {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    std::size_t opened = 0;
    std::size_t cut = 0;
    std::vector<std::string> other_answers;
    std::vector<int> open_fds;
  } stalls;
  std::vector<std::thread> stallers;
  for (int t = 0; t < 80; ++t) {
    stallers.emplace_back([&] {
      for (;;) {
        int fd = connect_to(server.port());
        {
          std::lock_guard g(stalls.m);
          if (stalls.stop) {
            platform::close_socket(fd);
            return;
          }
          stalls.open_fds.push_back(fd);
          ++stalls.opened;
        }
        send_all(fd, kStalledRequest);
        stalls.cv.notify_all();
        const std::string answer = read_until_closed(fd);
        std::lock_guard g(stalls.m);
        std::erase(stalls.open_fds, fd);
        platform::close_socket(fd);
        // (One cut before its first bytes had come, still in its headers, is
        // closed unanswered as a stalled head is.)
        if (is_body_cut(answer)) {
          ++stalls.cut;
        } else if (!answer.empty()) {
          stalls.other_answers.push_back(answer);
        }
        if (stalls.stop) return;
      }
    });
  }
  {
    // Past the limit: some have been cut and renewed.
    std::unique_lock g(stalls.m);
    ASSERT_TRUE(stalls.cv.wait_for(g, kPatience, [&] { return stalls.opened >= 2 * o.max_unread; }));
  }
  for (int call = 0; call < 12; ++call) {
    const std::string answer = round_trip(server.port(), "GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << call << ": " << answer.substr(0, 60);
  }
  {
    std::lock_guard g(stalls.m);
    stalls.stop = true;
    // Their peers end the stalls still open.
    for (int fd : stalls.open_fds) platform::shutdown_write(fd);
  }
  for (std::thread& t : stallers) t.join();
  EXPECT_GE(stalls.cut, stalls.opened > o.max_unread ? 1u : 0u);
  EXPECT_EQ(stalls.other_answers, std::vector<std::string>{});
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
