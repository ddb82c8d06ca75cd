#include "host/serve.hpp"

#include <pthread.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "protocol/frame.hpp"

namespace tw::host {

std::expected<std::size_t, std::string> FdSource::read_some(std::span<std::uint8_t> into) {
  for (;;) {
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
}

FdSink::FdSink(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) { buffer_.reserve(capacity); }

std::expected<void, std::string> FdSink::write_out(protocol::ByteView bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> FdSink::write_all(protocol::ByteView bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto f = flush(); !f) return f;
    if (bytes.size() >= capacity_) return write_out(bytes);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, std::string> FdSink::flush() {
  auto r = write_out(buffer_);
  buffer_.clear();
  return r;
}

int claim_protocol_stdout() {
  std::fflush(stdout);
  const int kept = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  ::dup2(2, 1);
  ::signal(SIGPIPE, SIG_IGN);
  return kept;
}

namespace {

// A picture is up to 1.2 MB: with the pipe's usual 64 KiB the writer and the
// reader take turns about twenty times per picture, each turn a wake-up that
// a busy machine can delay. A pipe of 1 MiB (the usual unprivileged limit)
// takes most of a picture at once. Best effort: the output may not be a
// pipe, or the limit lower, and then it stays as it is.
void serve_widen_output_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

void run_writer(Receiver<OutputItem>& items, int fd, Counter in_flight) {
  serve_widen_output_pipe(fd);
  FdSink sink(fd);
  for (;;) {
    auto got = items.recv();
    if (got.status == RecvStatus::Closed) {
      (void)sink.flush();
      ::close(fd);
      return;
    }
    std::expected<void, protocol::FrameError> written;
    if (auto* message = std::get_if<protocol::HostMessage>(&*got.value)) {
      written = protocol::write_message_frame(sink, *message);
    } else if (auto* mark = std::get_if<FlushMark>(&*got.value)) {
      if (auto f = sink.flush(); !f) {
        written = std::unexpected(protocol::FrameError{protocol::FrameErrorKind::Io, f.error()});
      } else {
        mark->done->set_value();
      }
    } else {
      auto& picture = std::get<PictureMessage>(*got.value);
      written = protocol::write_picture_frame(sink, picture.header, picture.rgba);
      in_flight->fetch_sub(1);
    }
    if (!written) {
      // The editor closed its end: nothing more can be said to it.
      std::fprintf(stderr, "tw-emu-host: the protocol output failed: %s\n", written.error().text.c_str());
      std::fflush(stderr);
      ::_exit(0);
    }
  }
}

void read_requests(int fd, Sender<protocol::HostRequest> requests, HostOutbox outbox) {
  FdSource raw(fd);
  protocol::BufferedSource in(raw);
  for (;;) {
    auto frame = protocol::read_frame(in);
    if (!frame) {
      send_host_message(outbox, protocol::HostMessage{protocol::message::Notice{"unreadable request: " + frame.error().text}});
      break;
    }
    if (std::holds_alternative<protocol::StreamEnd>(*frame)) break;
    if (std::holds_alternative<protocol::PictureFrame>(*frame)) {
      send_host_message(outbox, protocol::HostMessage{protocol::message::Notice{"a picture sent to the host was ignored"}});
      continue;
    }
    if (!requests.send(std::move(std::get<protocol::HostRequest>(*frame)))) break;
  }
}

void run_reader(int fd, Sender<protocol::HostRequest> requests, HostOutbox outbox,
                std::optional<std::chrono::milliseconds> exit_after_input_end) {
  read_requests(fd, std::move(requests), std::move(outbox));
  if (!exit_after_input_end) return;
  // A runner busy with a long request would keep a program whose editor is
  // gone: it gets this long to end on its own.
  std::this_thread::sleep_for(*exit_after_input_end);
  std::fprintf(stderr, "tw-emu-host: the input ended and the runner is still busy; ending\n");
  std::fflush(stderr);
  ::_exit(0);
}

template <class F>
std::thread spawn(const char* name, const char* what, F&& body) {
  try {
    std::thread t(std::forward<F>(body));
    pthread_setname_np(t.native_handle(), name);
    return t;
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "%s: %s\n", what, e.what());
    std::exit(101);
  }
}

}  // namespace

void serve_host(HostFrontend& frontend, const std::function<void(HostOutbox)>& outbox_callback, int protocol_fd,
                RunnerOptions options, int input_fd, std::chrono::milliseconds drain_limit,
                std::optional<std::chrono::milliseconds> exit_after_input_end) {
  auto [out_sender, out_receiver] = make_channel<OutputItem>();
  auto in_flight = std::make_shared<std::atomic<std::uint64_t>>(0);
  HostOutbox outbox = new_host_outbox(std::move(out_sender), in_flight);
  auto writer_items = std::make_shared<Receiver<OutputItem>>(std::move(out_receiver));
  std::thread writer = spawn("tw-emu-host-out", "spawn the writer", [writer_items, protocol_fd, in_flight] {
    run_writer(*writer_items, protocol_fd, in_flight);
  });
  auto [req_sender, req_receiver] = make_channel<protocol::HostRequest>();
  std::thread reader = spawn("tw-emu-host-in", "spawn the reader",
                             [input_fd, s = std::move(req_sender), copy = outbox, exit_after_input_end]() mutable {
                               run_reader(input_fd, std::move(s), std::move(copy), exit_after_input_end);
                             });
  reader.detach();
  if (outbox_callback) outbox_callback(outbox);
  runner_loop(req_receiver, outbox, frontend, std::move(options));
  // Everything the runner queued (the Stop reply among it) is ahead of the
  // mark: wait, bounded, until the writer has put it out.
  auto flushed = std::make_shared<std::promise<void>>();
  auto written = flushed->get_future();
  (void)outbox.sender.send(OutputItem{FlushMark{flushed}});
  outbox.sender.reset();
  writer.detach();
  (void)written.wait_for(drain_limit);
}

}  // namespace tw::host
