#pragma once
// A page's socket for tests of the transport: connects to a running Server
// with its token, sends calls and reads messages, every wait bounded so a
// fault fails the test instead of hanging it.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editor/shell/server.hpp"

namespace tw::editor::shell::testing {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

struct Message {
  bool text = true;
  std::string data;

  json as_json() const { return json::parse(data); }
  std::uint8_t kind() const { return static_cast<std::uint8_t>(data.at(0)); }
  std::uint32_t number() const {
    std::uint32_t n = 0;
    for (int i = 4; i >= 1; --i) n = n << 8 | static_cast<std::uint8_t>(data.at(static_cast<std::size_t>(i)));
    return n;
  }
  std::string payload() const { return data.substr(5); }
};

// A page's socket.
class Page {
 public:
  // Answers the HTTP status of an upgrade request: 101 when accepted.
  static int upgrade_status(std::uint16_t port, const std::string& target, const std::optional<std::string>& origin) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::sec_websocket_version, "13");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (origin) req.set(http::field::origin, *origin);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // a 101 answer has no body; a refusal's is not needed
    stream.expires_after(60s);
    http::read_header(stream, buffer, parser);
    return static_cast<int>(parser.get().result_int());
  }

  static std::unique_ptr<Page> open(const Server& server, const std::string& label = "main") {
    auto page = std::make_unique<Page>();
    const std::string target = "/ipc?token=" + server.token() + "&label=" + label;
    if (page->connect(server.port(), target, server.origin()) != 101) return nullptr;
    return page;
  }

  int connect(std::uint16_t port, const std::string& target, const std::optional<std::string>& origin) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (origin) req.set(http::field::origin, *origin);
    }));
    beast::error_code ec;
    ws_.handshake("127.0.0.1:" + std::to_string(port), target, ec);
    return ec ? 0 : 101;
  }

  void send(const json& message) { ws_.write(net::buffer(message.dump())); }
  // A text frame as written, JSON or not.
  void send_text(const std::string& text) { ws_.write(net::buffer(text)); }
  // Sends a call; false when the connection is gone.
  bool try_call(std::uint32_t id, const std::string& cmd) {
    beast::error_code ec;
    ws_.write(net::buffer(json{{"type", "call"}, {"id", id}, {"cmd", cmd}, {"args", json::object()}}.dump()), ec);
    return !ec;
  }

  void call(std::uint32_t id, const std::string& cmd, const json& args = json::object()) {
    send({{"type", "call"}, {"id", id}, {"cmd", cmd}, {"args", args}});
  }

  void send_binary(const std::vector<std::uint8_t>& frame) {
    ws_.binary(true);
    ws_.write(net::buffer(frame));
    ws_.text(true);
  }

  // The next message, or nullopt when the connection ends or none comes
  // within `wait` (by default a minute: only a hang reaches it).
  std::optional<Message> next(std::chrono::milliseconds wait = 60s) {
    if (!pending_) {
      pending_ = std::async(std::launch::async, [this] {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return std::optional<Message>();
        return std::optional<Message>(Message{ws_.got_text(), beast::buffers_to_string(buffer.data())});
      });
    }
    if (pending_->wait_for(wait) != std::future_status::ready) return std::nullopt;
    auto message = pending_->get();
    pending_.reset();
    return message;
  }

  // The head of the next frame as it comes on the wire, read past the
  // WebSocket layer: its first byte (FIN and opcode) and its payload length.
  // Nullopt when none comes within a minute. Only for frames longer than
  // 65535 bytes (an eight-byte length).
  std::optional<std::pair<std::uint8_t, std::uint64_t>> next_long_frame_head() {
    auto head = std::async(std::launch::async, [this] {
      std::array<std::uint8_t, 10> bytes{};
      beast::error_code ec;
      net::read(ws_.next_layer(), net::buffer(bytes), ec);
      return ec ? std::optional<std::array<std::uint8_t, 10>>() : std::optional(bytes);
    });
    if (head.wait_for(60s) != std::future_status::ready) return std::nullopt;
    const auto bytes = head.get();
    if (!bytes || ((*bytes)[1] & 0x7f) != 127) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 2; i < 10; ++i) length = length << 8 | (*bytes)[static_cast<std::size_t>(i)];
    return std::pair{(*bytes)[0], length};
  }

  json next_json() {
    auto m = next();
    if (!m) throw std::runtime_error("no message came");
    if (!m->text) throw std::runtime_error("a binary message came");
    return m->as_json();
  }

  void close() { beast::get_lowest_layer(ws_).close(); }

  ~Page() {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).shutdown(tcp::socket::shutdown_both, ec);
    if (pending_) pending_->wait();
  }

 private:
  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_{ioc_};
  std::optional<std::future<std::optional<Message>>> pending_;
};

}  // namespace tw::editor::shell::testing
