/*
 * Plays a reset game through its opening in batches of kBootBatch frames and saves a snapshot once
 * the village has held steady. boot_to_village claims the session's booting flag and starts a
 * detached thread, where boot_run steps the game, looks at its memory and lets boot_check decide
 * whether to go on, save or give up. The outcome goes back through the session: the error text is
 * stored first, then booting falls. wait_for_field_map polls both fields, and then the game's own
 * field state.
 */
#include "editor/commands/play/boot.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-emu/game_memory.hpp"
#include "tw-emu/state_container.hpp"

namespace tw::editor::commands {

namespace {

constexpr std::uint16_t kStart = 0x0008;
constexpr std::uint16_t kCross = 0x4000;
constexpr std::uint32_t kRetailVillage = 78;
// Batches start at multiples of 10, so 2991 turns away the batch at 2990 and admits the one at
// 3000.
constexpr std::uint64_t kVillageCountsFrom = 2991;  // a batch that began before frame 3000
constexpr std::uint32_t kSteadyFrames = 50;
constexpr auto kFieldPoll = std::chrono::milliseconds(100);

// The boot thread writes this text while waiting callers read it, hence the lock.
void set_error(PlaySession& session, std::optional<std::string> text) {
  const std::lock_guard lock(session.error_mutex);
  session.error = std::move(text);
}

// The run's body up to its end: the error text it ends with, if any.
std::optional<std::string> boot_run(const emu::HostClient& host, PlaySession& session,
                                    std::chrono::steady_clock::time_point began) {
  // Paused first, the game moves on only through the StepFrames calls below, so batch_start counts
  // frames from the reset.
  if (auto ok = host.call_expect_ok(protocol::request::Pause{}); !ok) return ok.error();
  if (auto ok = host.call_expect_ok(protocol::request::Reset{}); !ok) return ok.error();
  if (session.stop.load()) return std::nullopt;
  const std::uint32_t slots = core::savestate::current_game_addresses().chunk_slots;
  const std::uint32_t village = session.village_chunk;
  BootProgress progress;
  for (;;) {
    // StepFrames takes the vector over, so each batch builds a new one. It stays all zero, no
    // button pressed, once seen_village is set.
    std::vector<std::uint16_t> pads(kBootBatch, 0);
    if (!progress.seen_village) {
      for (std::uint32_t i = 0; i < kBootBatch; ++i) pads[i] = boot_pad_word(progress.batch_start + i);
    }
    auto stepped = host.call(protocol::request::StepFrames{std::move(pads), true}, emu::kCallLimit);
    if (!stepped) return stepped.error();
    if (!std::holds_alternative<protocol::reply::Frame>(stepped->value)) return emu::unexpected_answer(*stepped);

    auto read = emu::read_field_state(host, slots);
    if (!read) return read.error();
    BootLook look;
    if (auto state = core::savestate::parse_field_state(emu::field_state_text(read->state))) {
      // The current chunk's number isn't enough: its slot, the number modulo 4, must also hold
      // that chunk and be loaded. For chunk 78 that is slot 2.
      look.at_village = state->cur == village && state->ids[village % 4] == village && state->loaded[village % 4];
      look.idle = core::savestate::field_state_idle(*state);
      // boot_check needs script_runs only when the game is idle in the village, so the extra host
      // call is made only then.
      if (look.at_village && look.idle) {
        auto script = emu::read_script_state(host, core::savestate::current_game_addresses().script_state);
        if (!script) return script.error();
        look.script_runs = script->running;
      }
    }
    switch (boot_check(progress, look, village)) {
      case BootStep::Snapshot: {
        // No frame is stepped between the look and this call, so the state saved is the one
        // boot_check accepted.
        auto got = host.call(protocol::request::SaveState{}, emu::kCallLimit);
        if (!got) return got.error();
        auto* state = std::get_if<protocol::reply::State>(&got->value);
        if (state == nullptr) return emu::unexpected_answer(*got);
        const auto container = emu::write_state_header(session.state_identity, state->frame, state->state);
        if (auto w = core::disc::write_file_atomic(session.state_file, container); !w) {
          return "\nsnapshot: " + w.error().message();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::fprintf(stderr, "[tw-emu] village snapshot saved after %.1f s\n", seconds);
        return std::nullopt;
      }
      case BootStep::TooLong:
        return fmt::format("the opening didn't reach the village in {} frames", kBootFrameLimit);
      case BootStep::Next:
        break;
    }
    // A stop request is seen between batches and ends the run without an error text.
    if (session.stop.load()) return std::nullopt;
  }
}

}  // namespace

std::uint16_t boot_pad_word(std::uint64_t frame) {
  // This test comes before the Cross rule, so the 8-frame presses stay apart after frame 2300 too:
  // 2300 % 120 is 20, which gives no button.
  if (frame < 600 || frame % 120 >= 8) return 0;
  if (frame >= 2300) return kCross;
  // Odd periods press Start: 600 / 120 is 5, so Start; 720 / 120 is 6, so Cross.
  return (frame / 120) % 2 == 1 ? kStart : kCross;
}

// A snapshot needs 50 steady frames counted by earlier checks, so six clean checks in a row: for a
// village other than 78 seen from the start, batches 0 to 40 count up to 50 and batch 50 answers
// Snapshot.
BootStep boot_check(BootProgress& p, const BootLook& look, std::uint32_t village) {
  if (!look.at_village) {
    p.steady_frames = 0;
  } else if (village == kRetailVillage && p.batch_start < kVillageCountsFrom) {
    p.steady_frames = 0;
    p.batch_start += kBootBatch;
    return BootStep::Next;
  } else {
    // This stays set even if the game leaves the village again, so the presses don't come back in
    // this run.
    if (village != kRetailVillage) p.seen_village = true;
    if (look.idle && !look.script_runs) {
      if (p.steady_frames >= kSteadyFrames) return BootStep::Snapshot;
      p.steady_frames += kBootBatch;
    } else {
      p.steady_frames = 0;
    }
  }
  // The batch at 11990 still leads to another; the one at 12000 is the last.
  if (p.batch_start > kBootFrameLimit - kBootBatch) return BootStep::TooLong;
  p.batch_start += kBootBatch;
  return BootStep::Next;
}

// Both arguments are held by value because the thread is detached: the shared_ptr keeps the
// session alive until the run ends.
void run_boot_to_village(emu::HostClient host, std::shared_ptr<PlaySession> session) {
  const auto began = std::chrono::steady_clock::now();
  auto error = boot_run(host, *session, began);
  if (error) set_error(*session, std::move(error));
  // The error is stored before this, so whoever sees booting false can already read how the run
  // ended.
  session->booting = false;
  // boot_run leaves the game paused on success and on failure alike, so it is resumed after both,
  // but not when the session is being stopped. paused changes only if the host agreed.
  if (!session->stop.load()) {
    if (host.call_expect_ok(protocol::request::Resume{})) session->paused = false;
  }
}

core::CommandResult<void> boot_to_village(const RunningSession& running) {
  // The exchange tests and claims in one step, so of two callers at once only one starts a thread;
  // the other gets success for the run already going.
  if (running.session->booting.exchange(true)) return {};
  set_error(*running.session, std::nullopt);
  try {
    std::thread thread([host = running.host, session = running.session] { run_boot_to_village(host, session); });
    pthread_setname_np(thread.native_handle(), "tw-emu-boot");
    thread.detach();
  } catch (const std::system_error& e) {
    // Without this a failed thread start would leave booting set, and later calls would take it
    // for a run in progress.
    running.session->booting = false;
    return std::unexpected(core::CommandError{"INPROC_THREAD", e.what()});
  }
  return {};
}

// Looks the session up afresh at each poll, so a game that goes away ends the wait with that
// error. The boot error is checked before anything else, and the field state is asked for only
// when no boot runs.
core::CommandResult<void> wait_for_field_map(InProc& inproc, std::uint64_t seconds, const PollClock& clock) {
  const auto began = clock.now();
  for (;;) {
    auto running = inproc.running_session();
    if (!running) return std::unexpected(std::move(running.error()));
    {
      const std::lock_guard lock(running->session->error_mutex);
      if (running->session->error) return std::unexpected(core::CommandError{"INPROC_BOOT", *running->session->error});
    }
    if (!running->session->booting.load()) {
      auto field = field_map_state(running->host);
      if (!field) return std::unexpected(std::move(field.error()));
      if (*field && core::savestate::field_state_idle(**field)) return {};
    }
    // The limit is tested after the look, so the game is looked at least once. With a clock moved
    // only by the sleeps, a 10 s wait gives up at 10.1 s.
    if (clock.now() - began > std::chrono::seconds(seconds)) {
      return std::unexpected(core::CommandError{
          "INPROC_NOT_ON_FIELD", fmt::format("The game didn't reach a field map in {} s.", seconds)});
    }
    clock.sleep(kFieldPoll);
  }
}

// Answers with the status once the run is started, or was already going, without waiting for the
// village.
core::CommandResult<PlayStatus> inproc_boot_village(dispatch::CallContext&, InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (auto started = boot_to_village(*running); !started) return std::unexpected(std::move(started.error()));
  return session_status(inproc);
}

void register_boot_commands(dispatch::CommandTable& table) {
  table.add_async("inproc_boot_village", &inproc_boot_village, dispatch::state<InProc>("inproc"));
}

}  // namespace tw::editor::commands
