// Boost.Beast stays inside this file: it is the only one that pays its
// compile time.

#include "editor/shell/server.hpp"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "editor/platform/threads.hpp"
#include "tw-core/platform/cores.hpp"
#include "editor/shell/wire.hpp"

namespace tw::editor::shell {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// A page message is read piece by piece; past wire::kMaxCallMessage the rest
// is read and dropped, never held, and the call is refused.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr std::size_t kIoThreads = 2;
// An HTTP connection must send a whole request within this time, its first
// one and every later one on the same connection alike.
constexpr auto kRequestTime = std::chrono::seconds(10);
// After a failed accept the listening socket is still readable: waiting
// before the next try keeps the loop from spinning. The pause doubles up to
// the longest while accepts keep failing.
constexpr auto kAcceptPauseFirst = std::chrono::milliseconds(10);
constexpr auto kAcceptPauseLongest = std::chrono::milliseconds(1000);

// How many connections that have not shown the token (plain HTTP, upgrade
// requests still being read) may be open at once: a quarter of the
// descriptor limit, 4 to 128. Past it the oldest such connection is closed,
// so slow or idle connections can never use up the descriptors the editor
// needs for its files and for the real page.
std::size_t waiting_connection_cap() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 128;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur / 4), 4, 128);
}

// One message for a page: a text frame, or a binary frame made of a
// five-byte header and a payload.
struct Frame {
  std::shared_ptr<const std::string> text;
  std::array<std::uint8_t, 5> head{};
  std::shared_ptr<const Bytes> bytes;

  std::size_t size() const { return text ? text->size() : head.size() + bytes->size(); }
};

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The value of one query parameter of a request target, decoded.
std::optional<std::string> query_param(std::string_view target, std::string_view name) {
  std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    if (percent_decode(pair.substr(0, eq)) == name) {
      return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1));
    }
  }
  return std::nullopt;
}

std::string_view target_path(std::string_view target) { return target.substr(0, target.find('?')); }

// Compares without an early exit, so the time taken tells nothing about
// how much of a guessed token was right.
bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

class WsSession;

// Answers and channel messages of one connection. Calls and detached
// command tasks hold it; the session behind it may be gone, and then every
// send is dropped.
class Link final : public CallLink {
 public:
  explicit Link(WsSession* session) : session_(session) {}

  void resolve(std::uint32_t id, std::string json_value) override {
    post_text(std::make_shared<const std::string>(wire::resolve(id, json_value)));
  }
  void resolve_bytes(std::uint32_t id, Bytes bytes) override {
    post_binary(wire::binary_header(wire::kBinaryReply, id), std::move(bytes));
  }
  void reject(std::uint32_t id, std::string command_error_json) override {
    post_text(std::make_shared<const std::string>(wire::reject(id, command_error_json)));
  }
  void reject_text(std::uint32_t id, std::string text) override {
    post_text(std::make_shared<const std::string>(wire::reject_text(id, text)));
  }
  void channel_json(std::uint32_t channel, std::string json) override {
    post_text(std::make_shared<const std::string>(wire::channel(channel, json)));
  }
  void channel_bytes(std::uint32_t channel, Bytes bytes) override {
    post_binary(wire::binary_header(wire::kChannelBytes, channel), std::move(bytes));
  }

  void post_text(std::shared_ptr<const std::string> text) { post(Frame{std::move(text), {}, nullptr}); }
  void post_binary(std::array<std::uint8_t, 5> head, Bytes bytes) {
    post(Frame{nullptr, head, std::make_shared<const Bytes>(std::move(bytes))});
  }

  void close() {
    std::vector<std::function<void()>> done;
    {
      std::lock_guard lock(mutex_);
      session_ = nullptr;
      done.swap(when_closed_);
    }
    for (auto& f : done) f();
  }
  void when_closed(std::function<void()> done) override {
    {
      std::lock_guard lock(mutex_);
      if (session_ != nullptr) {
        when_closed_.push_back(std::move(done));
        return;
      }
    }
    done();
  }

 private:
  void post(Frame frame);

  std::mutex mutex_;  // guards session_ (cleared before the session dies) and when_closed_
  WsSession* session_;
  std::vector<std::function<void()>> when_closed_;
};

struct ServerState;

class Connection {
 public:
  virtual ~Connection() = default;
  // Cancels the connection's operations (from any thread).
  virtual void shut() = 0;
};

class WsSession final : public Connection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, ServerState& server, std::string label)
      : ws_(std::move(socket)), server_(server), label_(std::move(label)), link_(std::make_shared<Link>(this)) {}
  ~WsSession() override { link_->close(); }

  void run(http::request<http::string_body> request);
  void shut() override {
    link_->close();
    net::post(ws_.get_executor(), [self = shared_from_this()] { beast::get_lowest_layer(self->ws_).socket().close(); });
  }
  const std::shared_ptr<Link>& link() const { return link_; }

  // Queues a frame for writing; any thread. Frames go out in queue order.
  void enqueue(Frame frame) {
    auto self = weak_from_this().lock();
    if (!self) return;
    net::post(ws_.get_executor(), [self, frame = std::move(frame)]() mutable { self->push(std::move(frame)); });
  }

 private:
  void read();
  void on_read(beast::error_code ec);
  // The end of a message over the cap: its call refused, if it can be named.
  void refuse_oversized();
  void push(Frame frame);
  void write_next();
  void close_unread();

  websocket::stream<beast::tcp_stream> ws_;
  ServerState& server_;
  std::string label_;
  std::shared_ptr<Link> link_;
  beast::flat_buffer buffer_;
  // While a message over the cap is being read: its first bytes (to find the
  // call's id); the rest is dropped as it comes.
  bool oversized_ = false;
  std::vector<std::uint8_t> oversized_head_;
  // Strand only: the frame being written first, then those waiting behind
  // it, and the bytes of all of them.
  std::deque<Frame> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

void Link::post(Frame frame) {
  std::lock_guard lock(mutex_);
  if (session_ != nullptr) session_->enqueue(std::move(frame));
}

class HttpSession final : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, ServerState& server) : stream_(std::move(socket)), server_(server) {}
  void run() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }
  // Until it upgrades (with the token) or closes.
  bool waiting() const { return !upgraded_.load(); }
  void shut() override {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->stream_.socket().close(); });
  }

 private:
  void read();
  void on_read(beast::error_code ec);
  template <class Body>
  void send(http::response<Body> response);

  beast::tcp_stream stream_;
  ServerState& server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::atomic<bool> upgraded_ = false;
};

// Everything the connections share. It outlives them: they die with the
// io_context, which it owns.
struct ServerState {
  std::span<const Asset> assets;
  std::string token;
  std::uint16_t port = 0;
  std::string address;

  std::mutex handlers_mutex;
  std::shared_ptr<const CommandHandler> command_handler;
  std::shared_ptr<const CommandHandler> facility_handler;
  std::map<std::string, std::string, std::less<>> oversized_refusals;  // command -> CommandError JSON

  std::size_t max_queued_bytes = 0;

  std::mutex connections_mutex;
  std::vector<std::weak_ptr<Connection>> connections;
  std::vector<std::weak_ptr<WsSession>> sockets;
  // Connections that have not shown the token yet, oldest first.
  std::deque<std::weak_ptr<HttpSession>> waiting;
  std::size_t waiting_cap = 0;
  bool stopping = false;

  net::io_context calls;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> calls_work;
  std::vector<std::thread> call_threads;

  // Declared last among the asio members so that it is destroyed first,
  // taking the connections it still holds with it.
  net::io_context io{static_cast<int>(kIoThreads)};
  tcp::acceptor acceptor{net::make_strand(io)};
  net::steady_timer accept_pause{acceptor.get_executor()};  // acceptor's strand
  std::chrono::milliseconds accept_delay{0};               // acceptor's strand
  // A descriptor held in reserve: when the process has none left, it is
  // given up for a moment to take the waiting connection off the queue and
  // close it, so the listening socket stops reporting it.
  int spare_fd = -1;  // acceptor's strand
  std::vector<std::thread> io_threads;

  ~ServerState() {
    if (spare_fd >= 0) ::close(spare_fd);
  }

  std::string origin() const { return fmt::format("http://127.0.0.1:{}", port); }

  bool origin_allowed(std::string_view origin) const {
    return origin == this->origin() || origin == fmt::format("http://localhost:{}", port);
  }

  void track(const std::shared_ptr<Connection>& c) {
    std::lock_guard lock(connections_mutex);
    if (stopping) {
      c->shut();
      return;
    }
    std::erase_if(connections, [](const auto& w) { return w.expired(); });
    connections.push_back(c);
  }

  // A new connection that has shown nothing yet; closes the oldest waiting
  // one when there are too many.
  void admit(const std::shared_ptr<HttpSession>& session) {
    track(session);
    std::shared_ptr<HttpSession> oldest;
    {
      std::lock_guard lock(connections_mutex);
      std::erase_if(waiting, [](const auto& w) {
        auto s = w.lock();
        return !s || !s->waiting();
      });
      if (waiting.size() >= waiting_cap) {
        oldest = waiting.front().lock();
        waiting.pop_front();
      }
      waiting.push_back(session);
    }
    if (oldest) oldest->shut();
  }

  void track_socket(const std::shared_ptr<WsSession>& s) {
    std::lock_guard lock(connections_mutex);
    std::erase_if(sockets, [](const auto& w) { return w.expired(); });
    sockets.push_back(s);
  }

  void emit(std::string_view event, std::string_view payload) {
    auto text = std::make_shared<const std::string>(wire::event(event, payload));
    std::lock_guard lock(connections_mutex);
    for (const auto& w : sockets) {
      if (auto s = w.lock()) s->link()->post_text(text);
    }
  }

  std::optional<std::string> oversized_refusal(std::string_view command) {
    std::lock_guard lock(handlers_mutex);
    const auto it = oversized_refusals.find(command);
    if (it == oversized_refusals.end()) return std::nullopt;
    return it->second;
  }

  std::shared_ptr<const CommandHandler> handler_for(std::string_view command) {
    std::lock_guard lock(handlers_mutex);
    return command.starts_with("shell:") ? facility_handler : command_handler;
  }

  // Runs a call on a call thread: never on a connection's thread, never on
  // the window's.
  void dispatch(wire::CallMessage message, const std::string& label, const std::shared_ptr<Link>& link) {
    Responder responder(link, message.id);
    auto handler = handler_for(message.command);
    Call call{std::move(message.command), std::move(message.payload), label, link};
    net::post(calls, [handler = std::move(handler), call = std::move(call), responder]() mutable {
      const std::string command = call.command;
      bool handled = false;
      try {
        handled = handler != nullptr && *handler && (*handler)(std::move(call), responder);
      } catch (const std::exception& e) {
        responder.reject(fmt::format(R"({{"code":"JOB_PANICKED","message":{}}})", wire::quote(e.what())));
        return;
      } catch (...) {
        responder.reject(R"({"code":"JOB_PANICKED","message":"the command failed with an unknown exception"})");
        return;
      }
      if (!handled) responder.reject_text(fmt::format("Command {} not found", command));
    });
  }

  void accept();
  void pause_accepting();
  void shed_waiting_connection();
};

void WsSession::run(http::request<http::string_body> request) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  // No limit of the stream's own: on_read keeps to the cap, dropping what is over it.
  ws_.read_message_max(0);
  // A message goes out as one frame in one gathered write, and its last
  // segment is not held back waiting for the page's acknowledgement: a Play
  // picture is 300 KB, which the stream's own 4 KB fragments would send in
  // 75 writes.
  ws_.auto_fragment(false);
  beast::error_code no_delay_failed;
  beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), no_delay_failed);
  ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
    if (ec) return;
    self->server_.track_socket(self);
    self->read();
  });
}

void WsSession::read() {
  ws_.async_read_some(buffer_, kReadPiece,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void WsSession::on_read(beast::error_code ec) {
  if (ec) {
    link_->close();
    return;
  }
  if (!oversized_ && buffer_.size() > wire::kMaxCallMessage) {
    // Over the cap, before any of it was parsed: keep the head, drop the rest.
    oversized_ = true;
    const auto data = buffer_.data();
    const auto* bytes = static_cast<const std::uint8_t*>(data.data());
    oversized_head_.assign(bytes, bytes + std::min(data.size(), wire::kOversizedHead));
  }
  if (oversized_) buffer_.consume(buffer_.size());
  if (!ws_.is_message_done()) {
    read();
    return;
  }
  if (oversized_) {
    refuse_oversized();
    read();
    return;
  }
  const auto data = buffer_.data();
  const auto* bytes = static_cast<const std::uint8_t*>(data.data());
  auto message = ws_.got_text()
                     ? wire::read_text_message(std::string_view(reinterpret_cast<const char*>(bytes), data.size()))
                     : wire::read_binary_message(std::span<const std::uint8_t>(bytes, data.size()));
  buffer_.consume(buffer_.size());
  if (message) {
    server_.dispatch(std::move(*message), label_, link_);
  } else if (message.error().id) {
    link_->reject_text(*message.error().id, message.error().reason);
  } else {
    std::cerr << "tarnwick: dropped a page message: " << message.error().reason << "\n";
  }
  read();
}

void WsSession::refuse_oversized() {
  const wire::BadMessage bad = wire::oversized_message(oversized_head_, ws_.got_text());
  oversized_ = false;
  oversized_head_.clear();
  oversized_head_.shrink_to_fit();
  if (bad.id) {
    if (auto refusal = server_.oversized_refusal(bad.command)) {
      link_->reject(*bad.id, std::move(*refusal));
    } else {
      link_->reject_text(*bad.id, bad.reason);
    }
  } else {
    std::cerr << "tarnwick: dropped a page message: " << bad.reason << "\n";
  }
}

void WsSession::push(Frame frame) {
  if (closed_) return;
  const std::size_t size = frame.size();
  // Behind the frame being written the queue holds one frame of any size, or
  // frames up to the cap in all. More means the page stopped reading: its
  // answers would pile up in memory without end.
  if (queue_.size() >= 2 && queued_bytes_ - queue_.front().size() + size > server_.max_queued_bytes) {
    close_unread();
    return;
  }
  queued_bytes_ += size;
  queue_.push_back(std::move(frame));
  if (!writing_) write_next();
}

void WsSession::close_unread() {
  std::cerr << "tarnwick: closed a page connection that stopped reading its messages\n";
  closed_ = true;
  link_->close();
  // The frame being written stays until its write ends.
  while (queue_.size() > 1) {
    queued_bytes_ -= queue_.back().size();
    queue_.pop_back();
  }
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WsSession::write_next() {
  if (queue_.empty() || closed_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  const Frame& frame = queue_.front();
  auto done = [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->queued_bytes_ -= self->queue_.front().size();
    self->queue_.pop_front();
    if (ec || self->closed_) {
      // The connection broke: nothing queued can be delivered any more.
      self->closed_ = true;
      self->link_->close();
      self->queue_.clear();
      self->queued_bytes_ = 0;
      self->writing_ = false;
      return;
    }
    self->write_next();
  };
  if (frame.text) {
    ws_.text(true);
    ws_.async_write(net::buffer(*frame.text), std::move(done));
  } else {
    ws_.binary(true);
    std::array<net::const_buffer, 2> buffers{net::buffer(frame.head), net::buffer(*frame.bytes)};
    ws_.async_write(buffers, std::move(done));
  }
}

void HttpSession::read() {
  parser_.emplace();
  parser_->header_limit(16 * 1024);
  parser_->body_limit(64 * 1024);
  stream_.expires_after(kRequestTime);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

template <class Body>
void HttpSession::send(http::response<Body> response) {
  auto message = std::make_shared<http::response<Body>>(std::move(response));
  http::async_write(stream_, *message, [self = shared_from_this(), message](beast::error_code ec, std::size_t) {
    if (ec) return;
    if (message->need_eof()) {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    self->read();
  });
}

http::response<http::string_body> plain(http::status status, unsigned version, std::string text) {
  http::response<http::string_body> res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}

void HttpSession::on_read(beast::error_code ec) {
  if (ec == http::error::end_of_stream) {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    return;
  }
  if (ec) {
    // A request the parser refuses (a malformed line, a header past the
    // limits) is answered before the close; a broken or silent connection
    // is only closed.
    if (ec.category() == http::make_error_code(http::error::bad_field).category() &&
        ec != http::error::partial_message) {
      const auto status = ec == http::error::header_limit ? http::status::request_header_fields_too_large
                          : ec == http::error::body_limit ? http::status::payload_too_large
                                                          : http::status::bad_request;
      auto res = plain(status, 11, std::string(http::obsolete_reason(status)) + "\n");
      res.keep_alive(false);
      send(std::move(res));
    }
    return;
  }
  http::request<http::string_body> req = parser_->release();
  const std::string_view target(req.target().data(), req.target().size());

  // Two Host or two Origin headers leave it open which one a browser or a
  // proxy checked: neither is taken.
  if (req.count(http::field::host) > 1 || req.count(http::field::origin) > 1) {
    auto res = plain(http::status::bad_request, req.version(), "Bad Request\n");
    res.keep_alive(false);
    send(std::move(res));
    return;
  }

  if (websocket::is_upgrade(req)) {
    const auto token = query_param(target, "token");
    const auto origin = req.find(http::field::origin);
    const bool allowed = target_path(target) == "/ipc" && token && same_secret(*token, server_.token) &&
                         origin != req.end() &&
                         server_.origin_allowed(std::string_view(origin->value().data(), origin->value().size()));
    if (!allowed) {
      auto res = plain(http::status::forbidden, req.version(), "Forbidden\n");
      res.keep_alive(false);
      send(std::move(res));
      return;
    }
    stream_.expires_never();
    upgraded_ = true;
    auto session = std::make_shared<WsSession>(stream_.release_socket(), server_, query_param(target, "label").value_or("main"));
    server_.track(session);
    session->run(std::move(req));
    return;
  }

  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    auto res = plain(http::status::method_not_allowed, req.version(), "Method Not Allowed\n");
    res.set(http::field::allow, "GET, HEAD");
    res.keep_alive(req.keep_alive());
    send(std::move(res));
    return;
  }

  // The pages route by the hash, so every path that is not a file of the
  // bundle is the single page.
  std::string path = percent_decode(target_path(target));
  if (path == "/") path = "/index.html";
  const Asset* asset = find_asset(server_.assets, path);
  if (asset == nullptr) asset = find_asset(server_.assets, "/index.html");
  if (asset == nullptr) {
    auto res = plain(http::status::not_found, req.version(), "Not Found\n");
    res.keep_alive(req.keep_alive());
    send(std::move(res));
    return;
  }

  http::response<http::vector_body<std::uint8_t>> res{http::status::ok, req.version()};
  res.set(http::field::content_type, std::string(asset->content_type));
  res.set(http::field::vary, "Accept-Encoding");
  res.set("X-Content-Type-Options", "nosniff");
  res.set(http::field::cache_control, path.starts_with("/assets/") ? "public, max-age=31536000, immutable" : "no-cache");
  const auto accept = req.find(http::field::accept_encoding);
  if (accept != req.end() && accepts_brotli(std::string_view(accept->value().data(), accept->value().size()))) {
    res.set(http::field::content_encoding, "br");
    res.body().assign(asset->brotli.begin(), asset->brotli.end());
  } else if (auto plain_bytes = decompress(*asset)) {
    res.body() = std::move(*plain_bytes);
  } else {
    auto error = plain(http::status::internal_server_error, req.version(), "The page bundle is damaged.\n");
    error.keep_alive(req.keep_alive());
    send(std::move(error));
    return;
  }
  res.keep_alive(req.keep_alive());
  res.prepare_payload();
  if (req.method() == http::verb::head) {
    const auto length = res.body().size();
    res.body().clear();
    res.content_length(length);
  }
  send(std::move(res));
}

}  // namespace

void ServerState::accept() {
  acceptor.async_accept(net::make_strand(io), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Most often the descriptor limit. The connection stays queued and the
      // listening socket readable: trying again at once would spin.
      if (ec == net::error::no_descriptors || ec == beast::error_code(ENFILE, beast::system_category())) {
        shed_waiting_connection();
      }
      pause_accepting();
      return;
    }
    accept_delay = std::chrono::milliseconds(0);
    auto session = std::make_shared<HttpSession>(std::move(socket), *this);
    admit(session);
    session->run();
    accept();
  });
}

void ServerState::pause_accepting() {
  accept_delay = std::clamp<std::chrono::milliseconds>(accept_delay * 2, kAcceptPauseFirst, kAcceptPauseLongest);
  accept_pause.expires_after(accept_delay);
  accept_pause.async_wait([this](beast::error_code ec) {
    if (ec || !acceptor.is_open()) return;
    accept();
  });
}

void ServerState::shed_waiting_connection() {
  if (spare_fd >= 0) {
    ::close(spare_fd);
    spare_fd = -1;
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

struct Server::Impl {
  ServerState state;
};

Server::Server(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { stop(); }

std::expected<std::unique_ptr<Server>, std::string> Server::start(ServerOptions options) {
  auto impl = std::make_shared<Impl>();
  ServerState& s = impl->state;
  s.assets = options.assets;
  s.token = options.token.empty() ? new_token() : std::move(options.token);
  s.max_queued_bytes = options.max_queued_bytes;
  s.waiting_cap = waiting_connection_cap();
  s.spare_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::address_v4::loopback(), options.port);
  s.acceptor.open(endpoint.protocol(), ec);
  // The port can be asked for again once this run ends: its closed
  // connections waiting out their time don't keep it (a socket listening
  // on it still does).
  if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (!ec) s.acceptor.native_non_blocking(true, ec);
  if (ec) {
    return std::unexpected(options.port == 0 ? fmt::format("couldn't listen on 127.0.0.1: {}", ec.message())
                                             : fmt::format("couldn't listen on 127.0.0.1:{}: {}", options.port,
                                                           ec.message()));
  }
  s.port = s.acceptor.local_endpoint().port();
  s.address = s.acceptor.local_endpoint().address().to_string();

  s.accept();
  for (std::size_t i = 0; i < kIoThreads; ++i) {
    s.io_threads.emplace_back([&s, i] {
      platform::set_current_thread_name(fmt::format("tw-ipc-{}", i));
      s.io.run();
    });
  }
  std::size_t calls = options.call_threads;
  if (calls == 0) calls = std::max<std::size_t>(4, tw::core::platform::usable_cores());
  s.calls_work.emplace(s.calls.get_executor());
  for (std::size_t i = 0; i < calls; ++i) {
    s.call_threads.emplace_back([&s, i] {
      platform::set_current_thread_name(fmt::format("tw-call-{}", i));
      s.calls.run();
    });
  }
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

std::uint16_t Server::port() const { return impl_->state.port; }

std::string Server::bound_address() const { return impl_->state.address; }

const std::string& Server::token() const { return impl_->state.token; }

std::string Server::origin() const { return impl_->state.origin(); }

std::string Server::page_address(std::string_view label) const {
  return fmt::format("{}/?token={}&label={}", origin(), token(), label);
}

void Server::set_command_handler(CommandHandler handler) {
  auto h = std::make_shared<const CommandHandler>(std::move(handler));
  std::lock_guard lock(impl_->state.handlers_mutex);
  impl_->state.command_handler = std::move(h);
}

void Server::set_facility_handler(CommandHandler handler) {
  auto h = std::make_shared<const CommandHandler>(std::move(handler));
  std::lock_guard lock(impl_->state.handlers_mutex);
  impl_->state.facility_handler = std::move(h);
}

void Server::set_oversized_refusal(std::string command, std::string command_error_json) {
  std::lock_guard lock(impl_->state.handlers_mutex);
  impl_->state.oversized_refusals.insert_or_assign(std::move(command), std::move(command_error_json));
}

EventSink Server::events() const {
  std::weak_ptr<Impl> weak = impl_;
  return EventSink([weak](std::string_view event, std::string_view payload) {
    if (auto impl = weak.lock()) impl->state.emit(event, payload);
  });
}

void Server::stop() {
  ServerState& s = impl_->state;
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(s.connections_mutex);
    if (s.stopping) return;
    s.stopping = true;
    for (const auto& w : s.connections) {
      if (auto c = w.lock()) open.push_back(std::move(c));
    }
  }
  net::post(s.acceptor.get_executor(), [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.accept_pause.cancel();
  });
  for (auto& c : open) c->shut();
  open.clear();

  // Calls already running finish (their answers go nowhere); queued ones are dropped.
  s.calls_work.reset();
  s.calls.stop();
  for (auto& t : s.call_threads) t.join();

  // Let the closes above run, then stop whatever is left.
  net::post(s.io, [&s] { s.io.stop(); });
  for (auto& t : s.io_threads) t.join();
}

std::string new_token() {
  std::array<unsigned char, 16> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
    // Without a working random source the socket would have no guard.
    throw std::runtime_error("the system's random source failed");
  }
  std::string token;
  for (unsigned char b : random) token += fmt::format("{:02x}", b);
  return token;
}

}  // namespace tw::editor::shell
