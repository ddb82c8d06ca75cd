#pragma once
// A small HTTPS server on 127.0.0.1 for tests: it serves files held in
// memory (or read from a folder) under a self-signed certificate made when
// it starts, and can be told per path to fail, stall (also mid-body), cut a body short,
// serve other bytes, leave out Content-Length or trickle slowly.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::testing {

struct Behaviour {
  unsigned status = 200;                        // answered status (body is the file's, or empty)
  bool stall = false;                           // send nothing at all (not even the head) until stopped
  std::optional<std::uint64_t> cut_after;       // close the connection after this many body bytes
  std::optional<std::vector<std::uint8_t>> body_override;  // serve these bytes instead ("wrong bytes")
  bool no_content_length = false;               // chunked transfer, no Content-Length
  std::uint64_t bytes_per_second = 0;           // 0 = as fast as possible
  std::optional<std::chrono::milliseconds> stall_body_after_head;  // send the head, then wait this long
  bool hold_body_after_head = false;            // send the head, then wait for release_held()
  std::optional<std::uint64_t> stall_after;     // send this many body bytes, then nothing more until stopped
};

class FakeHttpsServer {
 public:
  // Starts listening on 127.0.0.1 at `port` (0 = any free port) with a
  // fresh self-signed certificate for "127.0.0.1" and "localhost". When
  // `root` is given, paths not set with put() are served from that folder
  // (never outside it).
  explicit FakeHttpsServer(std::optional<std::filesystem::path> root = std::nullopt, std::uint16_t port = 0);
  ~FakeHttpsServer();  // stops, closing stalled connections
  FakeHttpsServer(const FakeHttpsServer&) = delete;
  FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

  std::uint16_t port() const;
  // "https://127.0.0.1:{port}" (no trailing slash).
  std::string base_url() const;
  // PEM of the certificate; write it to a file and trust it only in the test.
  std::string certificate_pem() const;
  // Writes certificate_pem() to `file`.
  void write_certificate(const std::filesystem::path& file) const;

  // Path begins with "/". Replaces what was there; clears its behaviour.
  void put(const std::string& path, std::vector<std::uint8_t> bytes);
  void put(const std::string& path, const std::string& text);
  void remove(const std::string& path);  // then 404
  void set_behaviour(const std::string& path, Behaviour behaviour);
  // For every path without its own behaviour (left alone by clear_behaviours).
  void set_default_behaviour(Behaviour behaviour);
  void clear_behaviours();
  // Lets every body held by hold_body_after_head go on, and those held later.
  void release_held();

  // Requests seen so far for `path` (the path without query), and in total.
  std::size_t hits(const std::string& path) const;
  std::size_t total_hits() const;
  // Waits until `path` has been asked for at least `count` times, at most
  // `limit`; answers whether it has.
  bool wait_for_hits(const std::string& path, std::size_t count, std::chrono::steady_clock::duration limit) const;

  // Stops accepting and closes every connection; start() listens again on
  // the same port.
  void stop();
  void start();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tw::testing
