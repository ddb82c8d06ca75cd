#pragma once
// `tarnwick --mcp`: relays JSON-RPC lines between standard input and output
// and the MCP server of a running editor on 127.0.0.1.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::editor::mcp {

// The port of the first "--port" and its next argument; 7811 otherwise.
std::uint16_t relay_port(std::span<const std::string> args);

// One HTTP answer as the relay reads it.
struct RelayAnswer {
  std::uint16_t status = 0;
  std::optional<std::string> session;
  std::string body;
};
// The answer's parts, or "no HTTP header".
std::expected<RelayAnswer, std::string> parse_relay_answer(std::string_view raw);

// Sends one request to the server and gives the whole answer, or the
// failure's text.
using RelayExchange = std::function<std::expected<std::string, std::string>(std::string_view request)>;
// Over a socket to 127.0.0.1:port, with the connect and read time-outs.
RelayExchange socket_exchange(std::uint16_t port, std::chrono::milliseconds connect_timeout,
                              std::chrono::milliseconds read_timeout);

class McpRelay {
 public:
  McpRelay(std::uint16_t port, RelayExchange exchange) : port_(port), exchange_(std::move(exchange)) {}
  // The lines to write to standard output for one input line (none or one)
  // and the diagnostics for standard error.
  void handle_line(std::string_view line, std::vector<std::string>& out, std::vector<std::string>& diagnostics);
  const std::optional<std::string>& session() const { return session_; }

 private:
  // One line as a POST on the held session; a session id in the answer
  // replaces the held one.
  std::expected<RelayAnswer, std::string> send(std::string_view line);

  std::uint16_t port_;
  RelayExchange exchange_;
  std::optional<std::string> session_;
  // The client's last initialize line, sent again when the editor has lost
  // the session.
  std::optional<std::string> initialize_line_;
};

// Reads `in` to its end, or up to a line that is not UTF-8 or a failed write
// (each with a diagnostic line).
void run_relay(McpRelay& relay, std::istream& in, std::ostream& out, std::ostream& err);
// The `--mcp` mode of the editor program; its exit code, 0 however the relay
// ended: an agent client reads a failure from the reply lines, not the code.
int mcp_stdio_bridge(std::span<const std::string> args);

}  // namespace tw::editor::mcp
