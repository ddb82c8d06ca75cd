/*
 * Carries JSON-RPC lines between standard input and output and the editor's HTTP port on this
 * machine. run_relay reads a line, McpRelay::handle_line posts it through send, and the exchange
 * function opens one connection per request; the reply, or an error made from the failure, goes
 * back as a line. The relay holds the session id the editor last gave and the client's last
 * initialize line, which together let it start a new session without the client's help. Replies go
 * to the output stream, diagnostics to the error stream.
 */
#include "editor/mcp/relay.hpp"

#include <iostream>

#include <fmt/format.h>

#include "editor/mcp/http.hpp"
#include "editor/mcp/rpc.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {

namespace json = tw::core::json;

namespace {

constexpr std::uint16_t kDefaultPort = 7811;

std::string lossy(std::string_view bytes) {
  return core::disc::utf8_lossy(
      core::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool relay_is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view relay_trim(std::string_view s) {
  while (!s.empty() && relay_is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && relay_is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, which is enough for HTTP header names and doesn't depend on the
// locale.
bool relay_same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto l = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (l(a[i]) != l(b[i])) return false;
  }
  return true;
}

// "timed out", or the system's text.
std::string failure(const platform::SocketError& e) { return e.timed_out ? std::string("timed out") : e.text; }

}  // namespace

std::uint16_t relay_port(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--port") continue;
    if (i + 1 >= args.size()) return kDefaultPort;
    std::string_view v = args[i + 1];
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    // Five digits at most keep the sum below far from overflow: 99999 is the largest. So +8080
    // gives 8080, while 80000 passes here and falls back to the default at the range check.
    if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string_view::npos) return kDefaultPort;
    unsigned n = 0;
    for (char c : v) n = n * 10 + static_cast<unsigned>(c - '0');
    return n > 65535 ? kDefaultPort : static_cast<std::uint16_t>(n);
  }
  return kDefaultPort;
}

std::expected<RelayAnswer, std::string> parse_relay_answer(std::string_view raw) {
  const auto split = raw.find("\r\n\r\n");
  if (split == std::string_view::npos) return std::unexpected(std::string("no HTTP header"));
  const std::string head = lossy(raw.substr(0, split));
  RelayAnswer a;
  {
    // The views point into head, which must outlive them. From HTTP/1.1 200 OK the second word,
    // 200, is the status.
    std::vector<std::string_view> words;
    std::string_view rest = head;
    while (!rest.empty() && words.size() < 2) {
      while (!rest.empty() && relay_is_space(rest.front())) rest.remove_prefix(1);
      std::size_t n = 0;
      while (n < rest.size() && !relay_is_space(rest[n])) ++n;
      if (n > 0) words.push_back(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    if (words.size() == 2) {
      std::uint64_t n = content_length_value(words[1]).value_or(0);
      if (n <= 65535) a.status = static_cast<std::uint16_t>(n);
    }
  }
  std::string_view rest = head;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    // The header was cut before its last line break, so the final line has no newline; substr with
    // npos then takes all that remains.
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (relay_same_ignoring_case(relay_trim(line.substr(0, colon)), "Mcp-Session-Id")) {
      a.session = std::string(relay_trim(line.substr(colon + 1)));
      break;
    }
  }
  // Skips the four bytes of the blank line. The body runs to the end of what was read;
  // Content-Length isn't consulted.
  a.body = std::string(raw.substr(split + 4));
  return a;
}

std::expected<RelayAnswer, std::string> McpRelay::send(std::string_view line) {
  // Connection: close matters here: socket_exchange takes the answer as complete only when the
  // other side closes.
  std::string request = fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\nAccept: application/json, "
      "text/event-stream\r\nContent-Length: {}\r\nConnection: close\r\n",
      port_, line.size());
  if (session_) request += fmt::format("Mcp-Session-Id: {}\r\n", *session_);
  request += "\r\n";
  request += line;
  auto raw = exchange_(request);
  if (!raw) return std::unexpected(raw.error());
  auto answer = parse_relay_answer(*raw);
  // An answer without a session id leaves the stored one in place.
  if (answer && answer->session) session_ = answer->session;
  return answer;
}

void McpRelay::handle_line(std::string_view line, std::vector<std::string>& out, std::vector<std::string>& diagnostics) {
  if (relay_trim(line).empty()) return;
  // The request's id as written: a line that is one object with an id. A
  // batch, a notification or a line that is not JSON gets no error line.
  std::optional<std::string> id;
  bool initialize = false;
  if (auto body = read_rpc_body(line); body && body->value.as_object() != nullptr) {
    const json::Value* member = body->value.find("id");
    // A null id counts as none, so such a line gets no error reply.
    if (member != nullptr && !member->is_null()) id = body->ids.front();
    const json::Value* method = body->value.find("method");
    initialize = method != nullptr && method->as_string() != nullptr && *method->as_string() == "initialize";
  }
  auto fail = [&](const std::string& message) {
    if (!id) return;
    diagnostics.push_back(fmt::format("tarnwick --mcp: {}", message));
    out.push_back(rpc_error_text(*id, -32000, message));
  };

  // Stored before sending, so it's at hand when a later line meets a lost session.
  if (initialize) initialize_line_ = std::string(line);
  const bool had_session = session_.has_value();
  auto answer = send(line);
  // The editor no longer knows the session (it was restarted, or dropped the
  // session for newer ones): the client's own initialize starts a new one,
  // and the line goes again on it.
  if (answer && answer->status == 404 && had_session) {
    // Cleared first so that the repeated initialize goes out without the dead id. The reply to
    // that initialize isn't passed on to the client. The line itself is retried once, and whatever
    // comes back then counts; if no new session starts, the 404 is what gets reported.
    session_.reset();
    if (!initialize && initialize_line_) {
      if (auto again = send(*initialize_line_); again && again->status == 200 && session_) answer = send(line);
    }
  }
  if (!answer) {
    fail(fmt::format(
        "Can't reach Tarnwick on 127.0.0.1:{} ({}). Open Tarnwick and turn on Settings → AI agents → Allow agents "
        "to connect.",
        port_, answer.error()));
    return;
  }
  if (answer->status == 200) {
    // Lossy decoding keeps the output valid UTF-8 even when the body isn't.
    std::string body = lossy(answer->body);
    std::string_view text = relay_trim(body);
    if (!text.empty()) out.emplace_back(text);
  } else if (answer->status != 202) {
    // A 202 doesn't get here: it means accepted with nothing to send back.
    fail(fmt::format("Tarnwick answered HTTP {}: {}", answer->status, lossy(answer->body)));
  }
}

RelayExchange socket_exchange(std::uint16_t port, std::chrono::milliseconds connect_timeout,
                              std::chrono::milliseconds read_timeout) {
  // Captures the port and timeouts by value, so the returned function can outlive this call.
  return [=](std::string_view request) -> std::expected<std::string, std::string> {
    auto fd = platform::connect_loopback(port, connect_timeout);
    if (!fd) return std::unexpected(failure(fd.error()));
    // Closes the socket on every way out, including the early returns for a failed write or read.
    struct Closer {
      platform::SocketHandle fd;
      ~Closer() { platform::close_socket(fd); }
    } closer{*fd};
    if (auto put = platform::write_all(*fd, request, read_timeout); !put) return std::unexpected(failure(put.error()));
    std::string answer;
    char buf[16384];
    for (;;) {
      // The deadline is set anew for each read, so the limit is on silence, not on the whole
      // answer.
      auto got = platform::read_some(*fd, buf, sizeof buf, platform::SocketClock::now() + read_timeout);
      if (!got) return std::unexpected(failure(got.error()));
      if (*got == 0) return answer;
      answer.append(buf, *got);
    }
  };
}

void run_relay(McpRelay& relay, std::istream& in, std::ostream& out, std::ostream& err) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!core::disc::is_valid_utf8(line)) {
      err << "tarnwick --mcp: standard input is not UTF-8; stopping.\n" << std::flush;
      return;
    }
    std::vector<std::string> replies;
    std::vector<std::string> diagnostics;
    relay.handle_line(line, replies, diagnostics);
    for (const std::string& d : diagnostics) err << d << '\n' << std::flush;
    for (const std::string& r : replies) {
      // Flushed line by line, since the client at the other end may be waiting for this reply
      // before it sends more.
      out << r << '\n' << std::flush;
      if (!out) {
        err << "tarnwick --mcp: can't write to standard output; stopping.\n" << std::flush;
        return;
      }
    }
  }
}

int mcp_stdio_bridge(std::span<const std::string> args) {
  const std::uint16_t port = relay_port(args);
  McpRelay relay(port, socket_exchange(port, std::chrono::seconds(2), std::chrono::seconds(180)));
  run_relay(relay, std::cin, std::cout, std::cerr);
  return 0;
}

}  // namespace tw::editor::mcp
