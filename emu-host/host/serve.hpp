#pragma once
// Serving the runner over a program's standard streams: the kept protocol
// output, the reader thread "tw-emu-host-in" that decodes requests from
// standard input, the writer thread "tw-emu-host-out" that frames messages
// and pictures onto the kept output, and the runner on the calling thread.
// The console host program and the remaster player's host mode both call it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "host/runner.hpp"
#include "protocol/stream.hpp"

namespace tw::host {

// A file descriptor as a protocol byte stream (retrying interrupted calls).
class FdSource final : public protocol::ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override;

 private:
  int fd_;
};

// Buffers writes (1 MiB by default) and writes them out on flush or when full.
class FdSink final : public protocol::ByteSink {
 public:
  explicit FdSink(int fd, std::size_t capacity = std::size_t{1} << 20);
  std::expected<void, std::string> write_all(protocol::ByteView bytes) override;
  std::expected<void, std::string> flush() override;

 private:
  std::expected<void, std::string> write_out(protocol::ByteView bytes);
  int fd_;
  std::size_t capacity_;
  protocol::Bytes buffer_;
};

// Keeps the process's standard output for the protocol and points file
// descriptor 1 at standard error, so anything printed as ordinary output
// (the guest's console included) cannot reach the protocol stream. Broken
// pipes become write errors instead of a signal. Gives the kept descriptor.
int claim_protocol_stdout();

// Serves requests from standard input until the runner ends, writing to
// `protocol_fd`. The callback receives a copy of the runner's outbox before
// the runner starts. On return everything queued before the runner ended
// has been written and flushed (waiting at most `drain_limit`). With
// `exit_after_input_end`, the process ends (`_exit(0)`) that long after its
// input ended, even while the runner is still busy with a request.
void serve_host(HostFrontend& frontend, const std::function<void(HostOutbox)>& outbox_callback, int protocol_fd,
                RunnerOptions options, int input_fd = 0,
                std::chrono::milliseconds drain_limit = std::chrono::milliseconds(5000),
                std::optional<std::chrono::milliseconds> exit_after_input_end = std::nullopt);

}  // namespace tw::host
