/*
 * Runs the emulator host as a child process and turns its pipes into calls and events. A calling
 * thread registers a reply slot under an id, writes its request and sleeps on the slot; one reader
 * thread per link decodes the output, fills the slot with the matching id and gives other messages
 * to the event handler. Clients own the link together, while the reader holds it weakly, so
 * dropping the last client ends the child. When the output ends or can't be read, the reader marks
 * the link dead, fails the waiting calls, collects the child's exit and reports it.
 */
#include "host_client.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "protocol/frame.hpp"
#include "protocol/stream.hpp"
#include "tw-core/platform/child_process.hpp"

namespace tw::emu {

namespace {

using core::platform::ChildExit;
using core::platform::ChildProcess;
using protocol::HostReply;
namespace req = protocol::request;
namespace rep = protocol::reply;
namespace msg = protocol::message;

constexpr std::size_t kWriteBuffer = std::size_t{64} << 10;
constexpr std::size_t kReadBuffer = std::size_t{1} << 20;
constexpr std::size_t kAnswerCut = 200;

std::string system_text(int error) { return std::strerror(error); }

// The child's input pipe behind a buffer of 64 KiB, flushed per frame.
class PipeSink final : public protocol::ByteSink {
 public:
  explicit PipeSink(int fd) : fd_(fd) { buffer_.reserve(kWriteBuffer); }
  std::expected<void, std::string> write_all(protocol::ByteView bytes) override {
    // Bytes that don't fit first push out what is buffered, which keeps them in order. With 60 KiB
    // held, 10 KiB more flushes the 60 and is then buffered; a piece of 64 KiB or more goes
    // straight to the pipe.
    if (buffer_.size() + bytes.size() > kWriteBuffer) {
      if (auto f = flush(); !f) return f;
      if (bytes.size() >= kWriteBuffer) return write_out(bytes);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::expected<void, std::string> flush() override {
    auto done = write_out(buffer_);
    // Emptied even when the write failed, so the rest of a failed frame isn't sent ahead of the
    // next one.
    buffer_.clear();
    return done;
  }

 private:
  // A pipe may take fewer bytes than offered, so the loop goes on with the rest; a write
  // interrupted by a signal is repeated.
  std::expected<void, std::string> write_out(protocol::ByteView bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(system_text(errno));
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
  int fd_;
  protocol::Bytes buffer_;
};

// The reader's own copy of the child's output pipe, closed when it ends.
class PipeSource final : public protocol::ByteSource {
 public:
  explicit PipeSource(int fd) : fd_(fd) {}
  ~PipeSource() override { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    for (;;) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      // 0 is the end of the output, handed on as a size and not as an error.
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(system_text(errno));
    }
  }

 private:
  int fd_;
};

// A one-shot hand-over with a timed wait.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable filled;
  std::optional<protocol::ReplyResult> result;

  void put(protocol::ReplyResult r) {
    {
      const std::lock_guard lock(mutex);
      result = std::move(r);
    }
    // Notified after the mutex is free, so the woken caller can take it at once.
    filled.notify_all();
  }
};

// A signal is named only when there is no exit status: signal 9 gives "it ended on signal 9
// (SIGKILL)". The C library has no abbreviation for an unknown number, and the bracket is then
// left out.
std::string exit_text(const ChildExit& exit) {
  if (!exit.status && exit.signal) {
    const char* name = ::sigabbrev_np(*exit.signal);
    return "it ended on signal " + std::to_string(*exit.signal) + (name ? " (SIG" + std::string(name) + ")" : "");
  }
  if (!exit.status) return "it ended";
  if (*exit.status == 0) return "it exited";
  return "it exited with code " + std::to_string(*exit.status);
}

// The first `count` characters (UTF-8 sequences) of `text`.
std::string cut_characters(std::string text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a character and aren't counted. Cutting "aéb" to 2
    // characters stops at byte 3, where the b begins, so the two bytes of é stay together.
    if ((byte & 0xC0) == 0x80) continue;
    if (seen == count) {
      text.resize(i);
      break;
    }
    ++seen;
  }
  return text;
}

}  // namespace

// The state that client copies and the reader thread share. One mutex keeps frames whole on the
// input pipe, one guards the child handle and one the map of waiting calls. No code here holds two
// of them at once, so there is no lock order to keep.
struct HostLink {
  std::mutex stdin_mutex;
  // Must stay declared before `child`: members are built in this order, and the descriptor has to
  // be read from `c` before `c` is moved away. The sink doesn't close it.
  PipeSink writer;
  std::mutex child_mutex;
  ChildProcess child;
  std::mutex pending_mutex;
  std::unordered_map<std::uint32_t, std::shared_ptr<ReplySlot>> pending;
  std::atomic<std::uint32_t> next_id{1};
  std::atomic<bool> alive{true};
  std::atomic<bool> stopping{false};

  explicit HostLink(ChildProcess c) : writer(c.stdin_fd()), child(std::move(c)) {}
  // Kills before waiting, so the thread that drops the last reference doesn't wait for a host that
  // is still busy.
  ~HostLink() {
    const std::lock_guard lock(child_mutex);
    child.kill();
    (void)child.wait();
  }

  std::expected<void, std::string> write_request(protocol::HostRequest request) {
    // Held for the whole frame, so that requests from several threads don't mix in the pipe.
    const std::lock_guard lock(stdin_mutex);
    auto written = protocol::write_request_frame(writer, request);
    if (!written) return std::unexpected("the emulator program isn't listening (" + written.error().text + ")");
    return {};
  }

  // Whoever removes the slot from the map has the right to fill it. A reply that comes after its
  // caller's timeout finds no entry and is dropped.
  std::shared_ptr<ReplySlot> take_pending(std::uint32_t id) {
    const std::lock_guard lock(pending_mutex);
    auto found = pending.find(id);
    if (found == pending.end()) return nullptr;
    auto slot = std::move(found->second);
    pending.erase(found);
    return slot;
  }

  HostResult call(protocol::HostRequest::Kind request, std::chrono::milliseconds limit) {
    if (!alive.load()) return std::unexpected(std::string("the emulator program isn't running"));
    std::uint32_t id = next_id.fetch_add(1);
    // Id 0 marks a request that gets no answer, so it is skipped when the counter wraps around.
    if (id == 0) id = 1;
    auto slot = std::make_shared<ReplySlot>();
    {
      const std::lock_guard lock(pending_mutex);
      // The slot is registered before the request is written, because the reply can arrive before
      // this thread starts to wait. The predicate then finds it filled and the wait ends at once.
      pending[id] = slot;
    }
    if (auto written = write_request(protocol::HostRequest{id, std::move(request)}); !written) {
      (void)take_pending(id);
      return std::unexpected(std::move(written.error()));
    }
    std::unique_lock lock(slot->mutex);
    if (!slot->filled.wait_for(lock, limit, [&] { return slot->result.has_value(); })) {
      // The entry is removed after a timeout, or it would stay in the map until a late reply or
      // the link's end. The slot's mutex is released first, before the map's is taken.
      lock.unlock();
      (void)take_pending(id);
      // The limit is shown in whole seconds, rounded down: 10 000 ms reads 10 s, and 1 500 ms
      // would read 1 s.
      return std::unexpected(fmt::format("the emulator program didn't answer in {} s",
                                         std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    }
    return std::move(*slot->result);
  }
};

namespace {

// Waits up to two seconds for the child to end (killing it after), and names how it ended.
std::string settle_child(HostLink& link) {
  // Both `stop_host` and the reader come here, and the mutex lets only one of them settle the
  // child at a time. `host_pid` has to wait just as long.
  const std::lock_guard lock(link.child_mutex);
  auto ended = link.child.wait_for(kExitWait);
  if (!ended) {
    link.child.kill();
    ended = link.child.wait();
  }
  return exit_text(*ended);
}

// One overload for each message that isn't a reply, moving its content into the public event. A
// new message kind needs one too, or the visit in `reader_loop` won't compile.
HostEvent event_of(msg::Status&& m) { return host_event::Stats{std::move(m.status)}; }
HostEvent event_of(msg::CardChanged&& m) { return host_event::CardChanged{std::move(m.card)}; }
HostEvent event_of(msg::Fault&& m) { return host_event::Fault{std::move(m.text)}; }
HostEvent event_of(msg::Notice&& m) { return host_event::Log{std::move(m.text)}; }
HostEvent event_of(msg::WindowClosed&&) { return host_event::WindowClosed{}; }

// Owns `fd` through `raw` and closes it on every way out. The link is locked only while it is
// needed, since a lasting reference would keep the child running after the last client went. If
// the link is already gone, the loop ends without an `Exited` event.
void reader_loop(int fd, std::weak_ptr<HostLink> weak, HostEventHandler on_event) {
  PipeSource raw(fd);
  protocol::BufferedSource in(raw, kReadBuffer);
  std::optional<std::string> broke;
  for (;;) {
    auto frame = protocol::read_host_message(in);
    if (!frame) {
      broke = "unreadable output (" + frame.error().text + ")";
      break;
    }
    if (std::holds_alternative<protocol::StreamEnd>(*frame)) break;
    if (auto* picture = std::get_if<protocol::PictureFrame>(&*frame)) {
      on_event(host_event::Picture{picture->header, std::move(picture->pixels)});
      continue;
    }
    auto& message = std::get<protocol::HostMessage>(*frame);
    if (auto* reply = std::get_if<msg::Reply>(&message.value)) {
      auto link = weak.lock();
      if (!link) return;
      if (auto slot = link->take_pending(reply->id)) slot->put(std::move(reply->result));
      continue;
    }
    std::visit(
        [&](auto&& m) {
          // Replies were routed above and have no `event_of` overload, so their branch must vanish
          // at compile time.
          if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, msg::Reply>) on_event(event_of(std::move(m)));
        },
        std::move(message.value));
  }
  auto link = weak.lock();
  if (!link) return;
  // The order matters: new calls are refused first, then the waiting ones are failed, and only
  // then is the child settled, which can take two seconds that no caller should sit through. The
  // slots are swapped out so that they are filled without the map's lock.
  link->alive.store(false);
  std::unordered_map<std::uint32_t, std::shared_ptr<ReplySlot>> waiting;
  {
    const std::lock_guard lock(link->pending_mutex);
    waiting.swap(link->pending);
  }
  for (auto& [id, slot] : waiting) slot->put(std::unexpected(std::string("the emulator program stopped")));
  std::string message = settle_child(*link);
  if (broke) message += "; " + *broke;
  // `stop_host` sets this flag before it sends its request, so an end it brought about is seen
  // here as expected.
  const bool expected = link->stopping.load();
  // The reader lets go before the last event, so the handler's running time doesn't keep the link
  // alive.
  link.reset();
  on_event(host_event::Exited{std::move(message), expected});
}

// A child gets the parent-death signal when the thread that started it ends,
// so every host program starts from this one thread, which lives as long as
// the editor.
class Spawner {
 public:
  using Job = std::packaged_task<std::expected<ChildProcess, std::string>()>;
  static Spawner& get() {
    static Spawner* const spawner = new Spawner();  // its thread outlives every static
    return *spawner;
  }
  // Blocks until the child has started or failed, so `spawn` may refer to the caller's locals.
  std::expected<ChildProcess, std::string> run(std::function<std::expected<ChildProcess, std::string>()> spawn) {
    Job job(std::move(spawn));
    auto done = job.get_future();
    {
      const std::lock_guard lock(mutex_);
      if (!started_) {
        job();  // no thread of its own: the caller's
        return done.get();
      }
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return done.get();
  }

 private:
  Spawner() {
    try {
      std::thread thread([this] { loop(); });
      pthread_setname_np(thread.native_handle(), "tw-emu-spawn");
      thread.detach();
      // Stays false when no thread could be made; `run` then does the work on the calling thread.
      started_ = true;
    } catch (const std::system_error&) {
    }
  }
  [[noreturn]] void loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock, so other threads can queue meanwhile. A packaged task stores an
      // exception in its future, so a throwing job doesn't end this thread.
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool started_ = false;
};

}  // namespace

std::expected<HostClient, std::string> start_emu_host(const std::filesystem::path& program,
                                                      std::vector<std::string> args, HostEventHandler on_event) {
  core::platform::ChildOptions options;
  options.args = std::move(args);
  options.env = {{std::string(kParentPidVariable), std::to_string(::getpid())}};
  auto child = Spawner::get().run([&] { return ChildProcess::spawn(program, options); });
  if (!child) {
    // The platform layer names the program in front of the system's text.
    std::string reason = child.error();
    const std::string prefix = program.string() + ": ";
    // The message below names the program itself; without this cut the path would appear twice.
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return std::unexpected("couldn't start " + program.string() + ": " + reason);
  }
  if (child->stdin_fd() < 0) return std::unexpected(std::string("no stdin"));
  if (child->stdout_fd() < 0) return std::unexpected(std::string("no stdout"));
  // The reader gets a descriptor of its own, so the link can go away without closing the one being
  // read. Close-on-exec keeps it out of programs started later.
  const int read_fd = ::fcntl(child->stdout_fd(), F_DUPFD_CLOEXEC, 0);
  if (read_fd < 0) return std::unexpected(system_text(errno));
  child->close_stdout();

  HostClient client;
  client.link_ = std::make_shared<HostLink>(std::move(*child));
  try {
    // The reader must run before the greeting, because it routes the reply. The handler can
    // therefore get events before this function returns.
    std::thread reader(reader_loop, read_fd, std::weak_ptr<HostLink>(client.link_), std::move(on_event));
    pthread_setname_np(reader.native_handle(), kReaderThreadName);
    reader.detach();
  } catch (const std::system_error& e) {
    ::close(read_fd);
    return std::unexpected(std::string(e.what()));
  }
  auto hello = client.call(req::HelloHost{protocol::kProtocolVersion}, kHelloLimit);
  // Returning an error drops the only client, and with it the link, which kills and reaps the
  // child.
  if (!hello) return std::unexpected(std::move(hello.error()));
  auto* greeting = std::get_if<rep::Hello>(&hello->value);
  if (!greeting) return std::unexpected("the emulator program answered hello with " + protocol::describe_reply(*hello));
  client.core_ = greeting->core;
  client.host_ = greeting->host;
  return client;
}

// The limit covers the whole text: the opening takes 48 characters, which leaves 152 for the
// reply, and a longer one loses its closing bracket.
std::string unexpected_answer(const HostReply& reply) {
  return cut_characters("the emulator program gave an unexpected answer (" + protocol::describe_reply(reply) + ")",
                        kAnswerCut);
}

HostResult HostClient::call(protocol::HostRequest::Kind request, std::chrono::milliseconds limit) const {
  return link_->call(std::move(request), limit);
}

std::expected<void, std::string> HostClient::call_expect_ok(protocol::HostRequest::Kind request) const {
  auto got = call(std::move(request), kCallLimit);
  if (!got) return std::unexpected(std::move(got.error()));
  if (!std::holds_alternative<rep::Ok>(got->value)) return std::unexpected(unexpected_answer(*got));
  return {};
}

HostResult HostClient::call_reply(protocol::HostRequest::Kind request) const { return call(std::move(request), kCallLimit); }

// Registers no slot and doesn't look at `alive`, so success only means that the frame was written
// to the pipe.
std::expected<void, std::string> HostClient::send_request(protocol::HostRequest::Kind request) const {
  return link_->write_request(protocol::HostRequest{0, std::move(request)});
}

std::expected<rep::Batch, std::string> HostClient::run_batch(std::vector<protocol::BatchItem> items,
                                                             std::chrono::milliseconds limit) const {
  auto got = call(req::BatchIo{std::move(items)}, limit);
  if (!got) return std::unexpected(std::move(got.error()));
  auto* batch = std::get_if<rep::Batch>(&got->value);
  if (!batch) return std::unexpected(unexpected_answer(*got));
  return std::move(*batch);
}

std::expected<rep::Batch, std::string> HostClient::read_ranges(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges, std::chrono::milliseconds limit) const {
  std::vector<protocol::BatchItem> items;
  items.reserve(ranges.size());
  for (const auto& [address, length] : ranges) items.push_back({protocol::batch::Read{address, length}});
  auto batch = run_batch(std::move(items), limit);
  if (!batch) return batch;
  // A host that leaves out or shortens a read broke the protocol.
  bool whole = batch->reads.size() >= ranges.size();
  for (std::size_t i = 0; whole && i < ranges.size(); ++i) whole = batch->reads[i].size() >= ranges[i].second;
  if (!whole) return std::unexpected(unexpected_answer(HostReply{std::move(*batch)}));
  return batch;
}

std::expected<protocol::Bytes, std::string> HostClient::read_range(std::uint32_t address, std::uint32_t length) const {
  auto batch = read_ranges({{address, length}});
  if (!batch) return std::unexpected(std::move(batch.error()));
  // `read_ranges` has made sure that there is at least one read, so `front` is valid.
  return std::move(batch->reads.front());
}

protocol::Bytes HostClient::stop_host() const {
  // Set before the request goes out, since the host may end before this thread runs again.
  link_->stopping.store(true);
  protocol::Bytes card;
  // A failed call or another kind of reply leaves the card empty, and the child is settled all the
  // same.
  if (auto got = call(req::Stop{}, kStopLimit); got) {
    if (auto* c = std::get_if<rep::Card>(&got->value)) card = std::move(c->card);
  }
  (void)settle_child(*link_);
  // The child has ended: later calls fail as on a dead link, whether or not
  // the reader has seen the end of its output yet.
  link_->alive.store(false);
  return card;
}

pid_t HostClient::host_pid() const {
  const std::lock_guard lock(link_->child_mutex);
  return link_->child.pid();
}

bool HostClient::is_running() const { return link_->alive.load(); }

}  // namespace tw::emu
