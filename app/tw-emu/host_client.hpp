#pragma once
// The editor's end of the host protocol: starts an emulator host program as a
// child with piped standard input and output, greets it, sends requests and
// waits for their replies (matched by id, so many threads may call at once),
// hands everything else the host says to an event handler, and stops it.
//
// Every error is a plain lower-case text without a final full stop; callers
// put it into their own errors unchanged.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/messages.hpp"
#include "protocol/picture.hpp"

namespace tw::emu {

// What the link's reader thread hands on, one at a time, in arrival order.
namespace host_event {

struct Picture {
  protocol::PictureHeader header;
  protocol::Bytes pixels;
};
struct Stats {
  protocol::RunnerStatus stats;
};
struct CardChanged {
  protocol::Bytes card;
};
struct Fault {
  std::string text;
};
struct Log {
  std::string text;
};
struct WindowClosed {};
// Always the link's last event. `expected` is true when `stop_host` ended it.
struct Exited {
  std::string message;
  bool expected = false;
};

}  // namespace host_event

using HostEvent = std::variant<host_event::Picture, host_event::Stats, host_event::CardChanged, host_event::Fault,
                               host_event::Log, host_event::WindowClosed, host_event::Exited>;
// Runs on the reader thread: while it runs no reply is routed, so it must not
// wait for a reply from the same client.
using HostEventHandler = std::function<void(HostEvent&&)>;

using HostResult = std::expected<protocol::HostReply, std::string>;

inline constexpr std::chrono::milliseconds kHelloLimit{10'000};
inline constexpr std::chrono::milliseconds kCallLimit{30'000};
inline constexpr std::chrono::milliseconds kStopLimit{5'000};
inline constexpr std::chrono::milliseconds kExitWait{2'000};
// The reader thread's name (Linux keeps 15 characters).
inline constexpr const char* kReaderThreadName = "tw-emu-reader";

// The editor's process id, given to the host program, which then ends with
// the editor (the parent-death signal of the thread that started it).
inline constexpr std::string_view kParentPidVariable = "TW_EMU_PARENT";

struct HostLink;

// One link to a running host program. Copies share the link; the child is
// killed when the last copy goes.
class HostClient {
 public:
  const std::string& core() const { return core_; }
  const std::string& host() const { return host_; }

  // Sends `request` and waits at most `limit` for its reply.
  HostResult call(protocol::HostRequest::Kind request, std::chrono::milliseconds limit) const;
  // 30 s; anything but `Ok` is an unexpected answer.
  std::expected<void, std::string> call_expect_ok(protocol::HostRequest::Kind request) const;
  // 30 s; any reply.
  HostResult call_reply(protocol::HostRequest::Kind request) const;
  // Sends with id 0: the host answers nothing.
  std::expected<void, std::string> send_request(protocol::HostRequest::Kind request) const;
  // One `BatchIo`, 30 s unless limited; anything but `Batch` is an unexpected answer.
  std::expected<protocol::reply::Batch, std::string> run_batch(std::vector<protocol::BatchItem> items,
                                                               std::chrono::milliseconds limit = kCallLimit) const;
  std::expected<protocol::Bytes, std::string> read_range(std::uint32_t address, std::uint32_t length) const;
  // One read per pair, in order; a `Batch` with fewer or shorter reads than
  // asked is an unexpected answer.
  std::expected<protocol::reply::Batch, std::string> read_ranges(
      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges,
      std::chrono::milliseconds limit = kCallLimit) const;
  // Asks the host to stop (5 s), waits 2 s for it to end, else kills it.
  // Gives the final card image, empty when the host gave none.
  protocol::Bytes stop_host() const;
  pid_t host_pid() const;
  bool is_running() const;

 private:
  friend std::expected<HostClient, std::string> start_emu_host(const std::filesystem::path&, std::vector<std::string>,
                                                               HostEventHandler);
  std::shared_ptr<HostLink> link_;
  std::string core_;
  std::string host_;
};

// Starts `program` with `args`, its standard error shared with this process,
// and greets it (10 s).
std::expected<HostClient, std::string> start_emu_host(const std::filesystem::path& program,
                                                      std::vector<std::string> args, HostEventHandler on_event);

// "the emulator program gave an unexpected answer (…)", cut to 200 characters.
std::string unexpected_answer(const protocol::HostReply& reply);

}  // namespace tw::emu
