#include "editor/mcp/listener.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "editor/mcp/http.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/platform/threads.hpp"

namespace tw::editor::mcp {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kAcceptErrorPause{10};
// Limits for a connection refused on the accept loop's own thread: a fresh
// connection takes a small answer at once, and what its peer has sent is read
// only while it is there.
constexpr std::chrono::milliseconds kBusyWrite{50};
constexpr std::chrono::milliseconds kBusyRead{2};
// An answer body up to this size is sent with its head in one write.
constexpr std::size_t kOneWrite = 64 * 1024;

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
  SocketSource(int fd, const ListenerOptions& o)
      : fd_(fd), o_(o), deadline_(Clock::now() + o.request_deadline), headers_deadline_(Clock::now() + o.header_timeout) {}
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    const auto until = std::min(Clock::now() + o_.read_timeout, deadline_);
    const bool headers_limit = !headers_read_ && headers_deadline_ < until;
    const bool body_limit = body_deadline_ && *body_deadline_ < until;
    auto got = platform::read_some(fd_, out, n,
                                   headers_limit ? headers_deadline_ : body_limit ? *body_deadline_ : until);
    if (!got) {
      if (got.error().timed_out && headers_limit) return std::unexpected(std::string("request headers timed out"));
      if (got.error().timed_out && body_limit) return std::unexpected(std::string("request body timed out"));
      return std::unexpected(failure("read", got.error()));
    }
    return *got;
  }
  void headers_read() override { headers_read_ = true; }
  void body_follows(std::uint64_t length) override {
    const auto mib = static_cast<std::int64_t>((length + (1u << 20) - 1) >> 20);
    body_deadline_ = Clock::now() + o_.body_timeout + o_.body_time_per_mib * mib;
  }

 private:
  int fd_;
  const ListenerOptions& o_;
  Clock::time_point deadline_;
  Clock::time_point headers_deadline_;
  std::optional<Clock::time_point> body_deadline_;
  bool headers_read_ = false;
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
  HeadCheck check_head;
  if (!o.answer) check_head = [&](const HttpRequest& head) { return answer_head(app, port, head); };
  auto read = read_request(source, check_head);
  if (!read) {
    log(fmt::format("MCP connection: {}", read.error()));
    return;
  }
  HttpAnswer answer;
  // What the peer still sends is read and dropped after the answer.
  bool unread = true;
  if (const auto* request = std::get_if<HttpRequest>(&*read)) {
    answer = o.answer ? o.answer(*request) : answer_request(app, port, *request);
    unread = request->declared_length > request->body.size();
  } else if (const auto* early = std::get_if<HttpAnswer>(&*read)) {
    answer = *early;
  } else {
    return;
  }
  // A small answer goes in one write, so the peer reads it at once.
  std::string head = http_head(answer);
  std::expected<void, std::string> written;
  if (answer.body.size() <= kOneWrite) {
    head += answer.body;
    written = write_all(fd, head, o.write_timeout);
  } else {
    written = write_all(fd, head, o.write_timeout);
    if (written) written = write_all(fd, answer.body, o.write_timeout);
  }
  if (!written) {
    log(fmt::format("MCP connection: {}", written.error()));
    return;
  }
  if (unread) drain(fd, o);
}

// A connection past the limit: 503 with Retry-After. With `linger`, what the
// peer sends is read and dropped before the close, so the peer reads the
// answer rather than a reset; without, only a little of what has arrived.
void answer_busy(int fd, const ListenerOptions& o, bool linger) {
  HttpAnswer busy =
      refusal(503, "Service Unavailable", "Tarnwick is serving as many agents as it can. Try again in a moment.");
  busy.headers.emplace_back("Retry-After", "1");
  if (!write_all(fd, http_head(busy) + busy.body, linger ? o.write_timeout : kBusyWrite)) return;
  if (linger) {
    drain(fd, o);
    return;
  }
  platform::shutdown_write(fd);
  char buf[8192];
  for (int i = 0; i < 8; ++i) {
    auto got = platform::read_some(fd, buf, sizeof buf, Clock::now() + kBusyRead);
    if (!got || *got == 0) return;
  }
}

void refuse(int conn, const std::shared_ptr<std::atomic<std::size_t>>& refusing,
            const std::shared_ptr<const ListenerOptions>& o) {
  if (refusing->fetch_add(1) < o->max_connections) {
    try {
      std::thread([conn, refusing, o] {
        platform::set_current_thread_name("mcp-busy");
        answer_busy(conn, *o, true);
        platform::close_socket(conn);
        refusing->fetch_sub(1);
      }).detach();
      return;
    } catch (const std::system_error&) {
    }
  }
  refusing->fetch_sub(1);
  answer_busy(conn, *o, false);
  platform::close_socket(conn);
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
  auto refusing = std::make_shared<std::atomic<std::size_t>>(0);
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
      refuse(conn, refusing, shared);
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
