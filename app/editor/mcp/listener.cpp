#include "editor/mcp/listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/mcp/http.hpp"
#include "editor/platform/threads.hpp"

namespace tw::editor::mcp {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(std::string_view what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

void default_log(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
}

// Waits until the socket is ready for `events` or the time is up.
std::expected<void, std::string> wait_ready(int fd, short events, Clock::time_point until, std::string_view what) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::unexpected(fmt::format("{} timed out", what));
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1'000'000)));
    if (r > 0) return {};
    if (r < 0 && errno != EINTR) return std::unexpected(errno_text(what));
  }
}

class SocketSource : public ByteSource {
 public:
  SocketSource(int fd, const ListenerOptions& o) : fd_(fd), o_(o), deadline_(Clock::now() + o.request_deadline) {}
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    auto until = std::min(Clock::now() + o_.read_timeout, deadline_);
    for (;;) {
      if (auto ready = wait_ready(fd_, POLLIN, until, "read"); !ready) return std::unexpected(ready.error());
      ssize_t got = ::recv(fd_, out, n, 0);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) return std::unexpected(errno_text("read"));
    }
  }

 private:
  int fd_;
  const ListenerOptions& o_;
  Clock::time_point deadline_;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  while (!bytes.empty()) {
    if (auto ready = wait_ready(fd, POLLOUT, Clock::now() + timeout, "write"); !ready) {
      return std::unexpected(ready.error());
    }
    ssize_t put = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::unexpected(errno_text("write"));
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

// Reads and drops what the peer still sends, within the limits.
void drain(int fd, const ListenerOptions& o) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + o.drain_time;
  std::size_t total = 0;
  char buf[8192];
  while (total < o.drain_limit) {
    if (!wait_ready(fd, POLLIN, until, "drain")) return;
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) return;
    total += static_cast<std::size_t>(got);
  }
}

}  // namespace

std::expected<ListeningSocket, BindError> listen_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(BindError{false, std::strerror(errno)});
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    BindError e{false, std::strerror(errno)};
    ::close(fd);
    return std::unexpected(e);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    BindError e{errno == EADDRINUSE, std::strerror(errno)};
    ::close(fd);
    return std::unexpected(e);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ListeningSocket{fd, ntohs(addr.sin_port)};
}

void mcp_handle_connection(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o) {
  const auto& log = o.log ? o.log : std::function<void(std::string_view)>(default_log);
  SocketSource source(fd, o);
  auto request = read_request(source);
  if (!request) {
    log(fmt::format("MCP connection: {}", request.error()));
    return;
  }
  if (!*request) return;
  HttpAnswer answer = answer_request(app, port, **request);
  auto written = write_all(fd, http_head(answer), o.write_timeout);
  if (written) written = write_all(fd, answer.body, o.write_timeout);
  if (!written) {
    log(fmt::format("MCP connection: {}", written.error()));
    return;
  }
  if ((*request)->declared_length > (*request)->body.size()) drain(fd, o);
}

void mcp_accept_loop(ListeningSocket socket, dispatch::App& app,
                     std::shared_ptr<std::atomic<bool>> stop, ListenerOptions options) {
  auto live = std::make_shared<std::atomic<std::size_t>>(0);
  auto shared = std::make_shared<const ListenerOptions>(std::move(options));
  for (;;) {
    int conn = ::accept4(socket.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (stop->load()) {
      if (conn >= 0) ::close(conn);
      break;
    }
    if (conn < 0) continue;
    if (live->fetch_add(1) >= shared->max_connections) {
      live->fetch_sub(1);
      ::close(conn);
      continue;
    }
    try {
      std::thread([conn, port = socket.port, &app, live, shared] {
        platform::set_current_thread_name("mcp-conn");
        mcp_handle_connection(conn, port, app, *shared);
        ::close(conn);
        live->fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      live->fetch_sub(1);
      ::close(conn);
    }
  }
  ::close(socket.fd);
}

void wake_listener(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::close(fd);
}

}  // namespace tw::editor::mcp
