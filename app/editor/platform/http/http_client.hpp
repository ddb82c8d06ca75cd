#pragma once
// The editor's HTTPS client: one GET at a time, the answer's head and body
// handed to callbacks as they arrive so nothing needs the whole body in
// memory. Blocking; callers run it on a worker or the blocking pool.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tw::editor::http {

struct ClientOptions {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{15'000};
  // Longest wait for the next data while the head or the body arrives; the
  // whole request has no limit, so a long download lives while data flows.
  std::chrono::milliseconds read_timeout{30'000};
  // PEM file of the only roots trusted instead of the system's; empty = the
  // system's. `ca_file_from_env()` gives TW_TLS_CA_FILE when it is set.
  std::string ca_file;
  // Only https:// addresses are fetched (also after a redirect). Tests of
  // the plain-text paths may turn it off; the editor never does.
  bool https_only = true;
};

// TW_TLS_CA_FILE when set and not empty.
std::string ca_file_from_env();

enum class FailureKind {
  Connect,  // no connection (refused, unreachable, name not found, TLS hand-shake included)
  Timeout,  // connect or read time-out passed
  Other,    // anything else: a broken transfer, a bad address, a refused scheme...
};

struct Failure {
  FailureKind kind = FailureKind::Other;
  std::string description;  // the client's own one-line description
};

struct Head {
  unsigned status = 0;
  std::optional<std::uint64_t> content_length;  // only when the server sent a valid one
};

// What a handler answers: go on, or stop the transfer now. A stop is not a
// failure: `get` answers success and the caller keeps its own reason.
enum class Flow { Continue, Stop };

class Client {
 public:
  // Fails with the client's own description when it cannot be set up.
  static std::expected<Client, std::string> create(const ClientOptions& options);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  // One GET. `on_head` runs once when the head has arrived (after
  // redirects); `on_chunk` for each piece of the body as it arrives, never
  // with an empty piece. Either may stop the transfer. Answers the
  // transport's failure, or success when the body ended or a handler
  // stopped it.
  std::expected<void, Failure> get(std::string_view url, const std::function<Flow(const Head&)>& on_head,
                                   const std::function<Flow(std::span<const std::uint8_t>)>& on_chunk);

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The standard reason phrase of a status ("Not Found" for 404), or
// "<unknown status code>".
std::string_view reason_phrase(unsigned status);

}  // namespace tw::editor::http
