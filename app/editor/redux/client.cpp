/*
 * Talks HTTP to PCSX-Redux on the loopback address, with a new connection for each request, and
 * turns its replies into values. redux_request connects, writes and reads; the bytes go through a
 * ResponseReader, which finds the end of the head and decides when the answer is complete. The
 * endpoint functions build on it and keep two things apart: an error text when the exchange failed
 * or the status was unexpected, and, where absence is a normal answer, an empty value or false for
 * a 404. Nothing is shared between requests and nothing is retried.
 */
#include "editor/redux/client.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "editor/platform/loopback_socket.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::redux {

namespace {

namespace pf = tw::editor::platform;

// An unsigned decimal (a leading "+" allowed) no larger than `max`.
std::optional<std::uint64_t> redux_decimal(std::string_view text, std::uint64_t max) {
  // Only one plus is dropped: "+5" is 5, while "++5" and a lone "+" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value can't wrap. With max 65,535 and 6553 read so far, a
    // 5 passes since 65,530 / 10 is 6553, and a 6 is refused since 65,529 / 10 is 6552.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string socket_error_text(const pf::SocketError& e) {
  // An error without a text is reported as a timeout too, so the message is never empty.
  if (e.timed_out || e.text.empty()) return std::strerror(ETIMEDOUT);
  return e.text;
}

std::string body_text(const core::Bytes& body) {
  return std::string(core::disc::trim_unicode_space(core::disc::utf8_lossy(body)));
}

// Closes the connection when the call ends.
struct ReduxConnection {
  // The struct owns the handle, so it must not be copied: each copy would close the same socket.
  pf::SocketHandle fd;
  ~ReduxConnection() { pf::close_socket(fd); }
};

// Reads the answer until the deadline. `after_write_error` holds the write's
// failure: then only a complete head counts, else that failure is the result.
std::expected<ReduxResponse, std::string> read_answer(pf::SocketHandle fd, pf::SocketClock::time_point deadline,
                                                      const std::optional<std::string>& after_write_error) {
  ResponseReader reader;
  char chunk[16'384];
  for (;;) {
    auto got = pf::read_some(fd, chunk, sizeof chunk, deadline);
    if (!got) {
      if (got.error().timed_out) {
        // After a timeout an answer without a Content-Length counts as finished with what has
        // arrived, since only a close could have marked its end. With a length the body is known
        // to be short, and the timeout is the result.
        if (auto r = reader.at_end(true)) return std::move(*r);
      }
      // Without a head the read failed because the write did, so the first failure is the one
      // worth reporting.
      if (after_write_error && !reader.has_head()) return std::unexpected(*after_write_error);
      return std::unexpected(socket_error_text(got.error()));
    }
    if (*got == 0) {
      // The peer has closed, which ends the body whatever its length. Only a close before the head
      // was complete leaves no answer.
      if (auto r = reader.at_end(false)) return std::move(*r);
      return std::unexpected(after_write_error ? *after_write_error : std::string(kNoResponse));
    }
    if (auto done = reader.take(std::string_view(chunk, *got))) return std::move(*done);
  }
}

template <class T>
std::expected<T, std::string> parse_reply(std::string_view text) {
  auto read = core::json::from_text<T>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

std::string answered(std::string_view what, const ReduxResponse& r) {
  return fmt::format("{} answered {}: {}", what, r.status, body_text(r.body));
}

}  // namespace

std::optional<std::expected<ReduxResponse, std::string>> ResponseReader::take(std::string_view bytes) {
  // An empty result asks for more bytes, a value is the finished answer and an error means a cap
  // was passed. After either of the last two the caller stops reading.
  const std::size_t before = buffer_.size();
  buffer_.append(bytes);
  if (!body_start_) {
    // The head's end may straddle two reads: look back three bytes.
    const std::size_t from = before >= 3 ? before - 3 : 0;
    const std::size_t at = buffer_.find("\r\n\r\n", from);
    if (at == std::string::npos) {
      // Bounds the buffer for a peer that never ends its head. The same cap is tested again below,
      // because one read can bring the end of a head that is already too long.
      if (buffer_.size() > kHeadCap) return std::unexpected(std::string(kHeadTooLarge));
      return std::nullopt;
    }
    if (at > kHeadCap) return std::unexpected(std::string(kHeadTooLarge));
    // The body starts after the four bytes of the blank line. Header names may come in any case,
    // so the search runs on a lowered copy while the buffer keeps the original.
    body_start_ = at + 4;
    std::string lower = buffer_.substr(0, at);
    std::ranges::transform(lower, lower.begin(), [](char c) {
      return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    length_ = content_length_of_head(lower);
  }
  const std::size_t body = buffer_.size() - *body_start_;
  // A length of 0 is complete as soon as the head is. This precedes the cap, which therefore
  // applies only to bodies that are still growing.
  if (length_ && body >= *length_) return answer();
  if (body > kBodyCap) return std::unexpected(std::string(kBodyTooLarge));
  return std::nullopt;
}

std::optional<ReduxResponse> ResponseReader::at_end(bool timed_out) const {
  // take() returns an answer as soon as a known length is reached, so a length still pending at a
  // timeout means the body is incomplete.
  if (!body_start_ || (timed_out && length_)) return std::nullopt;
  return answer();
}

ReduxResponse ResponseReader::answer() const {
  ReduxResponse r;
  r.status = status_of_head(std::string_view(buffer_).substr(0, *body_start_));
  std::size_t end = buffer_.size();
  // The length is compared with what has arrived before it is added, so a huge announced value
  // can't overflow the sum. Bytes past the length are cut off; a body that ended early is kept as
  // it is.
  if (length_ && buffer_.size() - *body_start_ >= *length_) end = *body_start_ + static_cast<std::size_t>(*length_);
  r.body.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(*body_start_),
                buffer_.begin() + static_cast<std::ptrdiff_t>(end));
  return r;
}

std::uint16_t status_of_head(std::string_view head) {
  std::size_t i = 0;
  const auto next_word = [&]() -> std::string_view {
    while (i < head.size() && is_blank(head[i])) ++i;
    const std::size_t start = i;
    while (i < head.size() && !is_blank(head[i])) ++i;
    return head.substr(start, i - start);
  };
  // Skips the protocol: in "HTTP/1.1 200 OK" the second word is the status. A missing, malformed
  // or too large one becomes 0, which callers treat as a failure because it is neither 200 nor
  // 404.
  next_word();
  const auto status = redux_decimal(next_word(), 65'535);
  return static_cast<std::uint16_t>(status.value_or(0));
}

std::optional<std::uint64_t> content_length_of_head(std::string_view lower_head) {
  constexpr std::string_view kKey = "content-length:";
  std::size_t start = 0;
  // The last line may lack a newline: `end` is then the size, and `start` moves past it to stop
  // the loop.
  while (start <= lower_head.size()) {
    std::size_t end = lower_head.find('\n', start);
    if (end == std::string_view::npos) end = lower_head.size();
    std::string_view line = lower_head.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= kKey.size() && line.starts_with(kKey)) {
      // The first such line decides. If its number can't be read there is no length, and the body
      // runs until the peer closes. The head must already be in lower case for the key to match.
      return redux_decimal(core::disc::trim_unicode_space(line.substr(kKey.size())),
                           std::numeric_limits<std::uint64_t>::max());
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::expected<ReduxResponse, std::string> redux_request(Port port, std::string_view method, std::string_view path,
                                                        core::ByteSpan body, Millis limit) {
  auto connected = pf::connect_loopback(port, kConnectLimit);
  if (!connected) return std::unexpected(socket_error_text(connected.error()));
  const ReduxConnection connection{*connected};
  // The limit starts after the connection stands, so a call can take the connect limit on top of
  // it.
  const auto deadline = pf::SocketClock::now() + limit;
  // The length is sent even when it is 0. Asking the peer to close lets the end of the stream mark
  // the end of an answer that carries no length.
  const std::string head = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                       method, path, port, body.size());
  const auto left = [&] {
    // Head and body share one deadline. The floor of one millisecond keeps a spent deadline from
    // turning into a zero or negative timeout.
    return std::max(Millis{1}, std::chrono::duration_cast<Millis>(deadline - pf::SocketClock::now()));
  };
  std::optional<std::string> write_error;
  if (auto sent = pf::write_all(connection.fd, head, left()); !sent) {
    write_error = socket_error_text(sent.error());
  } else if (!body.empty()) {
    const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
    if (auto sent_body = pf::write_all(connection.fd, bytes, left()); !sent_body) {
      write_error = socket_error_text(sent_body.error());
    }
  }
  // A peer that answered before taking the whole body (a 404 to an upload)
  // has its answer waiting: it is read within a short time of its own.
  if (write_error) return read_answer(connection.fd, pf::SocketClock::now() + kConnectLimit, write_error);
  return read_answer(connection.fd, deadline, write_error);
}

std::expected<Flow, std::string> parse_flow(std::string_view text) { return parse_reply<Flow>(text); }
std::expected<CdInfo, std::string> parse_cd_info(std::string_view text) { return parse_reply<CdInfo>(text); }

std::optional<std::uint32_t> redux_image_sectors(const CdInfo& info) {
  if (!info.iso || info.iso->td.empty()) return std::nullopt;
  const Msf& first = info.iso->td.front();
  // Minutes, seconds and frames at 75 a second: 73:22:00 is (73 × 60 + 22) × 75 = 330,150, and
  // without the two seconds (150 frames) before the first sector 330,000. Smaller values give no
  // count, since the unsigned subtraction would wrap.
  const std::uint32_t frames = (first.m * 60u + first.s) * 75u + first.f;
  if (frames < 150) return std::nullopt;
  return frames - 150;
}

// Covers any failed exchange, so a wrong status or an unreadable reply carries this code as well
// as a refused connection.
core::CommandError redux_unreachable_error(std::string_view text) {
  return core::CommandError{"EMU_UNREACHABLE", fmt::format("PCSX-Redux didn't answer: {}", text)};
}

std::expected<bool, std::string> read_execution_flow(Port port) {
  constexpr std::string_view kPath = "/api/v1/execution-flow";
  auto r = redux_request(port, "GET", kPath, {}, kStatusLimit);
  if (!r) return std::unexpected(r.error());
  if (r->status != 200) return std::unexpected(fmt::format("{} answered {}", kPath, r->status));
  auto flow = parse_flow(core::disc::utf8_lossy(r->body));
  if (!flow) return std::unexpected(flow.error());
  // False is a good answer, a paused game; a failure to find out is the error.
  return flow->running;
}

std::expected<void, std::string> resume_execution(Port port) {
  auto r = redux_request(port, "POST", "/api/v1/execution-flow?function=resume", {}, kStatusLimit);
  if (!r) return std::unexpected(r.error());
  if (r->status != 200) return std::unexpected(fmt::format("execution-flow resume answered {}", r->status));
  return {};
}

std::expected<CdInfo, std::string> read_cd_info(Port port) {
  constexpr std::string_view kPath = "/api/v1/cd/info";
  auto r = redux_request(port, "GET", kPath, {}, kStatusLimit);
  if (!r) return std::unexpected(r.error());
  if (r->status != 200) return std::unexpected(fmt::format("{} answered {}", kPath, r->status));
  return parse_cd_info(core::disc::utf8_lossy(r->body));
}

std::expected<std::optional<core::Bytes>, std::string> read_cd_file(Port port, std::string_view name) {
  // The name goes into the query as it stands, so it must consist of characters a URL query may
  // hold.
  auto r = redux_request(port, "GET", fmt::format("/api/v1/cd/files?filename={}", name), {}, kFileLimit);
  if (!r) return std::unexpected(r.error());
  // An absent file is a normal answer, which lets the caller try another spelling of the name.
  if (r->status == 404) return std::optional<core::Bytes>{};
  if (r->status != 200) return std::unexpected(fmt::format("cd/files answered {}", r->status));
  return std::optional<core::Bytes>{std::move(r->body)};
}

std::expected<core::Bytes, std::string> read_screen_still(Port port) {
  auto r = redux_request(port, "GET", "/api/v1/screen/still", {}, kFileLimit);
  if (!r) return std::unexpected(r.error());
  if (r->status != 200) return std::unexpected(fmt::format("screen/still answered {}", r->status));
  return std::move(r->body);
}

std::expected<bool, std::string> post_state_raw(Port port, core::ByteSpan state) {
  auto r = redux_request(port, "POST", "/api/v1/state-raw", state, kStateUploadLimit);
  if (!r) return std::unexpected(r.error());
  if (r->status == 200) return true;
  // The server has no such endpoint. The caller needs this apart from a failed upload to tell the
  // user what to do.
  if (r->status == 404) return false;
  return std::unexpected(answered("state-raw", *r));
}

std::expected<std::optional<std::string>, std::string> call_lua_handler(Port port, std::string_view method,
                                                                        std::string_view name, std::string_view query) {
  // The query is not encoded here; that is up to the caller.
  auto r = redux_request(port, method, fmt::format("/api/v1/lua/{}?{}", name, query), {}, kHandlerLimit);
  if (!r) return std::unexpected(r.error());
  // No handler of that name is registered, so the caller can fall back to another route.
  if (r->status == 404) return std::optional<std::string>{};
  if (r->status != 200) return std::unexpected(answered(fmt::format("lua/{}", name), *r));
  return std::optional<std::string>{core::disc::utf8_lossy(r->body)};
}

std::string percent_encode_path(std::string_view path) {
  std::string out;
  for (const char c : path) {
    const auto b = static_cast<unsigned char>(c);
    // What isalnum accepts depends on the locale, so the bound keeps bytes of multi-byte
    // characters out. It also needs an unsigned value, hence the cast. A space becomes %20, "é" in
    // UTF-8 %C3%A9.
    if (std::isalnum(b) != 0 && b < 0x80) {
      out.push_back(c);
    } else if (c == '-' || c == '.' || c == '/' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", b);
    }
  }
  return out;
}

std::expected<LoadState, std::string> lua_load_state(Port port, std::string_view path) {
  // Bytes that aren't valid UTF-8 are replaced before the encoding, so the handler receives
  // readable text.
  const std::string as_text = core::disc::utf8_lossy(
      core::ByteSpan(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
  auto r = call_lua_handler(port, "POST", "tw_load_state", "path=" + percent_encode_path(as_text));
  if (!r) return std::unexpected(r.error());
  if (!*r) return LoadState::NoHandler;
  // The reply must be exactly "ok": it isn't trimmed, and any other text counts as a failed load.
  return **r == "ok" ? LoadState::Loaded : LoadState::NotLoaded;
}

std::expected<void, std::string> push_cd_sectors(Port port, std::uint32_t first, core::ByteSpan bytes) {
  std::uint32_t sector = first;
  // Empty input sends nothing and succeeds. A failure stops the loop, and the pieces before it
  // have already been applied.
  for (std::size_t at = 0; at < bytes.size(); at += kPatchPiece) {
    const auto piece = bytes.subspan(at, std::min(kPatchPiece, bytes.size() - at));
    auto r = redux_request(port, "POST", fmt::format("/api/v1/cd/patch?sector={}&mode=M2_FORM1", sector), piece,
                           kPatchLimit);
    if (!r) return std::unexpected(r.error());
    if (r->status != 200) return std::unexpected(answered(fmt::format("cd/patch at sector {}", sector), *r));
    // A Form 1 sector carries 2048 bytes of data, so the piece size must be a multiple of that for
    // the numbering to hold. Only the last piece can be shorter, and no sector number is used
    // after it.
    sector += static_cast<std::uint32_t>(kPatchPiece / 2048);
  }
  return {};
}

}  // namespace tw::editor::redux
