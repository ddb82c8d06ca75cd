/*
 * Implements the loopback sockets with Linux calls, using poll() for the time limits. Connecting,
 * reading and writing go through wait_ready(), which works against a fixed point in time, so
 * interrupted waits do not extend it. Failures come back as a SocketError holding either the
 * time-out mark or the system's text. A descriptor is closed here when setting it up fails; after
 * success it belongs to the caller.
 */
#include "editor/platform/loopback_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw::editor::platform {
namespace {

SocketError system_error(int code) { return SocketError{false, false, std::strerror(code)}; }

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Waits until the socket is ready for `events` or `until` has passed.
std::expected<void, SocketError> wait_ready(SocketHandle fd, short events, SocketClock::time_point until) {
  for (;;) {
    // Rounds down to whole milliseconds, so with 0.9 ms left this is 0 and counts as timed out
    // without polling.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SocketClock::now()).count();
    if (left <= 0) return std::unexpected(SocketError{true, false, {}});
    pollfd p{fd, events, 0};
    // poll() takes an int, so long waits are cut into slices of at most 1,000,000 ms; a slice that
    // ends early just goes round the loop again.
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
    if (r > 0) return {};
    if (r < 0 && errno != EINTR) return std::unexpected(system_error(errno));
  }
}

}  // namespace

std::expected<LoopbackListener, SocketError> listen_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error(errno));
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    // Taken before close(), which may overwrite errno.
    SocketError e = system_error(errno);
    ::close(fd);
    return std::unexpected(e);
  }
  sockaddr_in addr = loopback_address(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    SocketError e = system_error(errno);
    e.in_use = errno == EADDRINUSE;
    ::close(fd);
    return std::unexpected(e);
  }
  // With port 0 the system chose the port, so the bound address is read back.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return LoopbackListener{fd, ntohs(addr.sin_port)};
}

SocketHandle accept_connection(SocketHandle listener) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? kNoSocket : fd;
}

std::expected<SocketHandle, SocketError> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(system_error(errno));
  sockaddr_in addr = loopback_address(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // On a non-blocking socket this means the connection is still being made; other errors are
    // final.
    if (errno != EINPROGRESS) {
      SocketError e = system_error(errno);
      ::close(fd);
      return std::unexpected(e);
    }
    if (auto w = wait_ready(fd, POLLOUT, SocketClock::now() + timeout); !w) {
      ::close(fd);
      return std::unexpected(w.error());
    }
    // Becoming writable only says the attempt is over. SO_ERROR tells whether it succeeded.
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
      ::close(fd);
      return std::unexpected(system_error(err));
    }
  }
  // The socket stays non-blocking, so users must wait for readiness, as read_some() and
  // write_all() do.
  return fd;
}

std::expected<std::size_t, SocketError> read_some(SocketHandle fd, char* out, std::size_t size,
                                                  SocketClock::time_point until) {
  for (;;) {
    if (auto ready = wait_ready(fd, POLLIN, until); !ready) return std::unexpected(ready.error());
    ssize_t got = ::recv(fd, out, size, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    // Readiness can be gone by the time of the read; the loop then waits again, still against the
    // same `until`.
    if (errno != EINTR && errno != EAGAIN) return std::unexpected(system_error(errno));
  }
}

std::expected<void, SocketError> write_all(SocketHandle fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  while (!bytes.empty()) {
    // The limit starts afresh each round, so a slow peer that keeps reading can make the whole
    // call last longer than `timeout`.
    if (auto ready = wait_ready(fd, POLLOUT, SocketClock::now() + timeout); !ready) {
      return std::unexpected(ready.error());
    }
    // Never blocks: on a blocking socket a large send would wait for the
    // peer to read all of it, past the time-out.
    ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(system_error(errno));
    }
    // A send may take only part: if 4 of 10 bytes went out, the next round sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

void shutdown_write(SocketHandle fd) { ::shutdown(fd, SHUT_WR); }

void shutdown_read(SocketHandle fd) { ::shutdown(fd, SHUT_RD); }

bool readable_now(SocketHandle fd) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, 0);
    if (r >= 0) return r > 0;
    // A failing poll counts as readable, since a read would not wait either.
    if (errno != EINTR) return true;
  }
}

void close_socket(SocketHandle fd) {
  // Lets kNoSocket be passed without effect.
  if (fd >= 0) ::close(fd);
}

}  // namespace tw::editor::platform
