#pragma once
// The MCP server's HTTP/1.1 side, apart from the sockets: reading one
// request from a byte source, the Host and Origin checks, the routes and the
// answers, and the text of an answer's head.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

inline constexpr std::size_t kMaxBody = 8'388'608;
inline constexpr std::size_t kMaxHeaders = 100;
inline constexpr std::size_t kReadBuffer = 8'192;
// The longest request line or header line read, its line feed included: a
// longer one is answered 414 or 431 without reading on.
inline constexpr std::size_t kMaxLine = 8'192;

using Header = std::pair<std::string, std::string>;

struct HttpRequest {
  std::string method;
  std::string path;  // the target up to its first '?'
  std::vector<Header> headers;
  std::string body;
  // The first content-length as read (0 when absent or unreadable).
  std::uint64_t declared_length = 0;

  // The first header of this name (compared ignoring ASCII case).
  const std::string* header(std::string_view name) const;
  // How many headers have this name (compared ignoring ASCII case).
  std::size_t header_count(std::string_view name) const;
};

struct HttpAnswer {
  int status = 200;
  std::string reason;
  std::vector<Header> headers;
  std::string body;
};

// Where a request's bytes come from: up to `n` bytes into `out`, 0 at the end
// of the stream, or the error's text (a time-out included).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) = 0;
  // The blank line after the headers has been read; the body may follow.
  virtual void headers_read() {}
  // A body of `length` bytes is about to be read.
  virtual void body_follows(std::uint64_t /*length*/) {}
};

// What reading gives: nothing (close without an answer: the stream ended
// before the request line, or it has fewer than two words), a request to
// answer, or an answer to give at once without reading on (a line too long,
// too many headers, two content lengths).
using ReadRequest = std::variant<std::monostate, HttpRequest, HttpAnswer>;

// Settles a request from its head alone, before its body is read: an answer
// to give at once, or none when the body is needed.
using HeadCheck = std::function<std::optional<HttpAnswer>(const HttpRequest& head)>;

// One request; with `check_head`, the answer it gives to the head is returned
// without waiting for the body. An error ends the connection with a log line.
std::expected<ReadRequest, std::string> read_request(ByteSource& source, const HeadCheck& check_head = {});

// Whether a Host value (or the authority of an origin) is 127.0.0.1,
// localhost or [::1], optionally followed by ":" and a decimal port. Anything
// else around the name (user info before an "@", text after the port) fails.
bool is_loopback_host(std::string_view text);

// The value of a content-length: decimal digits only, none for anything else
// (an empty value, a sign, a space); a number past 2^64 - 1 reads as 2^64 - 1.
std::optional<std::uint64_t> content_length_value(std::string_view text);

// The answer to a request refused before its route: the JSON-RPC error body
// {"error":{"code":-32600,"message":M},"id":null,"jsonrpc":"2.0"}.
HttpAnswer refusal(int status, std::string reason, std::string_view message);

// The checks and routes that the head alone settles (Host, Origin, protocol
// version, session, every route but a POST on /mcp that passes them); none
// when the body decides. The app must hold an McpState.
std::optional<HttpAnswer> answer_head(dispatch::App& app, std::uint16_t port, const HttpRequest& head);

// The checks, the routes and the answers for one request. The app must hold
// an McpState.
HttpAnswer answer_request(dispatch::App& app, std::uint16_t port, const HttpRequest& request);

// Status line and headers, ending with the blank line.
std::string http_head(const HttpAnswer& answer);

}  // namespace tw::editor::mcp
