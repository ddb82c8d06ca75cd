/*
 * Runs real servers on loopback ports and checks what clients get back, over plain HTTP,
 * hand-written request bytes and the WebSocket connections of Page. Most tests take a fresh server
 * from the ServerTest fixture, set a handler, open a page, send calls by id and compare the
 * messages that come back. The page's messages are read in the order they arrive, so each
 * expectation also checks that nothing else was sent before it. Handlers run on the server's own
 * threads, so what they share with the test body goes through atomics, a mutex or promises. Tests
 * that need other options, a second server or a small queue start their own.
 */
#include "editor/shell/server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/platform/threads.hpp"
#include "editor/shell/test_page.hpp"

namespace tw::editor::shell {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::Message;
using testing::Page;

// A page bundle made at run time.
struct TestBundle {
  // Tests pick files by position: 0 is the index page, 1 the script, 2 the picture. Keep that
  // order when adding one, and add new files at the end. `br` starts empty and is filled by the
  // constructor.
  struct File {
    std::string path, type, text;
    std::vector<std::uint8_t> br;
  };
  std::vector<File> files;
  std::vector<Asset> assets;

  TestBundle() {
    files = {{"/index.html", "text/html; charset=utf-8", "<!doctype html><title>index</title>", {}},
             {"/assets/app.js", "text/javascript; charset=utf-8", "console.log('app');", {}},
             {"/logo.svg", "image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", {}}};
    for (File& f : files) {
      // Brotli needs room for the worst case up front. `size` goes in as that capacity and comes
      // out as the number of bytes written, and the second resize cuts the buffer to it, so no
      // padding ends up in the asset.
      f.br.resize(BrotliEncoderMaxCompressedSize(f.text.size()));
      std::size_t size = f.br.size();
      BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, f.text.size(),
                            reinterpret_cast<const std::uint8_t*>(f.text.data()), &size, f.br.data());
      f.br.resize(size);
    }
    // Built in a second pass, once each `br` has its final bytes. The last value is the length of
    // the plain text, not of the compressed bytes; the HEAD check on /logo.svg compares
    // Content-Length with it.
    for (const File& f : files) assets.push_back({f.path, f.type, f.br, f.text.size()});
  }
};

// A header the response doesn't carry is an empty string here, so a test can't tell a missing
// header from an empty one.
struct HttpReply {
  int status = 0;
  std::string body;
  std::string content_type, content_encoding, length;
};

// Makes one blocking request on a connection of its own. A failed connect, write or read throws
// and so fails the test; an error status such as 404 is an ordinary reply. The body is returned as
// it came over the wire, still compressed if the server compressed it.
HttpReply http_get(std::uint16_t port, const std::string& target, const std::string& accept_encoding = "",
                   http::verb verb = http::verb::get) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  // 11 is how Beast writes HTTP/1.1.
  http::request<http::empty_body> req{verb, target, 11};
  req.set(http::field::host, "127.0.0.1");
  // An empty argument sends no Accept-Encoding header at all, rather than one with an empty value.
  if (!accept_encoding.empty()) req.set(http::field::accept_encoding, accept_encoding);
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The answer to a HEAD request may state a Content-Length with no body after it. Without this
  // the parser would wait for bytes that never come.
  parser.skip(verb == http::verb::head);
  http::read(stream, buffer, parser);
  auto res = parser.release();
  return {static_cast<int>(res.result_int()), res.body(), std::string(res[http::field::content_type]),
          std::string(res[http::field::content_encoding]), std::string(res[http::field::content_length])};
}

// Each test gets its own server and its own port. `server_` is declared after `bundle_`, so it is
// destroyed first and the bundle outlives it.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions options;
    options.assets = bundle_.assets;
    auto started = Server::start(std::move(options));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use `server_`
    // without checking it. The error text is read only when the start failed.
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }

  TestBundle bundle_;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, TokenAndAddress) {
  const std::string& token = server_->token();
  ASSERT_EQ(token.size(), 32u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second token differs from the server's, so the value isn't a constant.
  EXPECT_NE(token, new_token());
  EXPECT_EQ(server_->page_address(),
            "http://127.0.0.1:" + std::to_string(server_->port()) + "/?token=" + token + "&label=main");
  EXPECT_EQ(server_->origin(), "http://127.0.0.1:" + std::to_string(server_->port()));
}

TEST_F(ServerTest, UpgradeNeedsTheTokenAndTheEditorsOwnOrigin) {
  const std::uint16_t port = server_->port();
  const std::string token = server_->token();
  std::string wrong = token;
  // Changes one digit and keeps the length and the alphabet, so this case can fail only on
  // comparing the token's value.
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  const std::string own = "http://127.0.0.1:" + std::to_string(port);
  // An `origin` of nullopt means the request names none, which is a different case from the
  // literal text "null".
  struct Case {
    std::string target;
    std::optional<std::string> origin;
    int status;
  };
  // The first six rows vary the token under the right origin: absent, empty, one digit changed, 31
  // digits, 33 digits, and the right 32 with an escaped zero byte in the middle. The next six keep
  // the token right and vary the origin: none, "null", another host, port, scheme, or a host that
  // merely begins with 127.0.0.1. One row has the wrong path. The last two are accepted with 101,
  // and show that the label may come before the token and that localhost counts as the server's
  // own origin.
  const Case cases[] = {
      {"/ipc?label=main", own, 403},
      {"/ipc?token=&label=main", own, 403},
      {"/ipc?token=" + wrong + "&label=main", own, 403},
      {"/ipc?token=" + token.substr(0, 31), own, 403},
      {"/ipc?token=" + token + "0", own, 403},
      {"/ipc?token=" + token.substr(0, 16) + "%00" + token.substr(16), own, 403},
      {"/ipc?token=" + token, std::nullopt, 403},
      {"/ipc?token=" + token, "null", 403},
      {"/ipc?token=" + token, "http://evil.example", 403},
      {"/ipc?token=" + token, "http://127.0.0.1:" + std::to_string(port + 1), 403},
      {"/ipc?token=" + token, "https://127.0.0.1:" + std::to_string(port), 403},
      {"/ipc?token=" + token, "http://127.0.0.1.evil.example:" + std::to_string(port), 403},
      {"/other?token=" + token, own, 403},
      {"/ipc?token=" + token + "&label=main", own, 101},
      {"/ipc?label=play&token=" + token, "http://localhost:" + std::to_string(port), 101},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Page::upgrade_status(port, c.target, c.origin), c.status) << c.target << " from " << c.origin.value_or("(none)");
  }
}

// The status line the server answers a raw request with, or "closed" when it
// closes without one.
std::string raw_status(std::uint16_t port, const std::string& request) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  net::write(stream, net::buffer(request));
  stream.expires_after(60s);
  std::string got;
  beast::error_code ec;
  char buf[512];
  // The status line may arrive in several pieces, so reading goes on until the first line end. An
  // error or the end of the stream leaves the loop with what has come so far.
  while (got.find("\r\n") == std::string::npos) {
    const std::size_t n = stream.read_some(net::buffer(buf), ec);
    if (ec) break;
    got.append(buf, n);
  }
  const auto end = got.find("\r\n");
  // A line cut off before its line end counts as "closed" too. "HTTP/1.1 200 OK\r\n..." gives the
  // 15 characters before the line end.
  return end == std::string::npos ? "closed" : got.substr(0, end);
}

// Headers a proxy and the server could read two ways are refused, whichever
// of two comes first, as is a header line that isn't one.
TEST_F(ServerTest, RepeatedAndMalformedHeadersAreRefused) {
  const std::string port = std::to_string(server_->port());
  const std::string own = "Origin: http://127.0.0.1:" + port + "\r\n";
  const std::string evil = "Origin: http://evil.example\r\n";
  const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
  // The requests are put together as text so that the header lines reach the server exactly as
  // written, in the order given. Each piece ends its own line, and this one stops short of the
  // blank line, so each case adds its headers and then the "\r\n" that ends the head.
  const std::string upgrade = "GET /ipc?token=" + server_->token() +
                              "&label=main HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
                              "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  // Rows with a single Host and Origin get the normal answer, 101 or 403 by origin. A second Host
  // or Origin gives 400 even when both have the same value, and a lower-case "origin" counts as
  // the same header. The plain GET rows show that the rule covers ordinary requests as well as
  // upgrades, and the last one that a well-formed request still gets its page.
  const std::pair<std::string, std::string> cases[] = {
      {upgrade + host + own + "\r\n", "HTTP/1.1 101 Switching Protocols"},
      {upgrade + host + evil + "\r\n", "HTTP/1.1 403 Forbidden"},
      {upgrade + host + own + evil + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + host + evil + own + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + host + own + "origin: http://127.0.0.1:" + port + "\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + host + host + own + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + "Host: evil.example\r\n" + host + own + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + host + "Host: evil.example\r\n" + own + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + "Host : 127.0.0.1\r\n" + own + "\r\n", "HTTP/1.1 400 Bad Request"},
      {upgrade + host + own + "no colon\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\n" + host + host + "\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\nHost : 127.0.0.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET / HTTP/1.1\r\n" + host + "\r\n", "HTTP/1.1 200 OK"},
  };
  for (const auto& [request, status] : cases) EXPECT_EQ(raw_status(server_->port(), request), status) << request;
}

// A server started on the port and token of one that stopped answers the
// address the first one printed, and a page connects to it again; while a
// server listens on the port, another can't take it.
TEST(ServerPortTest, AServerStartedAgainOnItsPortAndTokenTakesPagesBack) {
  TestBundle bundle;
  ServerOptions first_options;
  first_options.assets = bundle.assets;
  auto first = Server::start(first_options);
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::uint16_t port = (*first)->port();
  const std::string address = (*first)->page_address();
  // Connected as the server stops: the server closes first, so its side of
  // the connection waits out its time on the port.
  auto page = Page::open(**first);
  ASSERT_TRUE(page);

  ServerOptions again;
  again.assets = bundle.assets;
  again.port = port;
  again.token = (*first)->token();
  // `again` is passed without std::move because the same options start the second server below,
  // after this attempt has been refused.
  auto refused = Server::start(again);
  ASSERT_FALSE(refused.has_value()) << "two servers listen on one port";
  // Only the start of the message is compared; what follows the last colon is left open.
  EXPECT_TRUE(refused.error().starts_with("couldn't listen on 127.0.0.1:" + std::to_string(port) + ": ")) << refused.error();

  (*first)->stop();
  // nullopt is how Page reports that the connection has ended. Waiting for it here means the close
  // has reached the page before the port is taken again.
  EXPECT_EQ(page->next(), std::nullopt) << "the first server closed the page's connection";
  auto second = Server::start(again);
  ASSERT_TRUE(second.has_value()) << second.error();
  // The address is made from the port and the token, so equal addresses show that both were taken
  // over.
  EXPECT_EQ((*second)->page_address(), address);
  EXPECT_TRUE(Page::open(**second)) << "a page connects to the server started again";
}

// Uses the connect overload that reports through `ec`, since a refused connection is an expected
// result here and must not throw.
bool reachable(const net::ip::address& address, std::uint16_t port) {
  net::io_context ioc;
  tcp::socket socket(ioc);
  beast::error_code ec;
  socket.connect(tcp::endpoint(address, port), ec);
  return !ec;
}

// The local addresses of the kernel's listening TCP sockets on `port`, as
// its tables (/proc/net/tcp, tcp6) write them: "0100007F" is 127.0.0.1.
std::vector<std::string> listening_addresses(std::uint16_t port) {
  std::vector<std::string> out;
  // A table that can't be opened adds nothing: the reads fail at once and the loop goes on to the
  // next.
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      // Only the first four columns matter. A row begins like "0: 0100007F:1F90 00000000:0000 0A",
      // and the stream skips the padding between them.
      fields >> slot >> local >> remote >> state;
      const auto colon = local.find(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: listening
      if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) out.push_back(local.substr(0, colon));
    }
  }
  return out;
}

TEST_F(ServerTest, ListensOnLoopbackOnly) {
  EXPECT_EQ(server_->bound_address(), "127.0.0.1");
  const std::uint16_t port = server_->port();
  EXPECT_TRUE(reachable(net::ip::make_address("127.0.0.1"), port));
  // A socket bound to every address (or to all of 127/8, or to IPv6) would
  // answer on these too.
  EXPECT_FALSE(reachable(net::ip::make_address("127.0.0.2"), port));
  // The fixture's server listens on IPv4 only, so the IPv6 loopback address must refuse the
  // connection.
  EXPECT_FALSE(reachable(net::ip::make_address("::1"), port));
  // The kernel's own view: exactly one listening socket on the port, on
  // 127.0.0.1, so no other interface can reach it.
  if (std::ifstream("/proc/net/tcp")) {
    // An IPv6 listener on the same port would add an entry of 32 digits and make the vectors
    // differ.
    EXPECT_EQ(listening_addresses(port), std::vector<std::string>{"0100007F"});
  }
}

TEST_F(ServerTest, ServesTheBundleCompressedOrPlain) {
  const std::uint16_t port = server_->port();
  const auto& index = bundle_.files[0];
  const auto& app = bundle_.files[1];

  auto br = http_get(port, "/assets/app.js", "gzip, deflate, br");
  EXPECT_EQ(br.status, 200);
  EXPECT_EQ(br.content_encoding, "br");
  EXPECT_EQ(br.content_type, "text/javascript; charset=utf-8");
  // The stored Brotli bytes go out unchanged; http_get does not decompress them.
  EXPECT_EQ(br.body, std::string(app.br.begin(), app.br.end()));

  // Three ways of not taking Brotli: no header, a header that names only another coding, and "br"
  // with a quality of 0, which in HTTP means not acceptable. The asset was given only compressed
  // bytes and a length, so the plain body has to come from decompressing them.
  for (const char* accept : {"", "gzip", "br;q=0"}) {
    auto plain = http_get(port, "/assets/app.js", accept);
    EXPECT_EQ(plain.status, 200) << accept;
    EXPECT_EQ(plain.content_encoding, "") << accept;
    EXPECT_EQ(plain.body, app.text) << accept;
  }

  auto head = http_get(port, "/logo.svg", "", http::verb::head);
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.content_type, "image/svg+xml");
  // With no Accept-Encoding the length is that of the plain text, as a GET would send it.
  EXPECT_EQ(head.length, std::to_string(bundle_.files[2].text.size()));
  EXPECT_EQ(head.body, "");

  // The pages route by the hash: any other path is the single page.
  for (const char* path : {"/", "/index.html", "/p/files", "/welcome?x=1", "/assets/missing.js", "/ipc"}) {
    // A missing asset also gets the index page with status 200, not a 404. A query doesn't change
    // which file is found, and /ipc without an upgrade is a path like any other.
    auto page = http_get(port, path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8") << path;
    EXPECT_EQ(page.body, index.text) << path;
  }

  EXPECT_EQ(http_get(port, "/index.html", "", http::verb::post).status, 405);
}

TEST_F(ServerTest, WithoutAnIndexPageOtherPathsAreNotFound) {
  ServerOptions options;
  // Drops position 0, /index.html, which is what unknown paths fall back to. Files that are in the
  // bundle are still served.
  options.assets = std::span(bundle_.assets).subspan(1);
  auto server = Server::start(std::move(options));
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(http_get((*server)->port(), "/p/files").status, 404);
  EXPECT_EQ(http_get((*server)->port(), "/logo.svg").status, 200);
}

// A handler that answers by the command's name, as a dispatcher would.
CommandHandler test_handler(EventSink events) {
  // Returning true means the command was taken, now or later; returning false makes the server
  // answer "Command ... not found". `events` is captured by value, so the handler keeps its own
  // sink after test_handler has returned.
  return [events](Call call, Responder reply) -> bool {
    const std::string& cmd = call.command;
    if (cmd == "t_json") {
      // "b" stands before "a" on purpose: nlohmann::json sorts its keys, so a server that parsed
      // the answer and wrote it again would swap them, and the exact text comparison would fail.
      reply.resolve(R"({"b":2,"a":[1,"x"]})");
    } else if (cmd == "t_null") {
      // An empty result is sent as null.
      reply.resolve("");
    } else if (cmd == "t_error") {
      reply.reject(R"({"code":"NO_DISC","message":"No disc is open."})");
    } else if (cmd == "t_text") {
      // Unlike reject, which takes JSON, this takes plain text that the server has to quote and
      // escape. The backticks and quotes in it test that.
      reply.reject_text("invalid args `path` for command `t_text`: \"quoted\"");
    } else if (cmd == "t_bytes") {
      reply.resolve_bytes({0, 1, 2, 255});
    } else if (cmd == "t_big") {
      reply.resolve_bytes(std::vector<std::uint8_t>(300000, 7));
    } else if (cmd == "t_twice") {
      // The first answer settles the call and the two after it must have no effect, whether they
      // resolve or reject.
      reply.resolve("1");
      reply.resolve("2");
      reply.reject_text("3");
    } else if (cmd == "t_args") {
      reply.resolve(*call.json_args());
    } else if (cmd == "t_label") {
      reply.resolve("\"" + call.window_label + "\"");
    } else if (cmd == "t_thread") {
      reply.resolve("\"" + platform::current_thread_name() + "\"");
    } else if (cmd == "t_channel") {
      const auto args = json::parse(*call.json_args());
      // A channel is passed inside the arguments as an object whose "__channel" is its number;
      // with {"onEvent":{"__channel":77}} the messages go to channel 77.
      Channel channel = call.channel(args["onEvent"]["__channel"].get<std::uint32_t>());
      for (int i = 0; i < 50; ++i) {
        // Messages 5, 15, 25, 35 and 45 go out as bytes and the other 45 as JSON, so the order is
        // checked across both kinds of frame.
        if (i % 10 == 5) {
          channel.send_bytes({static_cast<std::uint8_t>(i)});
        } else {
          channel.send_json(json{{"kind", "progress"}, {"n", i}}.dump());
        }
      }
      reply.resolve("null");
    } else if (cmd == "t_emit") {
      events.emit("tw://project-changed", R"({"stamp":3})");
      reply.resolve("null");
    } else if (cmd == "t_raw") {
      const RawPayload* raw = call.raw();
      if (raw == nullptr) {
        reply.reject_text("not raw");
      } else {
        json headers = raw->headers;
        // `back()` needs at least one byte of payload, so t_raw must not be called with an empty
        // one.
        reply.resolve(json{{"size", raw->bytes.size()}, {"last", raw->bytes.back()}, {"headers", headers}}.dump());
      }
    } else if (cmd == "t_throw") {
      // Leaves the handler without an answer. The server turns the exception into a rejection with
      // the code JOB_PANICKED and the exception's text as its message.
      throw std::runtime_error("body exploded");
    } else {
      return false;
    }
    return true;
  };
}

TEST_F(ServerTest, CallsAreAnsweredAsTheTransportSays) {
  server_->set_command_handler(test_handler(server_->events()));
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);

  page->call(1, "t_json");
  // Compared as text, not as parsed JSON, so that a change in key order or spacing shows.
  EXPECT_EQ(page->next()->data, R"({"type":"resolve","id":1,"value":{"b":2,"a":[1,"x"]}})");
  page->call(2, "t_null");
  EXPECT_EQ(page->next()->data, R"({"type":"resolve","id":2,"value":null})");
  page->call(3, "t_error");
  EXPECT_EQ(page->next()->data, R"({"type":"reject","id":3,"error":{"code":"NO_DISC","message":"No disc is open."}})");
  page->call(4, "t_text");
  EXPECT_EQ(page->next_json(), (json{{"type", "reject"}, {"id", 4}, {"error", "invalid args `path` for command `t_text`: \"quoted\""}}));
  page->call(5, "t_unknown");
  EXPECT_EQ(page->next_json(), (json{{"type", "reject"}, {"id", 5}, {"error", "Command t_unknown not found"}}));
  page->call(6, "t_throw");
  EXPECT_EQ(page->next_json(),
            (json{{"type", "reject"}, {"id", 6}, {"error", {{"code", "JOB_PANICKED"}, {"message", "body exploded"}}}}));

  // This id is above 2147483647, the largest signed 32-bit number, but fits in an unsigned one. It
  // shows that the binary header carries the full range of ids.
  page->call(4000000000u, "t_bytes");
  auto bytes = page->next();
  ASSERT_TRUE(bytes.has_value());
  EXPECT_FALSE(bytes->text);
  EXPECT_EQ(bytes->kind(), 0x02);
  EXPECT_EQ(bytes->number(), 4000000000u);
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and be empty.
  EXPECT_EQ(bytes->payload(), std::string("\x00\x01\x02\xff", 4));

  // Only the first answer counts; the next message belongs to the next call.
  page->call(7, "t_twice");
  EXPECT_EQ(page->next()->data, R"({"type":"resolve","id":7,"value":1})");
  page->call(8, "t_label");
  EXPECT_EQ(page->next()->data, R"({"type":"resolve","id":8,"value":"main"})");

  // Arguments arrive as written; none at all is an empty object.
  page->send(json::parse(R"({"type":"call","id":9,"cmd":"t_args"})"));
  EXPECT_EQ(page->next()->data, R"({"type":"resolve","id":9,"value":{}})");

  // A call that names its id but cannot be read is rejected; one that
  // names none is dropped and the connection lives on.
  page->send(json{{"type", "call"}, {"id", 10}, {"cmd", 3}});
  EXPECT_EQ(page->next_json(), (json{{"type", "reject"}, {"id", 10}, {"error", "invalid call: cmd is not a string"}}));
  page->send(json{{"type", "call"}, {"cmd", "t_json"}});
  page->call(11, "t_null");
  // Had the message without an id been answered, that answer would arrive first and this would not
  // be 11.
  EXPECT_EQ(page->next_json()["id"], 11);
  // What JSON.stringify writes for a lone surrogate is no JSON, but the id
  // stands before it: the page gets its answer instead of waiting for ever.
  page->send_text(R"({"type":"call","id":12,"cmd":"t_args","args":{"path":"\ud800"}})");
  EXPECT_EQ(page->next_json(),
            (json{{"type", "reject"},
                  {"id", 12},
                  {"error", "invalid call: a string in the message holds a lone UTF-16 surrogate, which is not text"}}));
}

TEST(ServerQueueTest, APageThatStopsReadingIsClosedAndOneThatReadsIsNot) {
  ServerOptions options;
  // 262144 bytes, small enough that a few 64 KiB answers reach it.
  options.max_queued_bytes = 256u << 10;
  auto started = Server::start(std::move(options));
  ASSERT_TRUE(started.has_value()) << started.error();
  auto server = std::move(*started);
  server->set_command_handler([](Call call, Responder reply) {
    // With its quotes a t_big answer is a quarter of the cap and two bytes more, while a t_huge
    // answer is about four times the cap.
    if (call.command == "t_big") reply.resolve('"' + std::string(64u << 10, 'x') + '"');
    else if (call.command == "t_huge") reply.resolve('"' + std::string(1u << 20, 'y') + '"');
    else return false;
    return true;
  });

  // One answer larger than the cap may always wait; answers read as they
  // come never pile up.
  auto reader = Page::open(*server);
  ASSERT_NE(reader, nullptr);
  for (std::uint32_t id = 1; id <= 20; ++id) {
    // Odd ids ask for the small answer and even ones for the large. Each is read before the next
    // call, so the queue never holds more than one.
    reader->call(id, id % 2 == 0 ? "t_huge" : "t_big");
    auto m = reader->next();
    ASSERT_TRUE(m.has_value()) << id;
    EXPECT_EQ(m->as_json()["id"], id);
  }

  // 2000 answers of 64 KiB (125 MiB) for a page that reads none: the
  // connection is closed long before they are all held in memory.
  auto idle = Page::open(*server);
  ASSERT_NE(idle, nullptr);
  constexpr std::uint32_t kCalls = 2000;
  for (std::uint32_t id = 1; id <= kCalls; ++id) {
    // Sending fails once the server has closed the connection, and the remaining calls are then
    // pointless.
    if (!idle->try_call(id, "t_big")) break;
  }
  std::uint32_t answers = 0;
  while (auto m = idle->next()) ++answers;
  // About four answers fill the cap, but the socket buffers on both sides hold some more. The
  // exact count depends on the system, so only the upper bound is checked.
  EXPECT_LT(answers, kCalls);

  // The other connection is untouched.
  reader->call(99, "t_big");
  EXPECT_EQ(reader->next_json()["id"], 99);
}

TEST_F(ServerTest, UntilAHandlerIsSetEveryCommandIsNotFound) {
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  page->call(1, "disc_open");
  EXPECT_EQ(page->next_json()["error"], "Command disc_open not found");
  // Names that begin with "shell:" get the same answer while no facility handler is set.
  page->call(2, "shell:headless");
  EXPECT_EQ(page->next_json()["error"], "Command shell:headless not found");
}

TEST_F(ServerTest, ShellCallsGoToTheFacilitiesAndNeverToTheDispatcher) {
  // Atomic because handlers run on call threads while the test thread reads the count.
  std::atomic<int> dispatcher_calls = 0;
  server_->set_command_handler([&](Call, Responder) {
    ++dispatcher_calls;
    return false;
  });
  server_->set_facility_handler([](Call call, Responder reply) {
    // Refusing a name here ends the matter: the call is answered as not found and is not offered
    // to the command handler, as the count of 0 below shows.
    if (call.command != "shell:headless") return false;
    reply.resolve("true");
    return true;
  });
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  page->call(1, "shell:headless");
  EXPECT_EQ(page->next_json()["value"], true);
  page->call(2, "shell:other");
  EXPECT_EQ(page->next_json()["error"], "Command shell:other not found");
  EXPECT_EQ(dispatcher_calls.load(), 0);
}

// A Play picture is 300 KB: it goes out as one final frame, not in pieces.
TEST_F(ServerTest, ALargeMessageIsOneFrame) {
  server_->set_command_handler(test_handler(server_->events()));
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  page->call(1, "t_big");
  const auto head = page->next_long_frame_head();
  ASSERT_TRUE(head.has_value());
  EXPECT_EQ(head->first, 0x82);  // FIN, binary
  // Five bytes come before the payload, one for the kind and four for the call's id, so the frame
  // holds 300005 bytes. An answer split into pieces would show a smaller length and no FIN bit.
  EXPECT_EQ(head->second, 5u + 300000u);
}

TEST_F(ServerTest, RawBytesCall) {
  server_->set_command_handler(test_handler(server_->events()));
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  const std::string head = R"({"type":"call","id":12,"cmd":"t_raw","headers":{"X-Path":"%2Ftmp%2Fa.wav"}})";
  // A raw call is the kind byte 0x01, the length of the JSON head in four bytes with the lowest
  // first, the head, then the payload. The head here has 75 characters; writing only the lowest
  // byte works as long as a head stays under 256.
  std::vector<std::uint8_t> frame{0x01, static_cast<std::uint8_t>(head.size()), 0, 0, 0};
  frame.insert(frame.end(), head.begin(), head.end());
  // The cast keeps the low eight bits, so the last byte is 99999 % 256 = 159, the value expected
  // below. The header's name comes back in lower case and its value still escaped.
  for (int i = 0; i < 100000; ++i) frame.push_back(static_cast<std::uint8_t>(i));
  page->send_binary(frame);
  EXPECT_EQ(page->next_json(),
            (json{{"type", "resolve"},
                  {"id", 12},
                  {"value", {{"size", 100000}, {"last", 159}, {"headers", {{"x-path", "%2Ftmp%2Fa.wav"}}}}}}));
}

TEST_F(ServerTest, AMessageOverTheCapIsRefusedBeforeItIsRead) {
  std::atomic<int> handled{0};
  server_->set_command_handler([&](Call call, Responder reply) {
    ++handled;
    if (call.command != "t_size") return false;
    const auto* raw = call.raw();
    reply.resolve(std::to_string(raw != nullptr ? raw->bytes.size() : 0));
    return true;
  });
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  const std::string refusal = "invalid call: the message is larger than 16 MiB, the most one call may carry";

  // A text call whose argument alone is past the cap.
  const std::string big = R"({"type":"call","id":21,"cmd":"t_size","args":{"text":")" +
                          std::string((16u << 20) + 10, 'x') + R"("}})";
  page->send_text(big);
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "reject"}, {"id", 21}, {"error", refusal}}));

  // A raw call one byte over the cap, and one that fits it exactly.
  const std::string head = R"({"type":"call","id":22,"cmd":"t_size"})";
  std::vector<std::uint8_t> frame{0x01, static_cast<std::uint8_t>(head.size()), 0, 0, 0};
  frame.insert(frame.end(), head.begin(), head.end());
  // The cap counts the whole message, not the payload alone. The five leading bytes and the 38 of
  // the head leave 16777216 - 43 = 16777173 for the payload; one more is added for the refused
  // call and taken off again for the one that passes.
  const std::size_t fits = (16u << 20) - frame.size();
  frame.resize(frame.size() + fits + 1, 0x5A);
  page->send_binary(frame);
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "reject"}, {"id", 22}, {"error", refusal}}));
  // Checked before the call that fits is sent, so it shows that neither refused call reached the
  // handler.
  EXPECT_EQ(handled.load(), 0);
  frame.pop_back();
  page->send_binary(frame);
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "resolve"}, {"id", 22}, {"value", fits}}));

  // The connection goes on serving calls.
  page->call(23, "t_size");
  // A text call has no raw payload, so the handler answers 0.
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "resolve"}, {"id", 23}, {"value", 0}}));
}

// A command that took a refusal of its own for calls too large to arrive
// answers them with it, a text call or a raw one; others keep the wire's.
TEST_F(ServerTest, ACallOverTheCapGetsItsCommandsOwnRefusal) {
  std::atomic<int> handled{0};
  server_->set_command_handler([&](Call, Responder) {
    ++handled;
    return false;
  });
  server_->set_oversized_refusal("t_draft", R"({"code":"T_LARGE","message":"The draft is too large to keep."})");
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  const json own = {{"code", "T_LARGE"}, {"message", "The draft is too large to keep."}};
  // A text whose escapes alone take it past the cap.
  std::string escaped;
  // Each round adds two characters, a backslash and a quote, that stand for one. The message
  // carries 18874368 bytes of them, over the cap of 16777216, although the decoded text is only
  // 9437184 long.
  for (std::size_t i = 0; i < (9u << 20); ++i) escaped += "\\\"";
  page->send_text(R"({"type":"call","id":31,"cmd":"t_draft","args":{"text":")" + escaped + R"("}})");
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "reject"}, {"id", 31}, {"error", own}}));
  const std::string head = R"({"type":"call","id":32,"cmd":"t_draft"})";
  std::vector<std::uint8_t> frame{0x01, static_cast<std::uint8_t>(head.size()), 0, 0, 0};
  frame.insert(frame.end(), head.begin(), head.end());
  // Sets the size of the whole frame, head included, to one byte over the cap.
  frame.resize((16u << 20) + 1, 0x5A);
  page->send_binary(frame);
  EXPECT_EQ(page->next(1min).value().as_json(), (json{{"type", "reject"}, {"id", 32}, {"error", own}}));
  page->send_text(R"({"type":"call","id":33,"cmd":"t_other","args":{"text":")" + escaped + R"("}})");
  EXPECT_EQ(page->next(1min).value().as_json(),
            (json{{"type", "reject"},
                  {"id", 33},
                  {"error", "invalid call: the message is larger than 16 MiB, the most one call may carry"}}));
  EXPECT_EQ(handled.load(), 0);
}

TEST_F(ServerTest, ChannelMessagesArriveInOrderBeforeTheAnswer) {
  server_->set_command_handler(test_handler(server_->events()));
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  // The channel's number and the call's id differ, so a message sent under the wrong one would be
  // noticed.
  page->call(20, "t_channel", {{"onEvent", {{"__channel", 77}}}});
  for (int i = 0; i < 50; ++i) {
    auto m = page->next();
    ASSERT_TRUE(m.has_value()) << i;
    if (i % 10 == 5) {
      ASSERT_FALSE(m->text) << i;
      EXPECT_EQ(m->kind(), 0x03);
      EXPECT_EQ(m->number(), 77u);
      EXPECT_EQ(m->payload(), std::string(1, static_cast<char>(i)));
    } else {
      ASSERT_TRUE(m->text) << i;
      EXPECT_EQ(m->as_json(), (json{{"type", "channel"}, {"channel", 77}, {"message", {{"kind", "progress"}, {"n", i}}}}));
    }
  }
  // The answer is message 51, after all 50 from the channel, although the handler queued them in
  // two formats.
  EXPECT_EQ(page->next_json(), (json{{"type", "resolve"}, {"id", 20}, {"value", nullptr}}));
}

TEST_F(ServerTest, EventsReachEveryWindowAndCallsKnowTheirWindow) {
  server_->set_command_handler(test_handler(server_->events()));
  auto main_page = Page::open(*server_, "main");
  auto play_page = Page::open(*server_, "play");
  ASSERT_NE(main_page, nullptr);
  ASSERT_NE(play_page, nullptr);

  play_page->call(1, "t_label");
  EXPECT_EQ(play_page->next_json()["value"], "play");

  main_page->call(2, "t_emit");
  const json event = {{"type", "event"}, {"event", "tw://project-changed"}, {"payload", {{"stamp", 3}}}};
  // The event and the answer travel on one connection in the order sent.
  EXPECT_EQ(main_page->next_json(), event);
  EXPECT_EQ(main_page->next_json()["id"], 2);
  EXPECT_EQ(play_page->next_json(), event);

  // Emitted from the test thread, outside any call, and still delivered to both pages. An empty
  // payload is sent as null.
  server_->events().emit("tw://build-done", "");
  EXPECT_EQ(main_page->next_json(), (json{{"type", "event"}, {"event", "tw://build-done"}, {"payload", nullptr}}));
  EXPECT_EQ(play_page->next_json()["event"], "tw://build-done");
}

TEST_F(ServerTest, CallsRunOnCallThreadsAndDoNotWaitForEachOther) {
  // The first call blocks until the second has run: were calls run one by
  // one, or on the thread reading the socket, the first would never end.
  std::mutex mutex;
  std::condition_variable cv;
  bool second_ran = false;
  // The wrapped handler is moved into the closure, while the mutex, the condition and the flag
  // stay in the test body and are shared by reference.
  server_->set_command_handler([&, inner = test_handler(server_->events())](Call call, Responder reply) {
    if (call.command == "t_wait") {
      std::unique_lock lock(mutex);
      // The predicate covers a release that comes before the wait starts. The time limit turns a
      // server that runs calls one by one into a failed comparison on "timed out" instead of a
      // hang.
      const bool ok = cv.wait_for(lock, 60s, [&] { return second_ran; });
      reply.resolve(ok ? "\"released\"" : "\"timed out\"");
      return true;
    }
    if (call.command == "t_release") {
      reply.resolve("null");  // queued before the first call can answer
      {
        std::lock_guard lock(mutex);
        second_ran = true;
      }
      cv.notify_all();
      return true;
    }
    return inner(std::move(call), std::move(reply));
  });
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  page->call(1, "t_wait");
  page->call(2, "t_release");
  // The second call's answer comes first, so answers follow the order in which calls finish, not
  // the order in which they were sent.
  EXPECT_EQ(page->next_json()["id"], 2);
  EXPECT_EQ(page->next_json(), (json{{"type", "resolve"}, {"id", 1}, {"value", "released"}}));

  page->call(3, "t_thread");
  // Finding the prefix at position 0 means the name starts with it; what follows it may vary.
  EXPECT_EQ(page->next_json()["value"].get<std::string>().rfind("tw-call-", 0), 0u);
}

TEST_F(ServerTest, AnswersAfterThePageOrTheServerWentAwayAreDropped) {
  // These carry the responder and the channel from the call thread to the test thread. A promise
  // can be set only once, so this handler must be called exactly once.
  std::promise<Responder> held;
  std::promise<Channel> channel;
  server_->set_command_handler([&](Call call, Responder reply) {
    channel.set_value(call.channel(1));
    held.set_value(reply);
    // Says the command was taken while leaving it unanswered; the test answers later through its
    // copy of the responder.
    return true;
  });
  auto page = Page::open(*server_);
  ASSERT_NE(page, nullptr);
  page->call(1, "t_hold");
  auto reply = held.get_future().get();
  auto progress = channel.get_future().get();
  page.reset();
  // Gives the server time to notice that the page has gone before anything more is sent to it.
  std::this_thread::sleep_for(50ms);
  progress.send_json("1");
  reply.resolve("null");
  // The answer counts as given even though no page is left to receive it.
  EXPECT_TRUE(reply.answered());

  // The same once the server itself has stopped.
  server_->stop();
  progress.send_bytes({1});
  server_->events().emit("tw://late", "null");
  server_.reset();
  // The channel outlives the server object here. There is no value to check: the test passes if
  // these late sends return without a crash or an exception.
  progress.send_json("2");
}

}  // namespace
}  // namespace tw::editor::shell
