#pragma once
// The MCP server's sockets: a listening socket on 127.0.0.1, the accept
// loop, and one thread per connection that reads one request, answers it and
// closes.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "editor/mcp/http.hpp"

namespace tw::editor::dispatch {
struct App;
}

namespace tw::editor::mcp {

struct ListenerOptions {
  // The request line and the headers, from the connection's start: a peer
  // that sends them slowly or not at all must not hold a connection for long.
  std::chrono::milliseconds header_timeout{2'000};
  // Every read of a request.
  std::chrono::milliseconds read_timeout{30'000};
  // The body, from the end of the headers: as long as the headers may take
  // and a little more for each MiB it declares, so a peer that stalls inside
  // its body holds its connection as briefly as one that stalls in its
  // headers, while a local client sending at any usual speed is read whole.
  std::chrono::milliseconds body_timeout{2'000};
  std::chrono::milliseconds body_time_per_mib{250};
  // The whole request, from the connection's start to its last byte.
  std::chrono::milliseconds request_deadline{120'000};
  // Every write of the answer.
  std::chrono::milliseconds write_timeout{30'000};
  // Requests answered at once, counted from the moment a request has been
  // read whole; more are answered 503 with Retry-After and closed (as many
  // again let the peer read the answer, any beyond those at once).
  std::size_t max_connections = 64;
  // Connections whose request is still being read. A new connection past
  // this many cuts one of them: the one that has waited longest for its
  // peer (else the oldest), so peers that stall in their headers or bodies
  // never keep out a client that sends its request whole. A cut inside a
  // body is answered 408, as a body past its time is.
  std::size_t max_unread = 64;
  // A body refused as too large is read and dropped up to this much, so the
  // client gets the answer instead of a reset.
  std::size_t drain_limit = 16u << 20;
  std::chrono::milliseconds drain_time{2'000};
  // Where diagnostic lines go ("MCP connection: ..."); standard error by default.
  std::function<void(std::string_view line)> log;
  // When set, answers every request in place of the MCP routes: another
  // server on the same sockets, reader and writer (a benchmark's echo).
  std::function<HttpAnswer(const HttpRequest&)> answer;
};

// A socket listening on 127.0.0.1:port (0: any free port) with address reuse,
// so a restart binds again while old connections wait out their close.
struct ListeningSocket {
  int fd = -1;
  std::uint16_t port = 0;
};
struct BindError {
  bool in_use = false;  // another program holds the address
  std::string text;     // the system's text for the error
};
std::expected<ListeningSocket, BindError> listen_loopback(std::uint16_t port);

// Accepts until `stop` is true (then the connection that woke it is closed),
// starting a detached "mcp-conn" thread per connection, within the limits
// above. Closes the socket when it ends. The app lives as long as the program.
void mcp_accept_loop(ListeningSocket socket, dispatch::App& app,
                     std::shared_ptr<std::atomic<bool>> stop, ListenerOptions options = {});

// Serves one connection and closes it.
void mcp_handle_connection(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& options);

// Connects to 127.0.0.1:port and closes at once: wakes an accept loop.
void wake_listener(std::uint16_t port);

}  // namespace tw::editor::mcp
