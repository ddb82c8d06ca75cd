/*
 * Checks the relay from its pure helpers outwards: port choice and answer parsing first, then
 * whole lines against a scripted peer, then real loopback sockets. In the scripted tests
 * handle_line or run_relay sends through FakePeer's closure, which records the request and hands
 * back the next queued answer, so both the traffic and the output can be compared exactly. The
 * socket tests swap that closure for socket_exchange and talk to a silent listener or to the
 * fixture's server. A relay carries its session from line to line, so the order of lines within a
 * test matters.
 */
#include "editor/mcp/relay.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "editor/mcp/http.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/platform/loopback_socket.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

TEST(McpRelay, PortOption) {
  using Args = std::vector<std::string>;
  // A value that does not fit 16 bits (70000 is over 65535), is negative or is no number falls
  // back to 7811, while 0 is taken as given. "--port=7812" is a single argument and does not match
  // the option. With two options the first wins, so 7813 is expected and not 7814.
  const std::pair<Args, std::uint16_t> cases[] = {
      {{}, 7811},
      {{"--mcp"}, 7811},
      {{"--mcp", "--port", "7812"}, 7812},
      {{"--port", "+7812"}, 7812},
      {{"--port"}, 7811},
      {{"--port", "abc"}, 7811},
      {{"--port", "70000"}, 7811},
      {{"--port", "-1"}, 7811},
      {{"--port=7812"}, 7811},
      {{"--port", "7813", "--port", "7814"}, 7813},
      {{"--port", "0"}, 0},
  };
  // The failure message shows the last argument; back() on an empty vector is undefined, hence the
  // guard for the case without arguments.
  for (const auto& [args, port] : cases) EXPECT_EQ(relay_port(args), port) << (args.empty() ? "" : args.back());
}

TEST(McpRelay, AnswerParts) {
  EXPECT_EQ(parse_relay_answer("").error(), "no HTTP header");
  // A complete status line is not enough: without the blank line that ends the header the answer
  // counts as cut off.
  EXPECT_EQ(parse_relay_answer("HTTP/1.1 200 OK\r\n").error(), "no HTTP header");
  // The header name matches in any letter case and with blanks around name and value, and the
  // first of two session headers wins, so s-1 is expected and not s-2.
  auto a = parse_relay_answer("HTTP/1.1 202 Accepted\r\nx: y\r\n mcp-session-id :  s-1 \r\nMcp-Session-Id: s-2\r\n\r\nbody");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->status, 202);
  EXPECT_EQ(a->session, "s-1");
  EXPECT_EQ(a->body, "body");
  // 99999 does not fit the 16-bit status, and "garbage" has none. Both still parse because the
  // blank line is there, and status 0 then stands for an unreadable one.
  EXPECT_EQ(parse_relay_answer("HTTP/1.1 99999 X\r\n\r\n")->status, 0);
  EXPECT_EQ(parse_relay_answer("garbage\r\n\r\n")->status, 0);
}

// A server that answers from a list and records the requests.
struct FakePeer {
  // Consumed from the front, one per exchange. front() on an empty vector is undefined, so a test
  // must queue at least as many answers as the relay will send requests, counting the ones it
  // sends by itself after a 404.
  std::vector<std::expected<std::string, std::string>> answers;
  std::vector<std::string> requests;
  // The closure holds a pointer to this peer, so the peer has to outlive the relay and must not be
  // moved; the tests declare it first.
  RelayExchange exchange() {
    return [this](std::string_view r) {
      // Copied into a string because the view is only known to be valid during the call.
      requests.emplace_back(r);
      // Taken out before the erase, which overwrites or destroys the front element.
      auto a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
};

// One relay serves the whole table, so the session id from the first answer is still held for the
// later lines. No answer here is a 404, which keeps the traffic at one request per line.
TEST(McpRelay, LinesAndAnswers) {
  FakePeer peer;
  McpRelay relay(7811, peer.exchange());
  struct Case {
    const char* line;
    std::expected<std::string, std::string> answer;
    std::vector<std::string> out;
  };
  // The text for a failed exchange, with the failure's own words in the brackets; the header that
  // is cut off further down gets the same sentence with "no HTTP header" there.
  const std::string unreachable =
      "Can't reach Tarnwick on 127.0.0.1:7811 (Connection refused). Open Tarnwick and turn on Settings → AI agents → "
      "Allow agents to connect.";
  // A 200 body is passed on without the blanks around it, and an empty 202 writes nothing. A
  // failure becomes an error line only when the input has an id to answer to: a missing id, a null
  // id, a batch or text that is not JSON yields no output. The id can be of another JSON type,
  // such as true or {"k":[1]}, and comes back unchanged.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize"})",
       "HTTP/1.1 200 OK\r\nMcp-Session-Id: tw-1-1\r\n\r\n  {\"id\":1}\n", {R"({"id":1})"}},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "HTTP/1.1 202 Accepted\r\n\r\n", {}},
      {R"({"id":5,"method":"ping"})", std::unexpected(std::string("Connection refused")),
       {R"({"error":{"code":-32000,"message":")" + unreachable + R"("},"id":5,"jsonrpc":"2.0"})"}},
      {R"({"method":"ping"})", std::unexpected(std::string("Connection refused")), {}},
      {R"({"id":"a","method":"x"})", "HTTP/1.1 413 Payload Too Large\r\n\r\nbig",
       {R"({"error":{"code":-32000,"message":"Tarnwick answered HTTP 413: big"},"id":"a","jsonrpc":"2.0"})"}},
      {R"({"id":{"k":[1]},"method":"x"})", "HTTP/1.1 500 Oops\r\n\r\n",
       {R"({"error":{"code":-32000,"message":"Tarnwick answered HTTP 500: "},"id":{"k":[1]},"jsonrpc":"2.0"})"}},
      {R"({"id":true,"method":"x"})", "HTTP/1.1 200",
       {R"({"error":{"code":-32000,"message":"Can't reach Tarnwick on 127.0.0.1:7811 (no HTTP header). Open Tarnwick and turn on Settings → AI agents → Allow agents to connect."},"id":true,"jsonrpc":"2.0"})"}},
      {"not json", "HTTP/1.1 400 Bad Request\r\n\r\n{}", {}},
      // A batch is no request with an id: what becomes of it, only a 200 body shows.
      {R"([{"id":1,"method":"a"},{"method":"n"},{"id":-2.5,"method":"b"}])", "HTTP/1.1 500 X\r\n\r\n", {}},
      {R"([{"id":1,"method":"a"}])", std::unexpected(std::string("Connection refused")), {}},
      {R"([{"id":1,"method":"a"}])", "HTTP/1.1 200 OK\r\n\r\n[{\"id\":1}]", {R"([{"id":1}])"}},
      // The id as it was sent, whatever a number type could hold.
      {R"({"id": 123456789012345678901234567890,"method":"x"})", "HTTP/1.1 503 Busy\r\n\r\n",
       {R"({"error":{"code":-32000,"message":"Tarnwick answered HTTP 503: "},"id":123456789012345678901234567890,"jsonrpc":"2.0"})"}},
      {R"({"id":null,"method":"x"})", "HTTP/1.1 500 X\r\n\r\n", {}},
  };
  // Queued in table order before the first line is sent, so each case meets its own answer only
  // while every line causes exactly one exchange.
  for (const Case& c : cases) peer.answers.push_back(c.answer);
  for (const Case& c : cases) {
    std::vector<std::string> out;
    std::vector<std::string> diagnostics;
    relay.handle_line(c.line, out, diagnostics);
    EXPECT_EQ(out, c.out) << c.line;
    // Error lines made by the relay begin with "error" as their first key, which tells them from
    // passed-on bodies. Each must come with one diagnostic, and a failure that writes no line must
    // leave no diagnostic either.
    const auto errors = std::count_if(c.out.begin(), c.out.end(), [](const std::string& l) { return l.starts_with(R"({"error")"); });
    EXPECT_EQ(diagnostics.size(), static_cast<std::size_t>(errors)) << c.line;
    for (const std::string& d : diagnostics) EXPECT_TRUE(d.starts_with("tarnwick --mcp: ")) << d;
  }
  // Lines without output were sent too. It is an assertion that ends the test because the checks
  // below index into the requests.
  ASSERT_EQ(peer.requests.size(), std::size(cases));
  // Content-Length is the line's size in bytes, 46 for this one. No session header appears, since
  // no session is held before the first answer.
  EXPECT_EQ(peer.requests[0],
            "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:7811\r\nContent-Type: application/json\r\nAccept: application/json, "
            "text/event-stream\r\nContent-Length: 46\r\nConnection: close\r\n\r\n"
            R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
  // The second request carries the id from the first answer, as the last header before the blank
  // line and the body.
  EXPECT_NE(peer.requests[1].find("\r\nConnection: close\r\nMcp-Session-Id: tw-1-1\r\n\r\n{"), std::string::npos);
  // Blank lines send nothing.
  std::vector<std::string> out, diagnostics;
  relay.handle_line(" \t ", out, diagnostics);
  EXPECT_EQ(peer.requests.size(), std::size(cases));
}

// An editor that lost the session (restarted, or it ended the session)
// answers 404: the relay starts a new session with the client's own
// initialize and sends the line again, once.
TEST(McpRelay, StartsANewSessionWhenTheEditorLostIt) {
  FakePeer peer;
  McpRelay relay(7811, peer.exchange());
  const std::string lost = "HTTP/1.1 404 Not Found\r\n\r\n{}";
  // The first line takes the first answer. The second line takes the next three: its 404, the
  // answer to the repeated initialize, and the answer to the line sent again. The last two belong
  // to the ping further down.
  peer.answers = {
      std::string("HTTP/1.1 200 OK\r\nMcp-Session-Id: tw-old\r\n\r\n{\"id\":1}"),
      lost,
      std::string("HTTP/1.1 200 OK\r\nMcp-Session-Id: tw-new\r\n\r\n{\"id\":1,\"again\":true}"),
      std::string("HTTP/1.1 200 OK\r\n\r\n{\"id\":2}"),
      // Lost again, and the new initialize fails: the line's answer is the 404.
      lost,
      std::string("HTTP/1.1 500 Oops\r\n\r\n"),
  };
  const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize"})";
  std::vector<std::string> out, diagnostics;
  relay.handle_line(initialize, out, diagnostics);
  relay.handle_line(R"({"id":2,"method":"tools/list"})", out, diagnostics);
  // The answer to the repeated initialize, marked "again", must not reach the client, which
  // already has a reply for id 1.
  EXPECT_EQ(out, (std::vector<std::string>{R"({"id":1})", R"({"id":2})"}));
  EXPECT_EQ(relay.session(), "tw-new");
  ASSERT_EQ(peer.requests.size(), 4u);
  EXPECT_NE(peer.requests[1].find("Mcp-Session-Id: tw-old\r\n"), std::string::npos);
  // The repeated initialize goes out without the lost id, and the line that follows it carries the
  // new one.
  EXPECT_EQ(peer.requests[2].find("Mcp-Session-Id"), std::string::npos);
  EXPECT_TRUE(peer.requests[2].ends_with(initialize));
  EXPECT_NE(peer.requests[3].find("Mcp-Session-Id: tw-new\r\n"), std::string::npos);
  // A recovery that works is silent; the check comes before the failing ping adds to the same
  // vector.
  EXPECT_TRUE(diagnostics.empty());

  out.clear();
  // Here the 404 is followed by an initialize answered with 500. The line is not sent again, so
  // the count rises from 4 to 6, and no session stays held.
  relay.handle_line(R"({"id":3,"method":"ping"})", out, diagnostics);
  EXPECT_EQ(out, (std::vector<std::string>{
                     R"({"error":{"code":-32000,"message":"Tarnwick answered HTTP 404: {}"},"id":3,"jsonrpc":"2.0"})"}));
  EXPECT_EQ(relay.session(), std::nullopt);
  EXPECT_EQ(peer.requests.size(), 6u);
}

TEST(McpRelay, StopsOnInputThatIsNotUtf8) {
  FakePeer peer;
  peer.answers.push_back(std::string("HTTP/1.1 200 OK\r\n\r\n{\"id\":1}"));
  McpRelay relay(7811, peer.exchange());
  // The first line ends in CR LF and is still relayed. The byte 0xFF never occurs in UTF-8, so the
  // second line stops the loop and the third is never sent.
  std::istringstream in("{\"id\":1}\r\n\xff\n{\"id\":2}\n");
  std::ostringstream out, err;
  run_relay(relay, in, out, err);
  EXPECT_EQ(out.str(), "{\"id\":1}\n");
  EXPECT_EQ(err.str(), "tarnwick --mcp: standard input is not UTF-8; stopping.\n");
  EXPECT_EQ(peer.requests.size(), 1u);
}

TEST(McpRelay, StopsWhenStandardOutputFails) {
  FakePeer peer;
  peer.answers.push_back(std::string("HTTP/1.1 200 OK\r\n\r\n{\"id\":1}"));
  McpRelay relay(7811, peer.exchange());
  std::istringstream in("{\"id\":1}\n{\"id\":2}\n");
  // A stream without a buffer is in the bad state from the start.
  std::ostream out(nullptr);  // every write fails
  std::ostringstream err;
  run_relay(relay, in, out, err);
  EXPECT_EQ(err.str(), "tarnwick --mcp: can't write to standard output; stopping.\n");
  // The first request had gone out before its reply could not be written; the second line is then
  // no longer sent.
  EXPECT_EQ(peer.requests.size(), 1u);
}

// A server that takes the connection and never answers: the read time-out
// ends the exchange and the request still gets its error line.
TEST(McpRelay, ASilentServerTimesOut) {
  // Port 0 lets the system pick a free port, which socket->port then gives. The system completes
  // the connection without an accept, so the 200 ms read time-out ends the exchange and not the 2
  // s for connecting.
  auto socket = listen_loopback(0);  // connections wait in the backlog, unanswered
  ASSERT_TRUE(socket.has_value());
  McpRelay relay(socket->port,
                 socket_exchange(socket->port, std::chrono::seconds(2), std::chrono::milliseconds(200)));
  std::vector<std::string> out, diagnostics;
  relay.handle_line(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", out, diagnostics);
  // Closed before the assertions, since one that fails returns from the test at once.
  platform::close_socket(socket->fd);
  ASSERT_EQ(out.size(), 1u);
  // fmt reads single braces as placeholders, so the JSON's own braces are doubled and only the
  // port is filled in.
  EXPECT_EQ(out[0],
            fmt::format(R"({{"error":{{"code":-32000,"message":"Can't reach Tarnwick on 127.0.0.1:{} (timed out). )"
                        R"(Open Tarnwick and turn on Settings → AI agents → Allow agents to connect."}},)"
                        R"("id":3,"jsonrpc":"2.0"}})",
                        socket->port));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_TRUE(diagnostics[0].starts_with("tarnwick --mcp: Can't reach Tarnwick on 127.0.0.1:"));
}

using RealServer = testing::FixtureServer;

TEST(McpRelay, ThroughARealServer) {
  Fixture f;
  RealServer server(f);
  const std::uint16_t port = server.port();
  McpRelay relay(port, socket_exchange(port, std::chrono::minutes(1), std::chrono::minutes(1)));
  // The padding alone is kMaxBody bytes, so the line with its other members is over that size and
  // draws the 413 expected below.
  std::string big = R"({"id":9,"method":"ping","pad":")" + std::string(kMaxBody, 'x') + "\"}";
  // Four lines but three replies: the notification has no id and gets none.
  std::istringstream in(std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"R"}}})") +
                        "\n" + R"({"jsonrpc":"2.0","method":"notifications/initialized"})" + "\n" +
                        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_reference","arguments":{"topic":"ids"}}})" +
                        "\n" + big + "\n");
  std::ostringstream out, err;
  run_relay(relay, in, out, err);
  server.stop();

  std::istringstream lines(out.str());
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 3u) << out.str().substr(0, 300);
  EXPECT_TRUE(got[0].starts_with(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities")"));
  EXPECT_TRUE(got[1].starts_with(R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"text\":\"Ids)")) << got[1];
  EXPECT_TRUE(got[2].starts_with(R"({"error":{"code":-32000,"message":"Tarnwick answered HTTP 413: )")) << got[2];
  EXPECT_TRUE(got[2].ends_with(R"(},"id":9,"jsonrpc":"2.0"})"));
  // One call is expected although four lines were sent, since neither the handshake nor the
  // refused ping is a tools/call.
  EXPECT_EQ(f.mcp->clients.lock()->begin()->second.calls, 1u);  // the relay kept its session
}

// The editor forgets the relay's session (as a restart does): the next call
// still gets its answer, on a new session.
TEST(McpRelay, ARealServerThatForgotTheSession) {
  Fixture f;
  RealServer server(f);
  McpRelay relay(server.port(), socket_exchange(server.port(), std::chrono::minutes(1), std::chrono::minutes(1)));
  std::vector<std::string> out, diagnostics;
  relay.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"R"}}})", out,
                    diagnostics);
  ASSERT_TRUE(relay.session().has_value());
  // A copy, because session() returns a reference to the member that the recovery replaces.
  const std::string first = *relay.session();
  mcp_forget_client(*f.mcp, first);
  relay.handle_line(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_reference","arguments":{"topic":"ids"}}})",
                    out, diagnostics);
  server.stop();
  // One reply for each line sent; the relay's own second initialize adds none.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[1].starts_with(R"({"id":2,"jsonrpc":"2.0","result":{"content")")) << out[1];
  EXPECT_TRUE(diagnostics.empty());
  ASSERT_TRUE(relay.session().has_value());
  EXPECT_NE(*relay.session(), first);
  auto clients = f.mcp->clients.lock();
  // The forgotten client is gone and the new one is the only entry. Its name "R" shows that the
  // client's own initialize line was repeated, and the call is counted on the new session.
  ASSERT_EQ(clients->size(), 1u);
  EXPECT_EQ(clients->begin()->second.name, "R");
  EXPECT_EQ(clients->begin()->second.calls, 1u);
}

}  // namespace
}  // namespace tw::editor::mcp
