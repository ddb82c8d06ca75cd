#pragma once
// The host runner: owns one machine, takes decoded requests from a channel
// and answers each (`handle_request`), runs the machine in real time paced
// against its own emulated time, and queues everything it has to say
// (replies, pictures, card images, fault texts, a status about once a
// second) on an outgoing channel. It reaches the program around it only
// through `HostFrontend`, and reads time only through a `RunnerClock`, so
// tests drive it on a fake clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "host/audio.hpp"
#include "host/channel.hpp"
#include "host/machine.hpp"
#include "protocol/messages.hpp"
#include "protocol/picture.hpp"

namespace tw::host {

class RunnerClock {
 public:
  virtual ~RunnerClock() = default;
  virtual SteadyInstant now() = 0;
  // Milliseconds since 1970-01-01 UTC; 0 when the clock reads earlier.
  virtual double wall_ms() = 0;
};

class SystemClock final : public RunnerClock {
 public:
  SteadyInstant now() override { return std::chrono::steady_clock::now(); }
  double wall_ms() override;
};

class FakeClock final : public RunnerClock {
 public:
  SteadyInstant now() override { return at; }
  double wall_ms() override { return wall; }
  void advance_ms(double ms) {
    at += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double, std::milli>(ms));
    wall += ms;
  }
  SteadyInstant at{};
  double wall = 1.7e12;
};

// A picture on its way to the writer, written as a picture frame.
struct PictureMessage {
  protocol::PictureHeader header;
  protocol::Bytes rgba;
};

// Not written: the writer fulfils it once everything queued before it is out.
struct FlushMark {
  std::shared_ptr<std::promise<void>> done;
};

using OutputItem = std::variant<protocol::HostMessage, PictureMessage, FlushMark>;
using Counter = std::shared_ptr<std::atomic<std::uint64_t>>;

struct HostOutbox {
  Sender<OutputItem> sender;
  Counter pictures_in_flight;  // shared with the writer, which subtracts 1 per picture written
  Counter pictures_sent;
  Counter pictures_dropped;
};

HostOutbox new_host_outbox(Sender<OutputItem> sender, Counter pictures_in_flight);
// Dropped silently when the writer is gone.
void send_host_message(const HostOutbox& outbox, protocol::HostMessage message);
// Nothing is queued for id 0.
void send_reply(const HostOutbox& outbox, std::uint32_t id, protocol::ReplyResult result);

class HostFrontend {
 public:
  virtual ~HostFrontend() = default;
  // Runs exactly one video frame with the pad word as the buttons of port 1.
  virtual std::expected<void, std::string> run_frame(corvane::Cpu& cpu, corvane::Bus& bus, std::uint64_t frame,
                                                     std::uint16_t pad) = 0;
  virtual void machine_replaced(corvane::Cpu&, const std::shared_ptr<RawDisc>&) {}
  virtual void patches_changed() {}
  virtual std::expected<void, std::string> raise_window() = 0;
  virtual std::string host_name() = 0;
};

struct PendingAdvance {
  std::uint64_t target_frame = 0;
  std::uint16_t pad = 0;
  std::uint32_t request_id = 0;
};

// Accumulators of at least one second of real-time frames.
struct StatusWindow {
  std::uint64_t count = 0;
  double frame_ms_sum = 0;
  double picture_ms_sum = 0;
  double max_frame_ms = 0;
  double emu_seconds = 0;
  std::optional<SteadyInstant> start;
};

struct RunnerOptions {
  // The sound layer; none gives no output ("no sound output device").
  std::shared_ptr<AudioBackend> audio_backend;
  // Defaults to the system clock.
  std::shared_ptr<RunnerClock> clock;
  StateCodec codec = default_state_codec();
};

// The most a `BatchIo` may read in all; a larger batch is refused whole.
inline constexpr std::uint64_t kBatchReadLimit = std::uint64_t{64} << 20;

class HostRunner {
 public:
  HostRunner(HostOutbox outbox, HostFrontend& frontend, RunnerOptions options);

  // Handles one request; false only for `Stop`.
  bool handle_request(protocol::HostRequest request);
  // When the loop is to wake for the next real-time frame, or none when idle.
  std::optional<SteadyInstant> frame_due() const;
  // Steps 3 to 5 of a pass: a due real-time frame (or idling), then the status.
  void after_requests();

  // The runner's state, open to the loop and to tests.
  std::optional<PendingAdvance> pending_advance;
  HostOutbox outbox;
  std::optional<HostMachine> machine;
  std::optional<AudioSlot> audio_slot;
  protocol::RunnerStatus status;
  StatusWindow window;
  SteadyInstant last_status;
  SteadyInstant frame_deadline;
  AudioSettings audio_settings;
  std::uint32_t picture_interval = 0;
  std::uint16_t pad_word = 0;
  bool running = false;
  bool faulted = false;

 private:
  bool realtime() const { return running && !faulted && machine.has_value(); }
  void run_realtime_frame();
  // Returns the production time in milliseconds.
  double make_picture(double frame_ms, bool from_step);
  void publish_status();
  void ensure_audio_slot();
  void reset_audio_if_open();
  protocol::ReplyResult step_frames(const protocol::request::StepFrames& r);
  protocol::ReplyResult batch_io(const protocol::request::BatchIo& r);
  protocol::ReplyResult boot(protocol::request::Boot r);

  HostFrontend& frontend_;
  RunnerOptions options_;
  RunnerClock& clock_;
};

// Runs until `Stop` or until every request sender is gone.
void runner_loop(Receiver<protocol::HostRequest>& requests, HostOutbox outbox, HostFrontend& frontend,
                 RunnerOptions options);

}  // namespace tw::host
