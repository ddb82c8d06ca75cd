/*
 * Fetches one URL at a time over libcurl and streams the answer to two handlers: the head once,
 * then the body in pieces. create() wires one easy handle to static callbacks that receive the
 * Impl; get() resets the per-request state there, then alternates curl_multi_perform and
 * curl_multi_poll on the calling thread. The callbacks parse header lines, skip interim answers
 * and followed redirects, and record activity, which the loop compares with the read time-out. A
 * handler that stops or throws makes its callback return a short count, which ends the transfer;
 * get() then sorts exception, stop and failure apart.
 */
#include "editor/platform/http/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "editor/platform/http/url_display.hpp"

namespace tw::editor::http {
namespace {

using SteadyClock = std::chrono::steady_clock;

// curl_global_init is not thread-safe; every client goes through here first.
// The library stays initialised for the life of the process.
CURLcode global_init() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // call_once makes concurrent first callers wait until the one initialisation is over, so each of
  // them reads the finished result. A failure is kept too: later calls return the same code
  // without trying again.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 are made
    // unsigned first.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Header lines arrive with their line ending, so CR and LF go from the back as well; a bare
  // "\r\n" becomes empty, which is how on_header recognises the end of a head.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Accepts decimal digits only, with blanks around them. A sign, a list such as "10, 10", an empty
// value or a number beyond 64 bits gives nullopt, which on_header treats as a conflict.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never wraps. After 1844674407370955161 a digit 5
    // still fits and gives UINT64_MAX; for a 6 the limit is 1844674407370955160, so the number is
    // refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// "HTTP/1.1 404 Not Found" or "HTTP/2 200" → the status; 0 when the line is
// not a status line.
unsigned parse_status_line(std::string_view line) {
  if (!line.starts_with("HTTP/")) return 0;
  const auto space = line.find(' ');
  // Three digits must follow the space. In "HTTP/2 200" the space is at 6 and the size is 10, just
  // enough for indexes 7 to 9.
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  unsigned status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + static_cast<unsigned>(line[i] - '0');
  }
  // The code must end after three digits: "HTTP/1.1 2000" is no status line, while a bare code
  // with nothing behind it is accepted.
  if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r' && line[space + 4] != '\n') return 0;
  return status;
}

// on_header pairs this with a non-empty Location header. Without one, curl has nowhere to go and
// the 3xx answer is handed to the caller as the final one.
bool is_followed_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Sorts curl's own results only. The read time-out never passes through here, because get() builds
// that failure itself.
FailureKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return FailureKind::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    default:
      return FailureKind::Other;
  }
}

}  // namespace

// An unset variable and an empty one both give an empty string; as ClientOptions::ca_file that
// leaves curl's default certificates in place.
std::string ca_file_from_env() {
  const char* value = std::getenv("TW_TLS_CA_FILE");
  return value != nullptr ? std::string(value) : std::string();
}

// curl keeps raw pointers to this object and to error_buffer, so it must stay at one address: it
// lives on the heap, can't be copied, and moving a Client moves only the pointer. The request
// state is shared by the callbacks, so one Impl serves one get() at a time.
struct Client::Impl {
  ClientOptions options;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};

  // State of the running get().
  const std::function<Flow(const Head&)>* on_head = nullptr;
  const std::function<Flow(std::span<const std::uint8_t>)>* on_chunk = nullptr;
  // Set once the head handler has been called. From then on header lines are ignored and body
  // pieces go straight to on_chunk.
  bool head_done = false;
  unsigned status = 0;
  bool saw_location = false;
  bool saw_transfer_encoding = false;
  bool length_conflict = false;
  std::optional<std::uint64_t> content_length;
  bool stopped = false;
  std::exception_ptr error;
  // The read time-out runs once a request is on its way; until then the
  // connect time-out (curl's own) covers the connection and the hand-shake.
  bool read_timer = false;
  SteadyClock::time_point last_activity;
  curl_off_t last_received = -1;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // Either handle may be null when create() gives up half-way. The easy handle is released before
  // the multi handle it was used with.
  ~Impl() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  // Runs at the start of get() and again at each status line, so a redirect's Location or length
  // never leaks into the answer that follows it.
  void reset_head() {
    status = 0;
    saw_location = false;
    saw_transfer_encoding = false;
    length_conflict = false;
    content_length.reset();
  }

  void touch() { last_activity = SteadyClock::now(); }

  // Runs a handler, turning an exception into a stop that get() rethrows:
  // it must not unwind through curl's frames.
  template <typename F>
  bool call(F&& f) {
    try {
      if (std::forward<F>(f)() == Flow::Stop) stopped = true;
    } catch (...) {
      // The exception is parked here and the callback returns normally; get() rethrows it once the
      // handle is detached.
      error = std::current_exception();
      stopped = true;
    }
    return !stopped;
  }

  bool deliver_head() {
    head_done = true;
    Head head;
    head.status = status;
    // The length is passed on only when it can be relied on to describe the body: a
    // Transfer-Encoding header overrides it, and contradictory or unreadable values cancel it.
    if (!saw_transfer_encoding && !length_conflict) head.content_length = content_length;
    return call([&] { return (*on_head)(head); });
  }

  // curl calls this when the connection is ready and the request is about to go out, also on a
  // reused connection, where on_socket does not run. The idle clock starts afresh, so connecting
  // time is not counted.
  static int on_prereq(void* self, char*, char*, int, int) {
    auto* impl = static_cast<Impl*>(self);
    impl->read_timer = true;
    impl->touch();
    return CURL_PREREQFUNC_OK;
  }

  // A new connection starts (also for a redirect to another host): the
  // connect time-out covers it until the request goes out.
  static int on_socket(void* self, curl_socket_t, curlsocktype) {
    static_cast<Impl*>(self)->read_timer = false;
    return CURL_SOCKOPT_OK;
  }

  static int on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
    // Bytes curl reads but does not hand over (the body of a followed
    // redirect) still count as data arriving.
    auto* impl = static_cast<Impl*>(self);
    // curl calls this regularly even when nothing arrives, so only a changed count is activity.
    // Starting from -1, the first report counts even if it is 0.
    if (dlnow != impl->last_received) {
      impl->last_received = dlnow;
      impl->touch();
    }
    return 0;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const std::size_t total = size * count;
    impl->touch();
    if (impl->head_done) return total;  // trailers of a chunked body
    const std::string_view line(data, total);
    if (const unsigned status = parse_status_line(line); status != 0) {
      impl->reset_head();
      impl->status = status;
      return total;
    }
    if (trim(line).empty()) {
      // An interim answer ends with an empty line too, but the real head is still to come; its
      // status line resets the state.
      if (impl->status >= 100 && impl->status < 200) return total;
      // curl follows it; its body (if any) is read but not handed over.
      if (is_followed_redirect(impl->status) && impl->saw_location) return total;
      // Returning fewer bytes than were given tells curl to abort the transfer.
      return impl->deliver_head() ? total : 0;
    }
    if (iequals_prefix(line, "content-length:")) {
      const auto value = parse_length(line.substr(15));
      // A repeated equal length is harmless. "10" followed by "12" sets the conflict, which stays
      // set until the next status line, so the head carries no length.
      if (!value || (impl->content_length && *impl->content_length != *value)) {
        impl->length_conflict = true;
      } else {
        impl->content_length = value;
      }
    } else if (iequals_prefix(line, "transfer-encoding:")) {
      impl->saw_transfer_encoding = true;
    } else if (iequals_prefix(line, "location:") && !trim(line.substr(9)).empty()) {
      impl->saw_location = true;
    }
    return total;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const std::size_t total = size * count;
    impl->touch();
    if (total == 0) return 0;
    // Body bytes came before any head was delivered. The head goes out first, with curl's status
    // if no status line was parsed, so on_chunk never runs before on_head.
    if (!impl->head_done) {
      if (impl->status == 0) {
        long code = 0;
        curl_easy_getinfo(impl->easy, CURLINFO_RESPONSE_CODE, &code);
        impl->status = static_cast<unsigned>(code);
      }
      if (!impl->deliver_head()) return 0;
    }
    // The span points into curl's buffer, which is valid only during this callback; a handler that
    // needs the bytes later must copy them.
    const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(data), total);
    return impl->call([&] { return (*impl->on_chunk)(piece); }) ? total : 0;
  }

  // Joins curl's general text and the detail from error_buffer as "text: detail", leaving the
  // detail out when it is empty or says the same.
  Failure failure_of(CURLcode code) const {
    std::string description = curl_easy_strerror(code);
    const std::string_view detail = trim(std::string_view(error_buffer));
    if (!detail.empty() && detail != description) {
      description += ": ";
      description += detail;
    }
    // curl's detail may quote the address, user information and all.
    return Failure{kind_of(code), text_without_url_users(description)};
  }
};

std::expected<Client, std::string> Client::create(const ClientOptions& options) {
  if (const CURLcode code = global_init(); code != CURLE_OK) {
    return std::unexpected(std::string("HTTP client setup failed: ") + curl_easy_strerror(code));
  }
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->multi = curl_multi_init();
  impl->easy = curl_easy_init();
  if (impl->multi == nullptr || impl->easy == nullptr) {
    return std::unexpected(std::string("HTTP client setup failed: out of memory"));
  }
  CURL* easy = impl->easy;
  // The list also bounds redirects, so an https-only client refuses to be sent on to http.
  const char* protocols = options.https_only ? "https" : "http,https";
  bool ok = true;
  // curl_easy_setopt is variadic and reads each value as the type the option expects, hence the
  // long literals and casts. After one refusal the remaining options are skipped. The connect
  // time-out is at least 1 ms because curl takes 0 as its own default.
  const auto set = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, impl->error_buffer);
  set(CURLOPT_USERAGENT, options.user_agent.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<std::int64_t>(1, options.connect_timeout.count())));
  set(CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect loop would otherwise never end: the request has no overall time-out.
  set(CURLOPT_MAXREDIRS, 30L);
  set(CURLOPT_PROTOCOLS_STR, protocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Clearing the path drops curl's default certificate directory, which could otherwise be used
  // beside the named file.
  if (!options.ca_file.empty()) {
    set(CURLOPT_CAINFO, options.ca_file.c_str());
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  set(CURLOPT_HEADERFUNCTION, &Impl::on_header);
  set(CURLOPT_HEADERDATA, impl.get());
  set(CURLOPT_WRITEFUNCTION, &Impl::on_body);
  set(CURLOPT_WRITEDATA, impl.get());
  set(CURLOPT_PREREQFUNCTION, &Impl::on_prereq);
  set(CURLOPT_PREREQDATA, impl.get());
  set(CURLOPT_SOCKOPTFUNCTION, &Impl::on_socket);
  set(CURLOPT_SOCKOPTDATA, impl.get());
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &Impl::on_progress);
  set(CURLOPT_XFERINFODATA, impl.get());
  if (!ok) return std::unexpected(std::string("HTTP client setup failed: an option was refused"));
  return Client(std::move(impl));
}

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
// The special members are defined here because Impl is complete only in this file. A moved-from
// Client has no Impl, so get() must not be called on it.
Client::~Client() = default;

// Blocks until the transfer ends, and runs both handlers on the calling thread. Any HTTP status,
// 404 included, counts as success; a Failure means the transfer itself broke. A handler's Stop is
// a success as well, and its exception reaches the caller.
std::expected<void, Failure> Client::get(std::string_view url, const std::function<Flow(const Head&)>& on_head,
                                         const std::function<Flow(std::span<const std::uint8_t>)>& on_chunk) {
  Impl& impl = *impl_;
  impl.on_head = &on_head;
  impl.on_chunk = &on_chunk;
  impl.head_done = false;
  impl.reset_head();
  impl.stopped = false;
  impl.error = nullptr;
  impl.read_timer = false;
  impl.last_received = -1;
  // Emptied so that failure_of can't append a detail left by an earlier request.
  impl.error_buffer[0] = '\0';
  impl.touch();

  // curl reads the address up to a NUL; one inside would fetch another address.
  if (url.find('\0') != std::string_view::npos) {
    return std::unexpected(Failure{FailureKind::Other, "the address holds a NUL character"});
  }
  const std::string url_text(url);
  if (curl_easy_setopt(impl.easy, CURLOPT_URL, url_text.c_str()) != CURLE_OK) {
    return std::unexpected(Failure{FailureKind::Other, "the address could not be used"});
  }
  if (const CURLMcode mc = curl_multi_add_handle(impl.multi, impl.easy); mc != CURLM_OK) {
    return std::unexpected(Failure{FailureKind::Other, curl_multi_strerror(mc)});
  }

  std::optional<Failure> failure;
  bool finished = false;
  CURLcode result = CURLE_OK;
  // With a limit of 0 the first check would already count as expired, so at least 1 ms is allowed.
  const auto read_timeout = std::max(impl.options.read_timeout, std::chrono::milliseconds(1));
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(impl.multi, &running);
    if (mc != CURLM_OK) {
      failure = Failure{FailureKind::Other, curl_multi_strerror(mc)};
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(impl.multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == impl.easy) {
        finished = true;
        // Copied at once, since the message is not valid after the handle is removed.
        result = message->data.result;
      }
    }
    if (finished || impl.stopped) break;

    int wait_ms = 1000;
    if (impl.read_timer) {
      const auto idle = SteadyClock::now() - impl.last_activity;
      if (idle >= read_timeout) {
        failure = Failure{FailureKind::Timeout,
                          "no data from the server for " + std::to_string(read_timeout.count()) + " ms"};
        break;
      }
      // Rounded up so that a remainder under 1 ms doesn't become a wait of 0 and spin. With a
      // limit of 30000 ms and 29400.3 ms idle, 599.7 becomes 600, below the 1000 ms cap.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(read_timeout - idle).count();
      wait_ms = static_cast<int>(std::min<std::int64_t>(wait_ms, left));
    }
    // Sleeps until there is socket activity or the wait is over, even when curl has no socket to
    // watch yet.
    mc = curl_multi_poll(impl.multi, nullptr, 0, wait_ms, nullptr);
    if (mc != CURLM_OK) {
      failure = Failure{FailureKind::Other, curl_multi_strerror(mc)};
      break;
    }
  }
  // Needed on every way out of the loop: a handle still attached could not be added again by the
  // next get().
  curl_multi_remove_handle(impl.multi, impl.easy);
  impl.on_head = nullptr;
  impl.on_chunk = nullptr;

  // The order matters. A throwing handler also sets stopped, so the exception is tested first; a
  // stop makes curl report a write error, so it is tested before result.
  if (impl.error) std::rethrow_exception(impl.error);
  if (impl.stopped) return {};
  if (failure) return std::unexpected(std::move(*failure));
  if (result != CURLE_OK) return std::unexpected(impl.failure_of(result));
  if (!impl.head_done) {
    // An answer with neither a body nor a head line curl showed us (rare):
    // the head is still due once.
    long code = 0;
    curl_easy_getinfo(impl.easy, CURLINFO_RESPONSE_CODE, &code);
    impl.status = static_cast<unsigned>(code);
    // The transfer is already over, so a Stop from the handler changes nothing here and only an
    // exception needs passing on.
    if (!impl.deliver_head() && impl.error) std::rethrow_exception(impl.error);
  }
  return {};
}

// The phrase comes from this table, not from the server's status line. Each view refers to a
// string literal and stays valid; codes not listed, such as 306 or 418, get the default text.
std::string_view reason_phrase(unsigned status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "<unknown status code>";
  }
}

}  // namespace tw::editor::http
