/*
 * Runs raw HTTP requests, held in memory, through the MCP server's reading and answering code and
 * compares the outcome with expected text, with no socket involved. A byte source hands the text
 * to read_request in small pieces; exchange then either takes the answer that answer_head gave
 * early or passes the request on to answer_request, and joins head and body into one string.
 * Tables of cases cover the answers, the Host and Origin checks, the size limits and the life of a
 * session. Sessions live in the fixture, so a test that posts to a held session must call
 * hold_session on its fixture first, and requests sharing a fixture see what the earlier ones
 * changed.
 */
#include "editor/mcp/http.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "editor/mcp/test_fixture.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Gives its text a few bytes at a time, then the end or an error.
class TextSource : public ByteSource {
 public:
  // An empty error stands for a stream that ends normally; a non-empty one makes the stream fail
  // once the text is used up.
  explicit TextSource(std::string text, std::string error = {}) : text_(std::move(text)), error_(std::move(error)) {}
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    // The end or the error comes only after the last byte has been handed out, so the length of
    // the text sets exactly where a request breaks off. pos_ no longer moves then, so further
    // reads give the same result.
    if (pos_ == text_.size()) {
      if (!error_.empty()) return std::unexpected(error_);
      return 0;
    }
    // At most seven bytes per read, however large the buffer, so the reader has to join lines from
    // several reads. For example "GET / HTTP/1.1" and a Host line arrive as "GET / H", then
    // "TTP/1.1", then the line end together with "Host:". The literal is a std::size_t because
    // std::min needs one type for its whole list.
    std::size_t take = std::min({n, text_.size() - pos_, std::size_t{7}});
    std::memcpy(out, text_.data() + pos_, take);
    pos_ += take;
    return take;
  }

 private:
  // Holds raw bytes and may contain a NUL: its size() marks the end, not a terminator.
  std::string text_;
  std::string error_;
  std::size_t pos_ = 0;
};

// The whole answer text for a raw request, "closed" for a silent close,
// "error: ..." for a logged one.
std::string exchange(Fixture& f, std::string raw, std::string error = {}) {
  // Text and error are moved in, so the source owns them for as long as read_request runs.
  TextSource source(std::move(raw), std::move(error));
  // With answer_head as the head check, a request that its head alone settles comes back from
  // read_request as an HttpAnswer, and its body is not waited for. The port 7811 is the one that
  // shows up in the description's URL.
  auto read = read_request(source, [&](const HttpRequest& head) { return answer_head(*f.app, 7811, head); });
  if (!read) return "error: " + read.error();
  if (std::holds_alternative<std::monostate>(*read)) return "closed";
  // An early answer may come from the reader itself (a line too long, say) or from answer_head;
  // both are used as they are. After the two returns above, the only other alternative is a
  // request, so the std::get can't throw.
  const auto* early = std::get_if<HttpAnswer>(&*read);
  HttpAnswer a = early != nullptr ? *early : answer_request(*f.app, 7811, std::get<HttpRequest>(*read));
  return http_head(a) + a.body;
}

// The status line of the answer to a raw request.
std::string status_of(Fixture& f, std::string raw) {
  std::string answer = exchange(f, std::move(raw));
  // "closed" and "error: ..." hold no line end, so find gives npos and substr returns them whole.
  // A failed expectation then shows what happened instead of a status line.
  return answer.substr(0, answer.find("\r\n"));
}

// A POST on the fixture's held session (Fixture::hold_session).
std::string post(std::string_view headers, std::string_view body) {
  // The extra headers are spliced in as they are, so each must end in its own line end; an empty
  // string adds none. Content-Type is left to the caller so that a case can omit it or send a
  // wrong one. The length is counted from the body, so a case that needs a false length has to
  // write its request out in full.
  return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:7811\r\nMcp-Session-Id: " + std::string(Fixture::kSession) + "\r\n" +
         std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The id is 1, and the answers below expect it back in the result. The text is 40 bytes long,
// which the cut-off body test relies on.
constexpr const char* kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
// Carries its own line end, so it can be put before or after other header lines without a
// separator.
constexpr const char* kJson = "Content-Type: application/json\r\n";

// Compares whole answers byte for byte, so the order of the headers and of the JSON keys is part
// of what is checked: Content-Length, Connection, Cache-Control, then Allow or Content-Type.
TEST(HttpAnswers, TheAnswerTable) {
  struct Case {
    std::string request;
    std::string answer;
  };
  // The two headers that follow Content-Length in each expected answer here, whether it succeeds
  // or refuses.
  const std::string head = "Connection: close\r\nCache-Control: no-store\r\n";
  // Builds the expected text by hand rather than through mcp::refusal, so the function under test
  // isn't used to check itself. The message goes into the JSON without escaping and so must hold
  // no quote or backslash.
  auto refusal = [&](std::string status, std::string message) {
    std::string body = R"({"error":{"code":-32600,"message":")" + message + R"("},"id":null,"jsonrpc":"2.0"})";
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + head +
           "Content-Type: application/json\r\n\r\n" + body;
  };
  // The refused version is repeated as it was sent: an empty header value leaves two spaces' worth
  // of nothing between "MCP-Protocol-Version" and the full stop, that is one space and then ".".
  auto unsupported = [&](std::string version) {
    return refusal("400 Bad Request", "Unsupported MCP-Protocol-Version " + version +
                                          ". This server speaks 2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05.");
  };
  const std::string description = R"({"mcp":"http://127.0.0.1:7811/mcp","name":"tarnwick","version":"0.1.27"})";
  // Requests written out in full spell the held session as tw-test-session, which has to match
  // Fixture::kSession. The one holding a NUL passes its length, 48, because the string would
  // otherwise end at the NUL: 16 bytes of request line, 17 of Host, 13 of X-Note and 2 for the
  // blank line. Several rows also fix the order of the checks: the DELETE with a bad version has
  // no session either, yet is answered about the version.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: localhost:7811\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 72\r\n" + head + "Content-Type: application/json\r\n\r\n" + description},
      {"GET /health?x HTTP/1.1\r\nhost: [::1]:7811\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 72\r\n" + head + "Content-Type: application/json\r\n\r\n" + description},
      {"GET /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n" + head + "Allow: POST, DELETE\r\n\r\n"},
      {"DELETE /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nMcp-Session-Id: tw-test-session\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + head + "\r\n"},
      {"GET /MCP HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       refusal("404 Not Found", "Not found. The MCP endpoint is /mcp.")},
      {"PUT /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
       refusal("404 Not Found", "Not found. The MCP endpoint is /mcp.")},
      {"GET / HTTP/1.1\r\n\r\n", refusal("400 Bad Request", "Send one Host header.")},
      {"GET /\r\nHost: localhost\r\n\r\n",
       refusal("400 Bad Request", "The request line must be a method, a target and HTTP/1.1.")},
      // A length is decimal digits and nothing else.
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: +5\r\n\r\n{} {}",
       refusal("400 Bad Request", "Send the Content-Length as the body's size in decimal digits.")},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length:\r\n\r\n",
       refusal("400 Bad Request", "Send the Content-Length as the body's size in decimal digits.")},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 0x2\r\n\r\n{}",
       refusal("400 Bad Request", "Send the Content-Length as the body's size in decimal digits.")},
      {post(kJson, kPing),
       "HTTP/1.1 200 OK\r\nContent-Length: 36\r\n" + head + "Content-Type: application/json\r\n\r\n" +
           R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {post(kJson, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       "HTTP/1.1 202 Accepted\r\nContent-Length: 0\r\n" + head + "\r\n"},
      {post("Content-Type: text/plain\r\n", kPing),
       refusal("415 Unsupported Media Type", "Send JSON-RPC as application/json.")},
      {post("", kPing), refusal("415 Unsupported Media Type", "Send JSON-RPC as application/json.")},
      {post("Content-Type: application/jsonx\r\n", kPing),
       refusal("415 Unsupported Media Type", "Send JSON-RPC as application/json.")},
      {post("Content-Type: application/json-seq\r\n", kPing),
       refusal("415 Unsupported Media Type", "Send JSON-RPC as application/json.")},
      {post("Content-Type: Application/JSON; charset=utf-8\r\n", kPing),
       "HTTP/1.1 200 OK\r\nContent-Length: 36\r\n" + head + "Content-Type: application/json\r\n\r\n" +
           R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {"POST /mcp?x=1 HTTP/1.1\r\nHost: localhost\r\nMcp-Session-Id: tw-test-session\r\nContent-Type: application/json\r\n\r\n",
       "HTTP/1.1 400 Bad Request\r\nContent-Length: 121\r\n" + head + "Content-Type: application/json\r\n\r\n" +
           R"({"error":{"code":-32700,"message":"Parse error: EOF while parsing a value at line 1 column 0"},"id":null,"jsonrpc":"2.0"})"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 8388609\r\nContent-Type: application/json\r\n\r\n",
       refusal("413 Payload Too Large", "The request body is too large.")},
      // A folded header line is refused, whatever the header.
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nOrigin: http://127.0.0.1\r\n evil.example\r\n"
       "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
       refusal("400 Bad Request", "A header line is folded onto the one before it; send each header on one line.")},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n\tcharset=utf-8\r\n"
       "Content-Length: 2\r\n\r\n{}",
       refusal("400 Bad Request", "A header line is folded onto the one before it; send each header on one line.")},
      // Two lengths, even equal ones, leave the body's end in doubt.
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
       "content-length: 2\r\n\r\n{}",
       refusal("400 Bad Request", "Send one Content-Length header.")},
      // The versions this server speaks pass; any other is refused so the
      // client can fall back to an older one.
      {post(std::string(kJson) + "MCP-Protocol-Version: 2025-06-18\r\n", kPing),
       "HTTP/1.1 200 OK\r\nContent-Length: 36\r\n" + head + "Content-Type: application/json\r\n\r\n" +
           R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {post(std::string(kJson) + "mcp-protocol-version: 2024-11-05\r\n", kPing),
       "HTTP/1.1 200 OK\r\nContent-Length: 36\r\n" + head + "Content-Type: application/json\r\n\r\n" +
           R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {post(std::string(kJson) + "MCP-Protocol-Version: 1999-01-01\r\n", kPing), unsupported("1999-01-01")},
      {post(std::string(kJson) + "MCP-Protocol-Version: \r\n", kPing), unsupported("")},
      {"DELETE /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nMCP-Protocol-Version: 2025-11-25x\r\n\r\n",
       unsupported("2025-11-25x")},
      // What HTTP/1.1 asks a server to refuse, whatever the route: a space
      // before a header's colon, a line with no colon, a control character in
      // a value, a transfer coding (none is decoded, and beside a length the
      // body's end would be in doubt), a request line of another shape, and
      // another major version.
      {"GET / HTTP/1.1\r\nHost : localhost\r\n\r\n",
       refusal("400 Bad Request", "A header's name holds a space or a mark a name can't hold; write the name and its "
                                  "colon with nothing between them.")},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX\ty: 1\r\n\r\n",
       refusal("400 Bad Request", "A header's name holds a space or a mark a name can't hold; write the name and its "
                                  "colon with nothing between them.")},
      {"GET / HTTP/1.1\r\nHost: localhost\r\n: empty name\r\n\r\n",
       refusal("400 Bad Request", "A header's name holds a space or a mark a name can't hold; write the name and its "
                                  "colon with nothing between them.")},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nno colon here\r\n\r\n",
       refusal("400 Bad Request", "A header line has no colon; send each header as its name, a colon and its value.")},
      {std::string("GET / HTTP/1.1\r\nHost: localhost\r\nX-Note: a\0b\r\n\r\n", 48),
       refusal("400 Bad Request", "A header's value holds a control character; leave them out.")},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Note: a\rb\r\n\r\n",
       refusal("400 Bad Request", "A header's value holds a control character; leave them out.")},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Note: a\x7f\r\n\r\n",
       refusal("400 Bad Request", "A header's value holds a control character; leave them out.")},
      {post(std::string(kJson) + "Transfer-Encoding: gzip\r\n", kPing),
       refusal("400 Bad Request", "Send the body with a Content-Length and no Transfer-Encoding.")},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\n{}\r\n0\r\n\r\n",
       refusal("400 Bad Request", "Send the body with a Content-Length and no Transfer-Encoding.")},
      {"GET / HTTP/2.0\r\nHost: localhost\r\n\r\n",
       refusal("505 HTTP Version Not Supported", "This server speaks HTTP/1.1; send the request in it.")},
      {"GET / HTTP/1\r\nHost: localhost\r\n\r\n",
       refusal("400 Bad Request", "The request line must end in HTTP/1.1.")},
      {"GET / http/1.1\r\nHost: localhost\r\n\r\n",
       refusal("400 Bad Request", "The request line must end in HTTP/1.1.")},
      {"GET / HTTP/1.1 extra\r\nHost: localhost\r\n\r\n",
       refusal("400 Bad Request", "The request line must be a method, a target and HTTP/1.1.")},
      // Tabs stand inside a value, HTTP/1.0 and later 1.x versions are served.
      {"GET / HTTP/1.0\r\nHost: localhost:7811\r\nX-Note: a\tb\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 72\r\n" + head + "Content-Type: application/json\r\n\r\n" + description},
      {"GET / HTTP/1.2\r\nHost: localhost:7811\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 72\r\n" + head + "Content-Type: application/json\r\n\r\n" + description},
      // A length past any number is too large too, not an empty body.
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 99999999999999999999999\r\n"
       "Content-Type: application/json\r\n\r\n{}",
       refusal("413 Payload Too Large", "The request body is too large.")},
  };
  // A new fixture for each case, since the DELETE row ends the held session and the POST rows
  // after it would otherwise be answered 404.
  for (const Case& c : cases) {
    Fixture f;
    f.hold_session();
    EXPECT_EQ(exchange(f, c.request), c.answer) << c.request;
  }
}

// Uses GET /health, a route that needs no session or body, so only the Host and Origin checks
// decide between 200 and a refusal.
TEST(HttpAnswers, HostAndOriginChecks) {
  struct Case {
    const char* headers;
    int status;  // 0: passes
    const char* message;
  };
  const Case cases[] = {
      {"Host: localhost:7811\r\n", 0, ""},
      {"Host: 127.0.0.1\r\n", 0, ""},
      {"Host: [::1]:7811\r\n", 0, ""},
      {"Host: [::1]\r\n", 0, ""},
      {"Host: LOCALHOST\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: ::1\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: evil.example:7811\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: localhost.evil.example\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      // Two Host or two Origin headers are refused whichever comes first.
      {"Host: evil\r\nHost: localhost\r\n", 400, "Send one Host header."},
      {"Host: localhost\r\nHost: evil\r\n", 400, "Send one Host header."},
      {"Host: localhost\r\nhost: localhost\r\n", 400, "Send one Host header."},
      {"Host: localhost\r\nOrigin: http://localhost\r\nOrigin: http://evil.example\r\n", 400,
       "Send one Origin header."},
      {"Host: localhost\r\nOrigin: http://evil.example\r\nORIGIN: http://localhost\r\n", 400,
       "Send one Origin header."},
      // Only a port may follow the name: user info, or anything after the
      // port, names another host.
      {"Host: 127.0.0.1:7811@evil.example\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: localhost@evil.example\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: user@localhost:7811\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: localhost:7811:80\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: [::1]@evil.example\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: [::1]:80@evil.example\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: [::1\r\n", 403, "Host must be 127.0.0.1 or localhost."},
      {"Host: localhost:\r\n", 0, ""},
      {"Host: localhost\r\nOrigin: http://127.0.0.1:80@evil.com\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: http://user:pw@localhost\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: https://localhost@evil.com/\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: http://[::1]:80@evil.com\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: null\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: file://\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: HTTP://localhost\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: http://evil.example\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: http://localhost.evil.example\r\n", 403, "Cross-origin requests aren't allowed."},
      {"Host: localhost\r\nOrigin: http://localhost:5173\r\n", 0, ""},
      {"Host: localhost\r\nOrigin: https://127.0.0.1/page\r\n", 0, ""},
      {"Host: localhost\r\nOrigin: http://[::1]:3000\r\n", 0, ""},
  };
  for (const Case& c : cases) {
    Fixture f;
    TextSource source(std::string("GET /health HTTP/1.1\r\n") + c.headers + "\r\n");
    // No head check is passed, so answer_request has to make the refusals by itself, without
    // answer_head having run before it.
    auto read = read_request(source);
    // Repeated or foreign headers are no reading error: the request must come through whole, and
    // only the answer refuses it. An assertion rather than an expectation, because std::get below
    // needs the request to be there.
    ASSERT_TRUE(read && std::holds_alternative<HttpRequest>(*read)) << c.headers;
    HttpAnswer a = answer_request(*f.app, 7811, std::get<HttpRequest>(*read));
    if (c.status == 0) {
      EXPECT_EQ(a.status, 200) << c.headers;
    } else {
      EXPECT_EQ(a.status, c.status) << c.headers;
      EXPECT_NE(a.body.find(c.message), std::string::npos) << c.headers;
    }
  }
}

TEST(HttpRequests, ReadingLinesHeadersAndBodies) {
  Fixture f;
  f.hold_session();
  // Nothing sent, and a request line of a single word, both close without an answer. Bytes that
  // aren't UTF-8 and a source that fails partway are errors instead, which end the connection with
  // a log line.
  EXPECT_EQ(exchange(f, ""), "closed");
  EXPECT_EQ(exchange(f, "GET\r\n\r\n"), "closed");
  EXPECT_EQ(exchange(f, "GET /\xff HTTP/1.1\r\n\r\n"), "error: stream did not contain valid UTF-8");
  EXPECT_EQ(exchange(f, "GET / HTTP/1.1\r\nHost: localhost", "timed out"), "error: timed out");
  const std::string whole = post(kJson, kPing);
  // The head promises 40 bytes of body and 30 arrive before the stream ends; a short body is an
  // error and is never handed on as if it were complete.
  EXPECT_EQ(exchange(f, whole.substr(0, whole.size() - 10)), "error: the connection ended inside the request body");
  // A line is read only up to a bound, and so is the list of headers: past
  // them the request is refused at once.
  std::string hundred = "GET / HTTP/1.1\r\nHost: localhost\r\n";
  // Starts at 1 because Host is already the first header: X-1 to X-99 bring the total to exactly
  // kMaxHeaders.
  for (int i = 1; i < 100; ++i) hundred += "X-" + std::to_string(i) + ": v\r\n";
  // The name, colon and space take 3 bytes and the line end 2, so kMaxLine - 5 letters fill the
  // line to exactly 8192 bytes. The row with kMaxLine - 4 letters is one byte longer and is
  // refused.
  const std::string fits = "X: " + std::string(kMaxLine - 5, 'a') + "\r\n";
  ASSERT_EQ(fits.size(), kMaxLine);
  std::string two_hundred = "GET / HTTP/1.1\r\nHost: localhost\r\n";
  for (int i = 1; i < 200; ++i) two_hundred += "X-" + std::to_string(i) + ": v\r\n";
  const std::pair<std::string, std::string> limits[] = {
      {"GET /" + std::string(kMaxLine, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"GET / HTTP/1.1\r\nX-Long: " + std::string(kMaxLine, 'a'), "HTTP/1.1 431 Request Header Fields Too Large"},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX-Long: " + std::string(70'000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"GET / HTTP/1.1\r\nHost: localhost\r\n" + fits + "\r\n", "HTTP/1.1 200 OK"},
      {"GET / HTTP/1.1\r\nHost: localhost\r\nX: " + std::string(kMaxLine - 4, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {hundred + "\r\n", "HTTP/1.1 200 OK"},
      {hundred + "X-101: v\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {two_hundred + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  // One fixture serves all rows, since these GETs leave the held session alone; the POST of the
  // largest body below still needs it. Failure output is cut to 60 characters because some
  // requests run to tens of thousands.
  for (const auto& [request, status] : limits) EXPECT_EQ(status_of(f, request), status) << request.substr(0, 60);
  EXPECT_TRUE(exchange(f, two_hundred).ends_with(R"("The request's headers are too large."},"id":null,"jsonrpc":"2.0"})"));

  // The largest body is read whole; one byte more is not read at all.
  std::string big(kMaxBody, ' ');
  // Overwrites as many spaces as the ping is long, so the body stays exactly kMaxBody bytes. The
  // spaces left after the object are whitespace that JSON allows, so it still parses as a ping.
  big.replace(0, std::strlen(kPing), kPing);
  EXPECT_TRUE(exchange(f, post(kJson, big)).starts_with("HTTP/1.1 200 OK"));
  TextSource over("POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 8388609\r\n\r\nxyz");
  // Read without a head check, to show that the reader itself leaves a body over the limit alone:
  // it returns the request with the declared length and an empty body, though "xyz" was there to
  // read. The 413 is given later, from declared_length.
  auto read = read_request(over);
  ASSERT_TRUE(read && std::holds_alternative<HttpRequest>(*read));
  EXPECT_EQ(std::get<HttpRequest>(*read).declared_length, 8'388'609u);
  EXPECT_TRUE(std::get<HttpRequest>(*read).body.empty());

  constexpr std::optional<std::uint64_t> kNone;
  // 2^64 - 1 is the largest value that fits, and 2^64 and anything above also read as it, so a
  // huge length still compares as over kMaxBody instead of wrapping round to a small one. Digits
  // must run to the end: "9x999..." is long enough to overflow but gives none because of its
  // letter.
  for (const auto& [text, value] : std::initializer_list<std::pair<const char*, std::optional<std::uint64_t>>>{
           {"12", 12}, {"0", 0}, {"+12", kNone}, {"", kNone}, {"+", kNone}, {"-1", kNone}, {" 1", kNone},
           {"1x", kNone}, {"99999999999999999999999", UINT64_MAX}, {"18446744073709551616", UINT64_MAX},
           {"18446744073709551615", UINT64_MAX}, {"9x99999999999999999999999", kNone}, {"8388608", 8'388'608}}) {
    EXPECT_EQ(content_length_value(text), value) << text;
  }
}

// initialize opens a session; every other POST and DELETE must name one the
// server holds: 400 without the header, 404 for one it never gave or that
// has ended, so the client knows to initialize again.
TEST(HttpAnswers, SessionsOverHttp) {
  Fixture f;
  // An empty session leaves the header out altogether, which is a different case from sending a
  // session the server doesn't hold: 400 against 404.
  auto on = [](std::string_view session, std::string_view body) {
    const std::string header = session.empty() ? std::string() : "Mcp-Session-Id: " + std::string(session) + "\r\n";
    return "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:7811\r\n" + header + kJson +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  };
  // Writes the header's name in lower case, so ending a session also checks that the name is
  // compared ignoring case.
  auto end = [](std::string_view session) {
    const std::string header = session.empty() ? std::string() : "mcp-session-id: " + std::string(session) + "\r\n";
    return "DELETE /mcp HTTP/1.1\r\nHost: localhost\r\n" + header + "\r\n";
  };
  const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize"})";
  std::string init = exchange(f, on("", initialize));
  ASSERT_TRUE(init.starts_with("HTTP/1.1 200 OK")) << init;
  const auto at = init.find("\r\nMcp-Session-Id: ");
  ASSERT_NE(at, std::string::npos) << init;
  // The text searched for is 18 characters long, so the id starts at at + 18. The search for its
  // end starts at at + 2, past the line end that the match itself begins with; from at it would
  // find that one again.
  const std::string session = init.substr(at + 18, init.find("\r\n", at + 2) - at - 18);
  // The id given to the client is the key under which the server keeps the session.
  EXPECT_EQ(f.mcp->clients.lock()->count(session), 1u) << session;
  // A session is named by its header alone, initialize's included: one the
  // server doesn't hold is refused before the body, and the client starts
  // again without it.
  EXPECT_TRUE(exchange(f, on("made-up", initialize)).starts_with("HTTP/1.1 404 Not Found"));
  EXPECT_TRUE(exchange(f, on("", initialize)).starts_with("HTTP/1.1 200 OK"));
  // Two sessions, not three: both plain initializes opened one, and the one naming "made-up" was
  // refused without adding any.
  ASSERT_EQ(f.mcp->clients.lock()->size(), 2u);

  const std::string missing = "Send the Mcp-Session-Id header that initialize gave, or initialize first.";
  const std::string unknown = "This session has ended or never existed: send initialize to start a new one.";
  const std::string notification = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
  const std::string batch = std::string("[") + initialize + "]";
  struct Case {
    std::string request;
    std::string status;
    std::string message;
  };
  // The requests are built up front but run in order, and the row that ends the session must stay
  // last, since the ping and the notification above it need it still open. The row with session +
  // "x" shows that an id has to match in full and not just by its beginning.
  const Case before_end[] = {
      {on(session, kPing), "HTTP/1.1 200 OK", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {on(session, notification), "HTTP/1.1 202 Accepted", ""},
      {on("", kPing), "HTTP/1.1 400 Bad Request", missing},
      {on("", notification), "HTTP/1.1 400 Bad Request", missing},
      // A batch is no initialize, even one that holds an initialize.
      {on("", batch), "HTTP/1.1 400 Bad Request", missing},
      {on("tw-made-up", kPing), "HTTP/1.1 404 Not Found", unknown},
      {on(session + "x", kPing), "HTTP/1.1 404 Not Found", unknown},
      {end(""), "HTTP/1.1 400 Bad Request", missing},
      {end("tw-made-up"), "HTTP/1.1 404 Not Found", unknown},
      {end(session), "HTTP/1.1 200 OK", ""},
  };
  for (const Case& c : before_end) {
    const std::string answer = exchange(f, c.request);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status) << c.request;
    // A ping's result is the entire body and so directly follows the blank line, while a refusal's
    // message sits inside a JSON error and is looked for anywhere in the answer.
    EXPECT_TRUE(answer.ends_with("\r\n\r\n" + c.message) || answer.find(c.message) != std::string::npos)
        << c.request << "\n" << answer;
  }
  // Ended: the session is gone, and every later use of it is answered 404.
  EXPECT_EQ(f.mcp->clients.lock()->count(session), 0u);
  // Only the named session was removed; the one from the second initialize is still held.
  EXPECT_EQ(f.mcp->clients.lock()->size(), 1u);
  // The same three kinds of request that succeeded before the end, DELETE included: ending a
  // session twice gives 404 the second time.
  for (const std::string& request : {on(session, kPing), on(session, notification), end(session)}) {
    const std::string answer = exchange(f, request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 404 Not Found")) << request << "\n" << answer;
    EXPECT_NE(answer.find(unknown), std::string::npos) << answer;
  }
  // Nothing that was refused ran: no tool call counted, no client added.
  EXPECT_EQ(f.mcp->clients.lock()->size(), 1u);
}

// What the head settles is answered without waiting for the body: a source
// that would stall after the head (here, fail) is never read again.
TEST(HttpAnswers, RefusedHeadsAreAnsweredBeforeTheirBodies) {
  Fixture f;
  f.hold_session();
  // Closes the head, so it has to come last in each request. It promises 100 bytes of body and
  // delivers one, which leaves any attempt to read the whole body to run into the source's error.
  const std::string body = "Content-Length: 100\r\n\r\n{";
  const std::pair<std::string, std::string> cases[] = {
      {"POST /mcp HTTP/1.1\r\nHost: evil.example\r\n" + std::string(kJson) + body, "HTTP/1.1 403 Forbidden"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nOrigin: http://evil.example\r\n" + std::string(kJson) + body,
       "HTTP/1.1 403 Forbidden"},
      {"POST /mcp HTTP/1.1\r\n" + std::string(kJson) + body, "HTTP/1.1 400 Bad Request"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nHost: localhost\r\n" + std::string(kJson) + body,
       "HTTP/1.1 400 Bad Request"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nMcp-Session-Id: tw-made-up\r\n" + std::string(kJson) + body,
       "HTTP/1.1 404 Not Found"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nMcp-Session-Id: tw-test-session\r\n" + body,
       "HTTP/1.1 415 Unsupported Media Type"},
      {"POST /mcp HTTP/1.1\r\nHost: localhost\r\nMCP-Protocol-Version: 1999-01-01\r\n" + std::string(kJson) + body,
       "HTTP/1.1 400 Bad Request"},
      {"DELETE /mcp HTTP/1.1\r\nHost: localhost\r\n" + body, "HTTP/1.1 400 Bad Request"},
      {"DELETE /mcp HTTP/1.1\r\nHost: localhost\r\nMcp-Session-Id: tw-made-up\r\n" + body,
       "HTTP/1.1 404 Not Found"},
      {"GET /elsewhere HTTP/1.1\r\nHost: localhost\r\n" + body, "HTTP/1.1 404 Not Found"},
  };
  for (const auto& [request, status] : cases) {
    // Had the body been waited for, exchange would return "error: read timed out" and not a status
    // line, so a matching status proves that the head alone decided.
    const std::string answer = exchange(f, request, "read timed out");
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), status) << request;
  }
  // A POST on a held session, or one without a session (it may be
  // initialize), waits for its body.
  for (const std::string session : {"Mcp-Session-Id: tw-test-session\r\n", ""}) {
    EXPECT_EQ(exchange(f, "POST /mcp HTTP/1.1\r\nHost: localhost\r\n" + session + kJson + body, "read timed out"),
              "error: read timed out")
        << session;
  }
}

// Ids come back as the client wrote them, whatever a number type could hold.
TEST(HttpAnswers, IdsAreCopiedAsWritten) {
  Fixture f;
  f.hold_session();
  // The id has 30 digits, past the 20 of the largest 64-bit integer and more than a double keeps
  // exactly, so it survives only if its text is carried through. The blank line in the expected
  // ending ties the match to the whole body.
  std::string answer = exchange(f, post(kJson, R"({"id":123456789012345678901234567890,"method":"ping"})"));
  EXPECT_TRUE(answer.ends_with("\r\n\r\n" R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})"))
      << answer;
}

}  // namespace
}  // namespace tw::editor::mcp
