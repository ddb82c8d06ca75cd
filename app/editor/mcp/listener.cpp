#include "editor/mcp/listener.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <list>
#include <mutex>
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

// The connections whose request is still being read, oldest first, up to a
// limit: a new one past it cuts the one that has waited longest for its
// peer, else the oldest. An entry is the connection's thread's; the list
// only points at it while it is listed, and a connection leaves the list
// before its socket is closed, so a cut never reaches another socket.
class UnreadRequests {
 public:
  struct Entry {
    int fd = -1;
    bool waiting = false;  // its thread found nothing to read and waits
    bool cut = false;
    bool listed = false;
    std::list<Entry*>::iterator at;
  };
  explicit UnreadRequests(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

  void admit(Entry& e) {
    std::lock_guard g(m_);
    if (list_.size() >= limit_) {
      auto victim = std::ranges::find_if(list_, [](const Entry* x) { return x->waiting; });
      if (victim == list_.end()) victim = list_.begin();
      (*victim)->cut = true;
      (*victim)->listed = false;
      // Its read returns what has arrived and then the end.
      platform::shutdown_read((*victim)->fd);
      list_.erase(victim);
    }
    e.listed = true;
    e.at = list_.insert(list_.end(), &e);
  }
  void waiting(Entry& e) {
    std::lock_guard g(m_);
    e.waiting = true;
  }
  bool cut(const Entry& e) {
    std::lock_guard g(m_);
    return e.cut;
  }
  // Its request has been read, or reading it has ended.
  void leave(Entry& e) {
    std::lock_guard g(m_);
    if (e.listed) list_.erase(e.at);
    e.listed = false;
  }

 private:
  std::mutex m_;
  std::list<Entry*> list_;
  std::size_t limit_;
};

// What a connection of the accept loop shares with the others.
struct Limits {
  UnreadRequests unread;
  std::atomic<std::size_t> answering{0};
  std::atomic<std::size_t> refusing{0};
  explicit Limits(std::size_t max_unread) : unread(max_unread) {}
};

class SocketSource : public ByteSource {
 public:
  SocketSource(int fd, const ListenerOptions& o, UnreadRequests* unread, UnreadRequests::Entry* entry)
      : fd_(fd), o_(o), unread_(unread), entry_(entry), deadline_(Clock::now() + o.request_deadline),
        headers_deadline_(Clock::now() + o.header_timeout) {}
  std::expected<std::size_t, std::string> read_some(char* out, std::size_t n) override {
    const auto until = std::min(Clock::now() + o_.read_timeout, deadline_);
    const bool headers_limit = !headers_read_ && headers_deadline_ < until;
    const bool body_limit = body_deadline_ && *body_deadline_ < until;
    if (unread_ != nullptr && !entry_->waiting && !platform::readable_now(fd_)) unread_->waiting(*entry_);
    auto got = platform::read_some(fd_, out, n,
                                   headers_limit ? headers_deadline_ : body_limit ? *body_deadline_ : until);
    if (got && *got == 0 && unread_ != nullptr && unread_->cut(*entry_)) {
      // Not the peer's end: what it sent so far is no whole request.
      cut_ = headers_read_;
      return std::unexpected(std::string("request cut to serve others while it waited for the rest"));
    }
    if (!got) {
      cut_ = got.error().timed_out && headers_read_;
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
  // Reading ended inside the body, on a limit of time or to make room: the
  // peer is answered 408.
  bool body_cut() const { return cut_; }

 private:
  int fd_;
  const ListenerOptions& o_;
  UnreadRequests* unread_;
  UnreadRequests::Entry* entry_;
  Clock::time_point deadline_;
  Clock::time_point headers_deadline_;
  std::optional<Clock::time_point> body_deadline_;
  bool headers_read_ = false;
  bool cut_ = false;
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

// Reads and drops the little that has arrived, so the close that follows
// sends no reset over an answer just written.
void drop_arrived(int fd) {
  platform::shutdown_write(fd);
  char buf[8192];
  for (int i = 0; i < 8; ++i) {
    auto got = platform::read_some(fd, buf, sizeof buf, Clock::now() + kBusyRead);
    if (!got || *got == 0) return;
  }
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
  drop_arrived(fd);
}

// A body cut on a limit of time, or to make room for others: 408, never a
// bare close.
void answer_body_cut(int fd) {
  const HttpAnswer cut = refusal(408, "Request Timeout", "The request body timed out.");
  if (write_all(fd, http_head(cut) + cut.body, kBusyWrite)) drop_arrived(fd);
}

// Answers a request read whole, or its early answer.
void answer_read(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o,
                 const std::function<void(std::string_view)>& log, const ReadRequest& read) {
  HttpAnswer answer;
  // What the peer still sends is read and dropped after the answer.
  bool unread = true;
  if (const auto* request = std::get_if<HttpRequest>(&read)) {
    answer = o.answer ? o.answer(*request) : answer_request(app, port, *request);
    unread = request->declared_length > request->body.size();
  } else if (const auto* early = std::get_if<HttpAnswer>(&read)) {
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

// Reads the request (counted among the unread ones while it is read, with
// `limits`) and answers it (counted among those answered at once).
void serve(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o,
           const std::function<void(std::string_view)>& log, Limits* limits, UnreadRequests::Entry* entry) {
  SocketSource source(fd, o, limits != nullptr ? &limits->unread : nullptr, entry);
  HeadCheck check_head;
  if (!o.answer) check_head = [&](const HttpRequest& head) { return answer_head(app, port, head); };
  auto read = read_request(source, check_head);
  if (limits != nullptr) limits->unread.leave(*entry);
  if (!read) {
    log(fmt::format("MCP connection: {}", read.error()));
    if (source.body_cut()) answer_body_cut(fd);
    return;
  }
  if (limits == nullptr || std::holds_alternative<std::monostate>(*read)) {
    answer_read(fd, port, app, o, log, *read);
    return;
  }
  if (limits->answering.fetch_add(1) >= o.max_connections) {
    limits->answering.fetch_sub(1);
    // As many refusals again let the peer read the answer; beyond those,
    // the thread ends at once.
    const bool linger = limits->refusing.fetch_add(1) < o.max_connections;
    answer_busy(fd, o, linger);
    limits->refusing.fetch_sub(1);
    return;
  }
  struct Release {
    std::atomic<std::size_t>& n;
    ~Release() { n.fetch_sub(1); }
  } release{limits->answering};
  answer_read(fd, port, app, o, log, *read);
}

// Whatever throws ends this connection only, never the editor.
void handle(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o, Limits* limits,
            UnreadRequests::Entry* entry) {
  const auto& log = o.log ? o.log : std::function<void(std::string_view)>(default_log);
  try {
    serve(fd, port, app, o, log, limits, entry);
  } catch (const std::exception& e) {
    log(fmt::format("MCP connection: {}", e.what()));
  } catch (...) {
    log("MCP connection: the request failed");
  }
  if (limits != nullptr) limits->unread.leave(*entry);
}

}  // namespace

void mcp_handle_connection(int fd, std::uint16_t port, dispatch::App& app, const ListenerOptions& o) {
  handle(fd, port, app, o, nullptr, nullptr);
}

void mcp_accept_loop(ListeningSocket socket, dispatch::App& app,
                     std::shared_ptr<std::atomic<bool>> stop, ListenerOptions options) {
  auto shared = std::make_shared<const ListenerOptions>(std::move(options));
  auto limits = std::make_shared<Limits>(shared->max_unread);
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
    auto entry = std::make_shared<UnreadRequests::Entry>();
    entry->fd = conn;
    limits->unread.admit(*entry);
    try {
      std::thread([conn, port = socket.port, &app, limits, shared, entry] {
        platform::set_current_thread_name("mcp-conn");
        handle(conn, port, app, *shared, limits.get(), entry.get());
        platform::close_socket(conn);
      }).detach();
    } catch (const std::system_error&) {
      limits->unread.leave(*entry);
      platform::close_socket(conn);
    }
  }
  platform::close_socket(socket.fd);
}

void wake_listener(std::uint16_t port) {
  if (auto fd = platform::connect_loopback(port, std::chrono::milliseconds(300))) platform::close_socket(*fd);
}

}  // namespace tw::editor::mcp
