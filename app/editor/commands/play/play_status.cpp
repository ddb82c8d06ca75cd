/*
 * Gathers the Play status from the InProc state, the running session and one bounded read of the
 * game's memory. What holds without a game (sound, views, gamepads, the last stop's reason) is
 * filled first, and with no session the status ends there. Otherwise the memory read is turned
 * into a look at the field, a silent host is noted, and the session's parts are copied, with their
 * locks taken one after another and not nested.
 */
#include "editor/commands/play/play_status.hpp"

#include <filesystem>
#include <system_error>

#include "tw-core/savestate/field_state.hpp"
#include "tw-emu/game_memory.hpp"

namespace tw::editor::commands {

namespace {

// Low byte first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1. The caller must make sure that
// `at + 1` is inside the bytes.
std::int16_t s16_at(const protocol::Bytes& b, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at] | b[at + 1] << 8));
}

// Clears `flag` when the scope ends.
struct Reading {
  std::atomic<bool>& flag;
  ~Reading() { flag.store(false); }
};

}  // namespace

GameLook game_look(const protocol::reply::Batch& batch) {
  GameLook look;
  look.frame = batch.frame;
  const auto raw = emu::decode_scratchpad(batch.reads[0], batch.reads[1]);
  look.field = emu::field_state_text(raw);
  const auto parsed = core::savestate::parse_field_state(look.field);
  // Off a field map, or when the text doesn't parse, chunk and place stay empty while the text
  // itself is still shown.
  if (parsed && core::savestate::field_state_on_field(*parsed)) {
    look.chunk = parsed->cur;
    look.knight = std::array{s16_at(batch.reads[2], 0), s16_at(batch.reads[2], 2), s16_at(batch.reads[2], 4)};
  }
  return look;
}

bool note_silent_host(PlaySession& session, std::chrono::steady_clock::time_point now) {
  if (session.paused.load() || session.stop.load()) return false;
  const std::chrono::steady_clock::duration since(session.last_report_ns.load());
  // Exactly 5 s already counts as silence; 4.999 s doesn't.
  if (now - std::chrono::steady_clock::time_point(since) < kSilenceLimit) return false;
  const std::lock_guard lock(session.error_mutex);
  session.error = kStoppedAnswering;
  return true;
}

PlayStatus session_status(InProc& inproc, std::chrono::milliseconds read_limit) {
  PlayStatus status;
  const PlaySound sound = inproc.sound_state();
  status.volume = sound.volume;
  status.muted = sound.muted;
  status.views = static_cast<std::uint32_t>(inproc.views()->count());
  if (const auto pads = inproc.started_gamepads()) {
    for (const auto& pad : pads->connected_pads()) status.gamepads.push_back(pad.name);
  }
  status.stopped = inproc.stopped();
  auto running = inproc.running_session();
  if (!running) {
    status.remaster_blocked = "Start the game first.";
    return status;
  }
  PlaySession& session = *running->session;

  // One read of the game's memory per session at a time; a status that
  // finds one under way, or whose read fails, shows no field state.
  std::optional<GameLook> look;
  // `exchange` hands back the old value, so only the caller that found false reads. `Reading` is
  // made inside the branch: made outside, a status that lost would clear the winner's flag.
  if (!session.status_reading.exchange(true)) {
    const Reading reading{session.status_reading};
    const auto addresses = core::savestate::current_game_addresses();
    // The order is what `game_look` indexes: scratchpad 0, slots 1, Knight 2. Six bytes are three
    // 16-bit coordinates.
    auto batch = running->host.read_ranges(
        {{emu::kScratchpad, emu::kScratchpadRead}, {addresses.chunk_slots, emu::kSlotTableBytes}, {addresses.knight, 6}},
        read_limit);
    if (batch) look = game_look(*batch);
  }
  // Comes before the error is copied below, so the status that finds the silence also reports it.
  note_silent_host(session, std::chrono::steady_clock::now());

  std::optional<protocol::RunnerStatus> host_stats;
  {
    const std::lock_guard lock(session.host_stats_mutex);
    host_stats = session.host_stats;
  }
  {
    const std::lock_guard lock(session.stats_mutex);
    status.stats = session.stats;
  }
  if (look) {
    status.stats.frames = look->frame;
    status.field_text = look->field;
    status.chunk = look->chunk;
    status.knight = look->knight;
  }
  // A count of 0 from the host, or no report yet, falls back to the session's own.
  status.sectors = host_stats && host_stats->disc_sectors != 0 ? host_stats->disc_sectors : session.sectors;
  if (host_stats && host_stats->has_machine) {
    status.patched = host_stats->disc_patched;
  } else {
    const std::lock_guard lock(session.patches_mutex);
    status.patched = session.patches.size();
  }
  if (host_stats) {
    status.reads = host_stats->disc_reads;
    status.patched_reads = host_stats->disc_patched_reads;
  }
  {
    const std::lock_guard lock(session.error_mutex);
    status.error = session.error;
  }
  status.card_saved = session.card.saved();
  status.card_error = session.card.error();
  {
    const std::lock_guard lock(session.walk_mutex);
    if (session.walk) status.walk = session.walk->info;
  }
  std::error_code ec;
  // The `ec` form answers false on a file system error instead of throwing.
  status.state_saved = !session.state_file.empty() && std::filesystem::exists(session.state_file, ec);
  status.state_file = session.state_file.string();
  status.card_file = session.card.path().string();
  status.remaster_blocked = remaster_availability(session.exe_refusal);
  status.running = true;
  status.paused = session.paused.load();
  status.booting = session.booting.load();
  status.remastered = session.remastered.load();
  status.build = session.build;
  return status;
}

PlayStatus inproc_status(dispatch::CallContext&, InProc& inproc) { return session_status(inproc); }

}  // namespace tw::editor::commands
