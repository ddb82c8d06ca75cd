#include "editor/mcp/http.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/rpc.hpp"
#include "editor/mcp/state.hpp"
#include "editor/shell/app_info.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::editor::mcp {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Reads lines and bytes through one buffer.
class BufferedReader {
 public:
  explicit BufferedReader(ByteSource& source) : source_(source) {}

  // A line with its line feed ("" at the end of the stream), or none when it
  // runs past kMaxLine: reading stops there.
  std::expected<std::optional<std::string>, std::string> line() {
    std::string out;
    for (;;) {
      if (pos_ == end_) {
        auto got = fill();
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return out;
      }
      const char* start = buf_ + pos_;
      const std::size_t room = kMaxLine - out.size();
      const std::size_t look = std::min(end_ - pos_, room);
      const char* nl = static_cast<const char*>(std::memchr(start, '\n', look));
      if (nl != nullptr) {
        out.append(start, nl + 1);
        pos_ += static_cast<std::size_t>(nl + 1 - start);
        return out;
      }
      if (look == room) return std::nullopt;
      out.append(start, look);
      pos_ += look;
    }
  }

  std::expected<void, std::string> exactly(std::size_t n, std::string& out) {
    out.reserve(n);
    while (out.size() < n) {
      if (pos_ == end_) {
        auto got = fill();
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return std::unexpected(std::string("the connection ended inside the request body"));
      }
      std::size_t take = std::min(n - out.size(), end_ - pos_);
      out.append(buf_ + pos_, take);
      pos_ += take;
    }
    return {};
  }

 private:
  std::expected<std::size_t, std::string> fill() {
    auto got = source_.read_some(buf_, sizeof buf_);
    if (!got) return got;
    pos_ = 0;
    end_ = *got;
    return got;
  }
  ByteSource& source_;
  char buf_[kReadBuffer];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

std::expected<std::optional<std::string>, std::string> utf8_line(BufferedReader& r) {
  auto line = r.line();
  if (!line || !*line) return line;
  if (!core::disc::is_valid_utf8(**line)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return line;
}

// A header name is a token: letters, digits and a few marks, nothing else
// (a space before the colon would let two readers see two names).
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::optional<HttpAnswer> header_problem(std::string_view name, std::string_view value) {
  if (name.empty() || !std::ranges::all_of(name, is_token_char)) {
    return refusal(400, "Bad Request",
                   "A header's name holds a space or a mark a name can't hold; write the name and its colon with "
                   "nothing between them.");
  }
  const bool control = std::ranges::any_of(value, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
  if (control) return refusal(400, "Bad Request", "A header's value holds a control character; leave them out.");
  return std::nullopt;
}

std::optional<HttpAnswer> http_version_problem(std::string_view version) {
  const bool shaped = version.size() == 8 && version.starts_with("HTTP/") && version[5] >= '0' && version[5] <= '9' &&
                      version[6] == '.' && version[7] >= '0' && version[7] <= '9';
  if (!shaped) return refusal(400, "Bad Request", "The request line must end in HTTP/1.1.");
  if (version[5] != '1') {
    return refusal(505, "HTTP Version Not Supported", "This server speaks HTTP/1.1; send the request in it.");
  }
  return std::nullopt;
}

}  // namespace

HttpAnswer refusal(int status, std::string reason, std::string_view message) {
  return HttpAnswer{status, std::move(reason), {}, rpc_error_text("null", -32600, message)};
}

const std::string* HttpRequest::header(std::string_view name) const {
  for (const Header& h : headers) {
    if (same_ignoring_case(h.first, name)) return &h.second;
  }
  return nullptr;
}

std::size_t HttpRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::ranges::count_if(headers, [&](const Header& h) { return same_ignoring_case(h.first, name); }));
}

std::optional<std::uint64_t> content_length_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // A length past any number is as too large as it says, not unreadable.
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    n = n > (kMax - digit) / 10 ? kMax : n * 10 + digit;
  }
  return n;
}

std::expected<ReadRequest, std::string> read_request(ByteSource& source, const HeadCheck& check_head) {
  BufferedReader reader(source);
  auto first = utf8_line(reader);
  if (!first) return std::unexpected(first.error());
  if (!*first) return refusal(414, "URI Too Long", "The request line is too long.");
  const std::string& request_line = **first;
  if (request_line.empty()) return std::monostate{};
  std::vector<std::string_view> words;
  {
    std::string_view rest = request_line;
    while (!rest.empty()) {
      while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
      std::size_t n = 0;
      while (n < rest.size() && !is_space(rest[n])) ++n;
      if (n > 0) words.push_back(rest.substr(0, n));
      rest.remove_prefix(n);
    }
  }
  if (words.size() < 2) return std::monostate{};
  // The version, when the line names one: HTTP/1.x is served (a later minor
  // version reads as 1.1), another major version is not spoken here, and a
  // line of more words or a version that isn't one is malformed.
  std::optional<HttpAnswer> bad_request_line;
  if (words.size() != 3) {
    bad_request_line = refusal(400, "Bad Request", "The request line must be a method, a target and HTTP/1.1.");
  } else if (words.size() == 3) {
    bad_request_line = http_version_problem(words[2]);
  }
  HttpRequest req;
  req.method = std::string(words[0]);
  req.path = std::string(words[1].substr(0, words[1].find('?')));
  const auto too_large = [] {
    return refusal(431, "Request Header Fields Too Large", "The request's headers are too large.");
  };
  // A line that starts with a space or a tab continues the one before (the
  // obsolete line folding); HTTP/1.1 asks a server to refuse it, as one
  // header could otherwise be read two ways.
  bool folded = false;
  std::optional<HttpAnswer> bad_header;
  for (;;) {
    auto line = utf8_line(reader);
    if (!line) return std::unexpected(line.error());
    if (!*line) return too_large();
    if ((*line)->empty()) break;
    std::string_view text = **line;
    folded = folded || text.front() == ' ' || text.front() == '\t';
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) break;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
      const std::string_view name = text.substr(0, colon);
      const std::string_view value = trim(text.substr(colon + 1));
      if (!bad_header && !folded) bad_header = header_problem(name, value);
      req.headers.emplace_back(std::string(trim(name)), std::string(value));
    } else if (!bad_header && !folded) {
      bad_header = refusal(400, "Bad Request", "A header line has no colon; send each header as its name, a colon and its value.");
    }
    if (req.headers.size() > kMaxHeaders) return too_large();
  }
  source.headers_read();
  if (folded) return refusal(400, "Bad Request", "A header line is folded onto the one before it; send each header on one line.");
  if (bad_request_line) return *bad_request_line;
  if (bad_header) return *bad_header;
  // Only a Content-Length says where the body ends here: a transfer coding
  // beside it would let the two ends disagree, and none is decoded.
  if (req.header_count("transfer-encoding") > 0) {
    return refusal(400, "Bad Request", "Send the body with a Content-Length and no Transfer-Encoding.");
  }
  // Two lengths leave the body's end in doubt: nothing after the headers is read.
  if (req.header_count("content-length") > 1) return refusal(400, "Bad Request", "Send one Content-Length header.");
  if (const std::string* length = req.header("content-length")) {
    const std::optional<std::uint64_t> n = content_length_value(*length);
    if (!n) return refusal(400, "Bad Request", "Send the Content-Length as the body's size in decimal digits.");
    req.declared_length = *n;
  }
  // What the head alone settles is answered before the body is waited for.
  if (check_head) {
    if (std::optional<HttpAnswer> settled = check_head(req)) return std::move(*settled);
  }
  if (req.declared_length <= kMaxBody) {
    source.body_follows(req.declared_length);
    auto read = reader.exactly(static_cast<std::size_t>(req.declared_length), req.body);
    if (!read) return std::unexpected(read.error());
  }
  return req;
}

bool is_loopback_host(std::string_view text) {
  std::string_view host;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 1);
  } else {
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    port = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
  }
  if (!port.empty() && (port.front() != ':' || port.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
    return false;
  }
  return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

namespace {

bool origin_allowed(std::string_view origin) {
  if (origin.size() <= 6) return false;
  std::string_view rest;
  if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  return is_loopback_host(rest.substr(0, rest.find('/')));
}

// A client names the protocol version it speaks after initialize; one this
// server does not speak is refused, so the client can fall back to another.
bool protocol_version_supported(const HttpRequest& req) {
  const std::string* version = req.header("mcp-protocol-version");
  return version == nullptr ||
         std::find(std::begin(kProtocolVersions), std::end(kProtocolVersions), *version) != std::end(kProtocolVersions);
}

std::string unsupported_version_message(std::string_view version) {
  return fmt::format("Unsupported MCP-Protocol-Version {}. This server speaks {}.", version,
                     fmt::join(kProtocolVersions, ", "));
}

// The media type before any parameters, exactly application/json.
bool json_media_type(std::string_view value) {
  std::string type(trim(value.substr(0, value.find(';'))));
  std::transform(type.begin(), type.end(), type.begin(), lower);
  return type == "application/json";
}

// The first Mcp-Session-Id header's value, unchanged.
std::optional<std::string> session_header(const HttpRequest& req) {
  const std::string* s = req.header("mcp-session-id");
  return s == nullptr ? std::nullopt : std::optional<std::string>(*s);
}

// One message (not a batch) whose method is initialize.
bool is_initialize(const json::Value& body) {
  const json::Value* method = body.as_object() != nullptr ? body.find("method") : nullptr;
  const std::string* name = method == nullptr ? nullptr : method->as_string();
  return name != nullptr && *name == "initialize";
}

// The answer to a request on no session or on one this server doesn't hold
// (never given, ended by DELETE, or dropped for newer ones), as the streamable
// HTTP transport has it: 400 without the header, 404 for an unknown session,
// so the client starts a new one with initialize.
std::optional<HttpAnswer> session_refusal(dispatch::App& app, const std::optional<std::string>& session) {
  if (!session) {
    return refusal(400, "Bad Request", "Send the Mcp-Session-Id header that initialize gave, or initialize first.");
  }
  if (!mcp_knows_client(*app.states.find<McpState>(), *session)) {
    return refusal(404, "Not Found", "This session has ended or never existed: send initialize to start a new one.");
  }
  return std::nullopt;
}

// What a POST's head alone settles: a body too large, not JSON by its type,
// or a session this server doesn't hold. Without a session header the body
// decides (initialize starts one).
std::optional<HttpAnswer> post_head_refusal(dispatch::App& app, const HttpRequest& req) {
  if (req.declared_length > kMaxBody) return refusal(413, "Payload Too Large", "The request body is too large.");
  const std::string* type = req.header("content-type");
  if (type == nullptr || !json_media_type(*type)) {
    return refusal(415, "Unsupported Media Type", "Send JSON-RPC as application/json.");
  }
  if (const std::optional<std::string> session = session_header(req)) return session_refusal(app, session);
  return std::nullopt;
}

// A POST on /mcp whose head passed (answer_head).
HttpAnswer handle_post(dispatch::App& app, const HttpRequest& req) {
  if (req.declared_length != req.body.size()) return refusal(413, "Payload Too Large", "The request body is too large.");
  auto body = read_rpc_body(req.body);
  if (!body) {
    return HttpAnswer{400, "Bad Request", {}, rpc_error_text("null", -32700, "Parse error: " + body.error().to_string())};
  }
  const std::optional<std::string> session = session_header(req);
  // initialize starts a session; everything else goes on one.
  if (!session && !is_initialize(body->value)) {
    if (auto refused = session_refusal(app, session)) return std::move(*refused);
  }
  DispatchResult result = handle_rpc_message(app, *body, session);
  HttpAnswer answer;
  if (result.session) answer.headers.emplace_back("Mcp-Session-Id", *result.session);
  if (!result.reply) {
    answer.status = 202;
    answer.reason = "Accepted";
  } else {
    answer.status = 200;
    answer.reason = "OK";
    answer.body = std::move(*result.reply);
  }
  return answer;
}

}  // namespace

std::optional<HttpAnswer> answer_head(dispatch::App& app, std::uint16_t port, const HttpRequest& req) {
  // None, or two of either, leave it open which one a proxy or browser checked.
  if (req.header_count("host") != 1) return refusal(400, "Bad Request", "Send one Host header.");
  if (req.header_count("origin") > 1) return refusal(400, "Bad Request", "Send one Origin header.");
  if (!is_loopback_host(*req.header("host"))) return refusal(403, "Forbidden", "Host must be 127.0.0.1 or localhost.");
  if (const std::string* origin = req.header("origin"); origin != nullptr && !origin_allowed(*origin)) {
    return refusal(403, "Forbidden", "Cross-origin requests aren't allowed.");
  }
  if (req.method == "GET" && (req.path == "/" || req.path == "/health")) {
    json::Object o;
    o.insert_or_assign("mcp", fmt::format("http://127.0.0.1:{}/mcp", port));
    o.insert_or_assign("name", "tarnwick");
    o.insert_or_assign("version", kVersion);
    return HttpAnswer{200, "OK", {}, json::to_text(json::Value(std::move(o)))};
  }
  if (req.path == "/mcp") {
    if ((req.method == "POST" || req.method == "DELETE") && !protocol_version_supported(req)) {
      return refusal(400, "Bad Request", unsupported_version_message(*req.header("mcp-protocol-version")));
    }
    if (req.method == "GET") return HttpAnswer{405, "Method Not Allowed", {{"Allow", "POST, DELETE"}}, {}};
    if (req.method == "POST") return post_head_refusal(app, req);
    if (req.method == "DELETE") {
      const std::optional<std::string> session = session_header(req);
      if (auto refused = session_refusal(app, session)) return std::move(*refused);
      mcp_forget_client(*app.states.find<McpState>(), *session);
      return HttpAnswer{200, "OK", {}, {}};
    }
  }
  return refusal(404, "Not Found", "Not found. The MCP endpoint is /mcp.");
}

HttpAnswer answer_request(dispatch::App& app, std::uint16_t port, const HttpRequest& req) {
  // Only a POST the head lets through reaches its body.
  if (std::optional<HttpAnswer> settled = answer_head(app, port, req)) return std::move(*settled);
  return handle_post(app, req);
}

std::string http_head(const HttpAnswer& a) {
  std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\nCache-Control: no-store\r\n",
                                 a.status, a.reason, a.body.size());
  if (!a.body.empty()) head += "Content-Type: application/json\r\n";
  for (const auto& [name, value] : a.headers) head += fmt::format("{}: {}\r\n", name, value);
  head += "\r\n";
  return head;
}

}  // namespace tw::editor::mcp
