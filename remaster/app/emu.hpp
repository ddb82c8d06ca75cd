#pragma once
// The emulator side of a frame and the thread "tw-remaster-emu" that owns
// the machine. One `FrameRunner` runs every video frame in both modes: pad
// word in, one frame with the native renderer's hooks, each finished tick
// with copies of RAM and scratchpad offered to the native thread, and the
// emulator's own picture queued while the window shows it. Disc mode paces
// frames by emulated time; host mode serves the editor through the host
// runner with `RemasterFrontend`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/shared_state.hpp"
#include "app/tick.hpp"
#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/hooks.hpp"
#include "host/runner.hpp"

namespace tw::remaster {

using Clock = std::chrono::steady_clock;

// "tw-remaster 0.2.2 (<core>, protocol <n>)" without the line feed.
std::string version_line();

// A hooked routine with its handler (none for a probe that only counts).
struct NativeHookEntry {
  std::string name;
  std::uint32_t address = 0;
  std::optional<std::uint32_t> guard;
  bool replaces_function = false;
  corvane::HookHandler handler;
};

// The hooks of the scene capture and the takeover, which record each tick:
// their entries, the frame being run, and the ticks finished in a frame.
class NativeHooks {
 public:
  virtual ~NativeHooks() = default;
  virtual std::vector<NativeHookEntry> entries() = 0;
  virtual void begin_frame(std::uint64_t frame) = 0;
  // The ticks the handlers finished during the last frame, oldest first.
  virtual std::vector<NativeTick> take_ticks() = 0;
};

// No hooks: no ticks reach the native thread.
std::unique_ptr<NativeHooks> no_native_hooks();
// The scene capture's and the takeover's hooks, none replacing its routine,
// installed in both modes: each game frame closed at Dbg_DrawOTag becomes a
// tick with its capture.
std::unique_ptr<NativeHooks> takeover_native_hooks();

// The three probe routines whose hits the statistics show.
std::vector<NativeHookEntry> probe_entries();

// Start (0x0008) or Cross (0x4000) pressed by `--new-game` on this frame, or 0.
std::uint16_t new_game_buttons(std::uint64_t frame);

struct FrameRunner {
  std::shared_ptr<SharedState> shared;
  std::unique_ptr<NativeHooks> hooks;
  TickSender ticks;
  corvane::HookTable table;
  std::vector<corvane::HookHandler> handlers;
  std::vector<std::string> entry_names;
  std::size_t handler_count = 0;
  std::vector<ImageMove> carried_streamer_moves;
  std::vector<ImageMove> carried_loading_moves;
  bool new_game = false;
};

// The hook entries, then the probes; or why the table was refused.
std::expected<FrameRunner, std::string> build_frame_runner(std::shared_ptr<SharedState> shared, TickSender ticks,
                                                           std::unique_ptr<NativeHooks> hooks, bool new_game);
void install_hook_addresses(const FrameRunner& runner, corvane::Cpu& cpu);
std::expected<void, std::string> run_frame(FrameRunner& runner, corvane::Cpu& cpu, corvane::Bus& bus,
                                           std::uint64_t frame, std::uint16_t pad);
// The probe entries' names with their hit counters, in entry order.
std::vector<std::pair<std::string, std::uint64_t>> hook_counters(const FrameRunner& runner);

// The next deadline after a frame of `emulated` time (taken as 8 to 40 ms);
// more than 250 ms behind `now` it becomes `now`.
Clock::time_point next_deadline(Clock::time_point deadline, std::chrono::nanoseconds emulated,
                                Clock::time_point now);
// Sleeps to 1 ms before the deadline when it is more than 2 ms away, then spins to it.
void wait_for_deadline(Clock::time_point deadline);

// Frames, wall and emulated time of one statistics window.
struct StatsWindow {
  Clock::time_point start;
  std::uint64_t frames = 0;
  double sum_ms = 0;
  double max_ms = 0;
  double emulated_seconds = 0;
  void add(double frame_ms, double emulated);
};
// Writes the window's rates, the probe counters, chunk and mode (read from
// the scratchpad) into the statistics; the caller holds the stats lock.
void publish_window(RunStats& stats, const StatsWindow& window, Clock::time_point now, const FrameRunner& runner,
                    const corvane::Bus& bus);

class RemasterFrontend final : public host::HostFrontend {
 public:
  RemasterFrontend(FrameRunner runner, std::shared_ptr<SharedState> shared);
  std::expected<void, std::string> run_frame(corvane::Cpu& cpu, corvane::Bus& bus, std::uint64_t frame,
                                             std::uint16_t pad) override;
  void machine_replaced(corvane::Cpu& cpu, const std::shared_ptr<host::RawDisc>& disc) override;
  void patches_changed() override;
  std::expected<void, std::string> raise_window() override;
  std::string host_name() override;

 private:
  FrameRunner runner_;
  std::shared_ptr<SharedState> shared_;
  StatsWindow window_;
  std::shared_ptr<host::RawDisc> disc_;
};

// Disc mode's thread body: open, boot and run the disc until `stop`.
std::expected<void, std::string> emulator_thread(const std::filesystem::path& disc_path, bool new_game,
                                                 std::shared_ptr<SharedState> shared, TickSender ticks,
                                                 std::unique_ptr<NativeHooks> hooks,
                                                 std::shared_ptr<host::AudioBackend> audio);

// Start the native thread, then "tw-remaster-emu"; a thread's error text
// becomes `halted`. Host mode sets `host_done` when its runner returns.
std::thread start_disc_emulator(const std::filesystem::path& disc_path, bool new_game,
                                std::shared_ptr<SharedState> shared, std::uint32_t scale);
std::thread start_host_emulator(int protocol_fd, std::shared_ptr<SharedState> shared, std::uint32_t scale);

}  // namespace tw::remaster
