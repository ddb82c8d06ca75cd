/*
 * Runs the emulated machine frame by frame and passes finished ticks to the native thread. Hook
 * entries are first built into a table and their addresses marked in the Cpu; after that each
 * frame sets the pad, runs the core, collects ticks and offers them. Disc mode does this in its
 * own loop, which also paces frames and plays sound, while host mode is called back by the host
 * runner through the frontend. Both modes gather timings in a window of about a second and publish
 * them under the shared stats lock.
 */
#include "app/emu.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "app/native.hpp"
#include "app/config/options.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/pad/sio.hpp"
#include "emulator-core/spu/spu.hpp"
#include "host/audio_sdl.hpp"
#include "host/machine.hpp"
#include "host/serve.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tw::remaster {

namespace {

// With no entries the handler count is 0, so the table holds the probes alone.
class NoNativeHooks final : public NativeHooks {
 public:
  std::vector<NativeHookEntry> entries() override { return {}; }
  void begin_frame(std::uint64_t) override {}
  std::vector<NativeTick> take_ticks() override { return {}; }
};

// The handlers capture this object's address, so it must not move while they exist. The runner
// holds it through a unique_ptr, so moving the runner leaves it in place.
class TakeoverHooks final : public NativeHooks {
 public:
  std::vector<NativeHookEntry> entries() override {
    std::vector<NativeHookEntry> out;
    for (scene::HookEntry& e : takeover::native_hook_entries())
      out.push_back({std::move(e.name), e.address, e.guard, e.replaces_function,
                     [this](corvane::HookContext& ctx) { return takeover::dispatch_hook(state_, ctx); }});
    return out;
  }
  // A tick's capture carries the number of the frame it opened in (the
  // water's clock runs from it).
  void begin_frame(std::uint64_t frame) override { state_.capture.frame_number = frame; }
  std::vector<NativeTick> take_ticks() override { return takeover::pair_frames_with_captures(state_); }

 private:
  takeover::TakeoverState state_ = takeover::init_takeover_state(scene::kCaptureHookCount);
};

double ms_since(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The counters are unsigned: 100 before and 40 after would wrap to an enormous difference, so a
// counter that went back counts as no time.
double emulated_seconds(std::uint64_t before, std::uint64_t after) {
  return after > before ? static_cast<double>(after - before) / host::kCyclesPerSecond : 0.0;
}

// Linux allows 15 characters and refuses longer names. "tw-remaster-emu" is exactly 15, and the
// result isn't checked, so a longer name would silently not be set.
void name_thread(std::thread& t, const char* name) { pthread_setname_np(t.native_handle(), name); }

// _Exit runs no destructors or exit handlers, so threads already started aren't torn down
// underneath themselves. It needn't flush streams either, hence the explicit flush.
[[noreturn]] void fatal(std::string_view what, const std::system_error& e) {
  std::fprintf(stderr, "tw-remaster: %.*s: %s\n", static_cast<int>(what.size()), what.data(), e.what());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

std::string version_line() {
  return fmt::format("{} ({}, protocol {})", kRemasterName, host::kCoreVersion, protocol::kProtocolVersion);
}

std::unique_ptr<NativeHooks> no_native_hooks() { return std::make_unique<NoNativeHooks>(); }

std::unique_ptr<NativeHooks> takeover_native_hooks() { return std::make_unique<TakeoverHooks>(); }

std::vector<NativeHookEntry> probe_entries() {
  return {
      {"terrain groups", 0x801E090C, 0xACF60204, false, {}},
      {"characters", 0x801E9E90, 0x27BDFFB8, false, {}},
      {"models", 0x8019DD70, std::nullopt, false, {}},
  };
}

// Holds a button for the first 8 frames of every 120 and then releases it, so that each hold is a
// new press. Frames 2280 to 2287 give 0x0008, the next press at 2400 gives 0x4000, and the last
// one covers 4320 to 4327.
std::uint16_t new_game_buttons(std::uint64_t frame) {
  if (frame > 4400 || frame % 120 >= 8) return 0;
  return frame < 2300 ? 0x0008 : 0x4000;
}

std::expected<FrameRunner, std::string> build_frame_runner(std::shared_ptr<SharedState> shared, TickSender ticks,
                                                           std::unique_ptr<NativeHooks> hooks, bool new_game) {
  FrameRunner r{.shared = std::move(shared),
                .hooks = std::move(hooks),
                .ticks = std::move(ticks),
                .table = {},
                .handlers = {},
                .entry_names = {},
                .handler_count = 0,
                .carried_streamer_moves = {},
                .carried_loading_moves = {},
                .new_game = new_game};
  std::vector<NativeHookEntry> entries = r.hooks->entries();
  // Taken before the probes are appended. From here on an index below this count has a handler,
  // and one at or above it only counts hits.
  r.handler_count = entries.size();
  for (NativeHookEntry& p : probe_entries()) entries.push_back(std::move(p));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    NativeHookEntry& e = entries[i];
    // Accepts the first 2 MiB and ignores the top three address bits: 0x801FFFFC passes,
    // 0x80200000 doesn't. Without this test the mask used for the table key would fold a higher
    // address onto an unrelated low one.
    if ((e.address & 0x1FE00000u) != 0) {
      return std::unexpected(fmt::format("hook \"{}\" at 0x{:08X} is outside main RAM", e.name, e.address));
    }
    corvane::HookEntry entry;
    entry.guard = e.guard;
    // A probe has no handler to run in a routine's place, so it can never be marked as replacing
    // one.
    entry.replaces_function = e.replaces_function && i < r.handler_count;
    entry.identity = i;
    r.table.entries.push_back(entry);
    // The key is the word index in RAM: 0x801E090C becomes 0x78243. Entries at the same address
    // share one list, in entry order.
    r.table.by_word[(e.address >> 2) & 0x7FFFF].push_back(static_cast<std::uint32_t>(i));
    r.entry_names.push_back(e.name);
    // Entries with handlers come first, so handlers[i] always belongs to table entry i.
    if (i < r.handler_count) r.handlers.push_back(std::move(e.handler));
  }
  return r;
}

// Turns the word keys back into addresses, 0x78243 into 0x801E090C. The marks belong to one Cpu,
// so this has to be repeated whenever the machine is replaced.
void install_hook_addresses(const FrameRunner& runner, corvane::Cpu& cpu) {
  std::vector<std::uint32_t> addresses;
  for (const auto& [word, indices] : runner.table.by_word) addresses.push_back(0x80000000u | (word << 2));
  corvane::set_hook_bitmap(cpu, addresses);
}

// Runs one frame and then delivers what it recorded. The pad and the frame number must be set
// before the core runs, because the game and the handlers read them during the frame. On a core
// error it returns before any tick is taken or picture queued.
std::expected<void, std::string> run_frame(FrameRunner& r, corvane::Cpu& cpu, corvane::Bus& bus,
                                           std::uint64_t frame, std::uint16_t pad) {
  SharedState& shared = *r.shared;
  // Sources are combined with OR, so a button held in any of them counts as pressed.
  std::uint16_t word = static_cast<std::uint16_t>(shared.pad_word.load(std::memory_order_relaxed) | pad);
  if (r.new_game) word |= new_game_buttons(frame);
  corvane::set_pad_buttons(bus.sio0, word);
  r.hooks->begin_frame(frame);
  auto ran = corvane::cpu_run_frame(cpu, bus, r.table, r.handlers);
  if (!ran) return std::unexpected(std::move(ran.error()));

  for (NativeTick& tick : r.hooks->take_ticks()) {
    // Image moves of a refused tick are carried to the next one, since losing them would leave
    // later pictures without those uploads. Taking them out with exchange keeps them from being
    // delivered twice.
    std::vector<ImageMove> streamer = std::exchange(r.carried_streamer_moves, {});
    std::vector<ImageMove> loading = std::exchange(r.carried_loading_moves, {});
    // The two kinds merge differently. If ticks with loading moves a and b are refused, the next
    // tick with c delivers a, b, c in that order. For streamer moves, the newest list that isn't
    // empty replaces the older ones.
    if (tick.frame.streamer_moves.empty()) tick.frame.streamer_moves = std::move(streamer);
    loading.insert(loading.end(), tick.frame.loading_moves.begin(), tick.frame.loading_moves.end());
    tick.frame.loading_moves = std::move(loading);

    // Memory is read after the whole frame has run, so if two ticks finish in one frame both carry
    // RAM as it stood at the frame's end.
    TickMessage message = make_tick_message(std::move(tick), bus.ram.get(), bus.scratchpad);
    if (r.ticks.offer(message) == Offer::Full) {
      with_stats(shared, [](RunStats& s) { ++s.dropped; });
      // A full queue leaves the message with the caller, so its merged moves, older carried ones
      // included, can be taken back.
      r.carried_streamer_moves = std::move(message.tick.frame.streamer_moves);
      r.carried_loading_moves = std::move(message.tick.frame.loading_moves);
    }
  }

  // Building the picture costs time in every frame, so it is skipped unless the window is showing
  // it.
  if (shared.original_beside.load(std::memory_order_relaxed) != 0) {
    corvane::Picture picture = host::display_picture(bus);
    if (picture.width != 0 && picture.height != 0) {
      queue_picture(shared, std::make_shared<const EmulatorPicture>(
                                EmulatorPicture{std::move(picture.rgba), frame + 1, picture.width, picture.height}));
    }
  }
  return {};
}

// Starts past the entries with handlers, so only the probes are reported.
std::vector<std::pair<std::string, std::uint64_t>> hook_counters(const FrameRunner& runner) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  for (std::size_t i = runner.handler_count; i < runner.table.entries.size(); ++i) {
    out.emplace_back(runner.entry_names[i], runner.table.entries[i].hits);
  }
  return out;
}

// Adds to the old deadline and not to the current time, so small delays don't build up: a frame
// that ends 5 ms late just shortens the next wait. At 200 ms behind, frames run without waiting
// until they catch up; at 300 ms the lost time is given up. The lower limit keeps a frame with no
// emulated time from spinning the loop.
Clock::time_point next_deadline(Clock::time_point deadline, std::chrono::nanoseconds emulated, Clock::time_point now) {
  using std::chrono::milliseconds;
  const std::chrono::nanoseconds step = std::clamp<std::chrono::nanoseconds>(emulated, milliseconds(8), milliseconds(40));
  deadline += std::chrono::duration_cast<Clock::duration>(step);
  if (now > deadline && now - deadline > milliseconds(250)) return now;
  return deadline;
}

void wait_for_deadline(Clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto now = Clock::now();
  if (now >= deadline) return;
  // A sleep can overrun, so the last millisecond is left to the loop below. With 16 ms to go it
  // sleeps for 15.
  if (deadline - now > milliseconds(2)) std::this_thread::sleep_for(deadline - now - milliseconds(1));
  while (Clock::now() < deadline) {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
  }
}

void StatsWindow::add(double frame_ms, double emulated) {
  ++frames;
  sum_ms += frame_ms;
  max_ms = std::max(max_ms, frame_ms);
  emulated_seconds += emulated;
}

// 50 frames in 2 seconds of wall time that emulate 1 second give 25 fps but a field rate of 50, so
// a slow host lowers only the first. The guards keep an empty window from dividing by zero.
void publish_window(RunStats& stats, const StatsWindow& w, Clock::time_point now, const FrameRunner& runner,
                    const corvane::Bus& bus) {
  const double seconds = std::chrono::duration<double>(now - w.start).count();
  const double frames = static_cast<double>(w.frames);
  stats.fps = seconds > 0 ? frames / seconds : 0;
  stats.field_hz = frames / std::max(w.emulated_seconds, 1e-9);
  stats.core_ms = w.frames ? w.sum_ms / frames : 0;
  stats.core_max_ms = w.max_ms;
  stats.hook_counters = hook_counters(runner);
  // Low byte first: 0x34 followed by 0x12 gives 0x1234.
  stats.chunk = static_cast<std::uint16_t>(bus.scratchpad[0xE8] | (bus.scratchpad[0xE9] << 8));
  stats.mode = bus.scratchpad[0x43];
}

RemasterFrontend::RemasterFrontend(FrameRunner runner, std::shared_ptr<SharedState> shared)
    : runner_(std::move(runner)), shared_(std::move(shared)) {
  window_.start = Clock::now();
}

std::expected<void, std::string> RemasterFrontend::run_frame(corvane::Cpu& cpu, corvane::Bus& bus,
                                                             std::uint64_t frame, std::uint16_t pad) {
  const auto start = Clock::now();
  const std::uint64_t before = bus.cycle;
  auto ran = remaster::run_frame(runner_, cpu, bus, frame, pad);
  const auto now = Clock::now();
  window_.add(ms_since(start, now), emulated_seconds(before, bus.cycle));
  // The window closes at the first frame that ends a second or more after it began, so rates are
  // divided by the real span and not by one second.
  if (now - window_.start >= std::chrono::seconds(1)) {
    with_stats(*shared_, [&](RunStats& s) {
      s.frames = frame + 1;
      publish_window(s, window_, now, runner_, bus);
    });
    window_ = StatsWindow{.start = now};
  }
  // Returned only after the timings are recorded, so a failed frame still counts in the window.
  return ran;
}

// The new Cpu needs its hook addresses marked every time, even for the same disc. The disc is
// published only when the pointer changes, so a plain restart doesn't announce a new one.
void RemasterFrontend::machine_replaced(corvane::Cpu& cpu, const std::shared_ptr<host::RawDisc>& disc) {
  install_hook_addresses(runner_, cpu);
  if (disc != disc_) {
    disc_ = disc;
    set_disc(*shared_, disc);
  }
}

void RemasterFrontend::patches_changed() { shared_->disc_generation.fetch_add(1); }

std::expected<void, std::string> RemasterFrontend::raise_window() {
  shared_->show_request.store(1);
  return {};
}

std::string RemasterFrontend::host_name() { return std::string(kRemasterName); }

// Returns an error if the disc, the machine or the hook table can't be set up or a frame fails; a
// requested stop returns success. Hooks are installed before the first frame so that none of its
// hits are missed.
std::expected<void, std::string> emulator_thread(const std::filesystem::path& disc_path, bool new_game,
                                                 std::shared_ptr<SharedState> shared, TickSender ticks,
                                                 std::unique_ptr<NativeHooks> hooks,
                                                 std::shared_ptr<host::AudioBackend> audio) {
  auto image = host::open_disc_image(disc_path);
  if (!image) return std::unexpected(std::move(image.error()));
  std::shared_ptr<host::RawDisc> disc = host::new_raw_disc(std::move(*image), 0);
  set_disc(*shared, disc);
  auto machine = host::new_machine(disc);
  if (!machine) return std::unexpected(std::move(machine.error()));
  corvane::Cpu& cpu = *machine->cpu;
  corvane::Bus& bus = *machine->bus;
  auto runner = build_frame_runner(shared, std::move(ticks), std::move(hooks), new_game);
  if (!runner) return std::unexpected(std::move(runner.error()));
  install_hook_addresses(*runner, cpu);

  std::unique_ptr<host::AudioOutput> sound;
  if (audio) {
    // Failing to open sound isn't an error: the pointer stays null and the game runs silently.
    // Every later use tests it.
    if (auto opened = host::open_audio_output(*audio, shared->sound)) sound = std::move(*opened);
  }

  Clock::time_point deadline = Clock::now();
  StatsWindow window{.start = deadline};
  std::uint64_t late = 0;
  std::uint64_t total = 0;
  while (shared->stop.load() == 0) {
    const auto frame_start = Clock::now();
    // The wait never returns early, so this measures overshoot: a frame counts as late when it
    // starts more than 16.9 ms past its deadline. The count covers the whole run and isn't reset
    // with the window.
    if (frame_start > deadline + std::chrono::nanoseconds(16'900'000)) ++late;
    const std::uint64_t before = bus.cycle;
    // No pad is passed in this mode; buttons come from the shared word and the new-game presses.
    auto ran = run_frame(*runner, cpu, bus, total, 0);
    (void)corvane::spu_catch_up(bus);
    const std::vector<corvane::SamplePair> samples = corvane::spu_take_samples(bus.spu);
    if (!ran) return std::unexpected(std::move(ran.error()));
    const double frame_ms = ms_since(frame_start, Clock::now());
    const double emulated = emulated_seconds(before, bus.cycle);
    if (sound) host::audio_push_samples(*sound, samples);
    ++total;
    window.add(frame_ms, emulated);
    if (frame_start - window.start >= std::chrono::seconds(1)) {
      with_stats(*shared, [&](RunStats& s) {
        s.frames = total;
        publish_window(s, window, frame_start, *runner, bus);
        s.late = late;
        if (sound) {
          const protocol::AudioStats a = host::audio_stats(*sound);
          s.underruns = a.underruns;
          s.queued_ms = a.queuedMs;
          s.sound_device = a.device;
        }
      });
      window = StatsWindow{.start = frame_start};
    }
    // Paces by the time the game thinks has passed, so 0.02 emulated seconds ask for a 20 ms step
    // whatever the frame cost to compute.
    const auto step = std::chrono::nanoseconds(static_cast<std::int64_t>(emulated * 1e9));
    deadline = next_deadline(deadline, step, Clock::now());
    wait_for_deadline(deadline);
  }
  if (sound) host::set_audio_paused(*sound, true);
  return {};
}

std::thread start_disc_emulator(const std::filesystem::path& disc_path, bool new_game,
                                std::shared_ptr<SharedState> shared, std::uint32_t scale) {
  // The native thread comes first because starting it yields the sender that the emulator thread
  // needs.
  TickSender ticks = start_native_thread(shared, scale);
  try {
    // The sender is moved in and then out again, which is why the lambda is mutable. Shared state
    // is held by value and so outlives the caller's copy.
    std::thread t([disc_path, new_game, shared, ticks = std::move(ticks)]() mutable {
      auto ended = emulator_thread(disc_path, new_game, shared, std::move(ticks), takeover_native_hooks(),
                                   host::new_sdl_audio_backend());
      // Only an error sets halted; a normal stop leaves it untouched.
      if (!ended) with_stats(*shared, [&](RunStats& s) { s.halted = std::move(ended.error()); });
    });
    name_thread(t, "tw-remaster-emu");
    return t;
  } catch (const std::system_error& e) {
    fatal("emulator thread", e);
  }
}

std::thread start_host_emulator(int protocol_fd, std::shared_ptr<SharedState> shared, std::uint32_t scale) {
  TickSender ticks = start_native_thread(shared, scale);
  try {
    std::thread t([protocol_fd, shared, ticks = std::move(ticks)]() mutable {
      // The hooks go in whatever the executable: they only record.
      auto runner = build_frame_runner(shared, std::move(ticks), takeover_native_hooks(), false);
      if (!runner) {
        with_stats(*shared, [&](RunStats& s) { s.halted = std::move(runner.error()); });
      } else {
        RemasterFrontend frontend(std::move(*runner), shared);
        // The runner plays the sound the editor's Play page sets (SetVolume).
        host::RunnerOptions options;
        options.audio_backend = host::new_sdl_audio_backend();
        // The outbox exists only once the runner is serving, so it is handed over through this
        // callback, under the lock that guards it for other threads.
        host::serve_host(frontend, [&](host::HostOutbox outbox) {
          const std::lock_guard lock(shared->host_outbox_lock);
          shared->host_outbox = std::move(outbox);
        }, protocol_fd, std::move(options));
      }
      // Reached on both paths, so a refused hook table also reports the host as done and closes
      // the descriptor.
      shared->host_done.store(1);
      ::close(protocol_fd);
    });
    name_thread(t, "tw-remaster-emu");
    return t;
  } catch (const std::system_error& e) {
    fatal("emulator thread", e);
  }
}

}  // namespace tw::remaster
