#include "editor/mcp/listener.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/mcp/http.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/platform/threads.hpp"

namespace tw::editor::mcp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAcceptErrorPause{10};

void default_log(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::fputs(text.c_str(), stderr);
}

// "read timed out", or "read: " and the system's text.
std::string failure(std::string_view what, const platform::SocketError& e) {
  return e.timed_out ? fmt::format("{} timed out", what) : fmt::format("{}: {}", what, e.text);
}

class SocketSource : public ByteSource {
 public:
  SocketSource(int fd, const ListenerOptions& o) : fd_(fd), o_(o), deadline_(Clock::now() + o.request_deadline) {}
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    auto got = platform::read_some(fd_, out, n, std::min(Clock::now() + o_.read_timeout, deadline_));
    if (!got) return std::unexpected(failure("read", got.error()));
    return *got;
  }

 private:
  int fd_;
  const ListenerOptions& o_;
  Clock::time_point deadline_;
};

std::expected<void, std::string> write_all(int fd, std::string_view bytes, std::chrono::milliseconds timeout) {
  if (auto put = platform::write_all(fd, bytes, timeout); !put) return std::unexpected(failure("write", put.error()));
  return {};
}

// Reads and drops what the peer still sends, within the limits.
void drain(int fd, const ListenerOptions& o) {
  platform::shutdown_write(fd);
  const auto until = Clock::now() + o.drain_time;
  std::size_t total = 0;
  char buf[8192];
  while (total < o.drain_limit) {
    auto got = platform::read_some(fd, buf, sizeof buf, until);
    if (!got || *got == 0) return;
    total += *got;
  }
}

}  // namespace

std::expected<ListeningSocket, BindError> listen_loopback(std::uint16_t port) {
  auto socket = platform::listen_loopback(port);
  if (!socket) return std::unexpected(BindError{socket.error().in_use, socket.error().text});
  return ListeningSocket{socket->fd, socket->port};
}

namespace {

void serve(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o,
           const std::function<void(std::string_view)>& log) {
  SocketSource source(fd, o);
  auto request = read_request(source);
  if (!request) {
    log(fmt::format("MCP connection: {}", request.error()));
    return;
  }
  if (!*request) return;
  HttpAnswer answer = o.answer ? o.answer(**request) : answer_request(app, port, **request);
  auto written = write_all(fd, http_head(answer), o.write_timeout);
  if (written) written = write_all(fd, answer.body, o.write_timeout);
  if (!written) {
    log(fmt::format("MCP connection: {}", written.error()));
    return;
  }
  if ((*request)->declared_length > (*request)->body.size()) drain(fd, o);
}

}  // namespace

void mcp_handle_connection(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o) {
  const auto& log = o.log ? o.log : std::function<void(std::string_view)>(default_log);
  // Whatever throws ends this connection only, never the editor.
  try {
    serve(fd, port, app, o, log);
  } catch (const std::exception& e) {
    log(fmt::format("MCP connection: {}", e.what()));
  } catch (...) {
    log("MCP connection: the request failed");
  }
}

void mcp_accept_loop(ListeningSocket socket, dispatch::App& app,
                     std::shared_ptr<std::atomic<bool>> stop, ListenerOptions options) {
  auto live = std::make_shared<std::atomic<std::size_t>>(0);
  auto shared = std::make_shared<const ListenerOptions>(std::move(options));
  for (;;) {
    int conn = platform::accept_connection(socket.fd);
    if (stop->load()) {
      if (conn >= 0) platform::close_socket(conn);
      break;
    }
    if (conn < 0) {
      // An error that repeats at once (no descriptors left) must not spin.
      std::this_thread::sleep_for(kAcceptErrorPause);
      continue;
    }
    if (live->fetch_add(1) >= shared->max_connections) {
      live->fetch_sub(1);
      platform::close_socket(conn);
      continue;
    }
    try {
      std::thread([conn, port = socket.port, &app, live, shared] {
        platform::set_current_thread_name("mcp-conn");
        mcp_handle_connection(conn, port, app, *shared);
        platform::close_socket(conn);
        live->fetch_sub(1);
      }).detach();
    } catch (const std::system_error&) {
      live->fetch_sub(1);
      platform::close_socket(conn);
    }
  }
  platform::close_socket(socket.fd);
}

void wake_listener(std::uint16_t port) {
  if (auto fd = platform::connect_loopback(port, std::chrono::milliseconds(300))) platform::close_socket(*fd);
}

}  // namespace tw::editor::mcp
