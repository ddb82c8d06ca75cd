#pragma once
// TCP sockets on 127.0.0.1: a listener, connections, and reads and writes
// that wait with a time limit. A handle is a small integer owned by whoever
// received it and given back with close_socket().

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tw::editor::platform {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
using SocketClock = std::chrono::steady_clock;

struct SocketError {
  bool timed_out = false;  // the time limit passed (text is empty)
  bool in_use = false;     // listening: another program holds the address
  std::string text;        // the system's text for the error
};

// A socket listening on 127.0.0.1:port (0: any free port) with address reuse
// (SO_REUSEADDR, never port sharing), so a restart binds again while old
// connections wait out their close. `port` is the bound one.
struct LoopbackListener {
  SocketHandle fd = kNoSocket;
  std::uint16_t port = 0;
};
std::expected<LoopbackListener, SocketError> listen_loopback(std::uint16_t port);

// Waits for the next connection; kNoSocket when accepting failed.
SocketHandle accept_connection(SocketHandle listener);

// Connects to 127.0.0.1:port within the time limit.
std::expected<SocketHandle, SocketError> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// Reads what has arrived, waiting until `until` at most: the byte count, 0
// once the peer has closed its side.
std::expected<std::size_t, SocketError> read_some(SocketHandle socket, char* out, std::size_t size,
                                                  SocketClock::time_point until);

// Writes everything, each write waiting `timeout` at most. A closed peer is
// an error, never a signal.
std::expected<void, SocketError> write_all(SocketHandle socket, std::string_view bytes,
                                           std::chrono::milliseconds timeout);

// Ends the sending side; reads go on.
void shutdown_write(SocketHandle socket);
// Ends the receiving side: a read waiting on it, in any thread, returns at
// once with what has arrived and then the end of the stream.
void shutdown_read(SocketHandle socket);
// Whether a read would return at once (bytes, the end, or an error).
bool readable_now(SocketHandle socket);
void close_socket(SocketHandle socket);

}  // namespace tw::editor::platform
