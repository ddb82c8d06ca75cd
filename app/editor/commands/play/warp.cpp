/*
 * Moves a running game to a chunk and puts the Knight on ground there, by asking the host and then
 * polling until the game has settled. A warp has two waits with separate limits: first for the
 * request to be taken, then for the chunk to stand loaded and idle. Placement comes after arrival
 * and polls in the same way. Host failures come back as errors, while a timeout or being off the
 * field is a warp outcome that callers interpret themselves. The waits read time and sleep through
 * a clock object, so they can run on something other than real time.
 */
#include "editor/commands/play/warp.hpp"

#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/world/serving.hpp"
#include "tw-core/world/chunk_summary.hpp"
#include "tw-emu/game_memory.hpp"

namespace tw::editor::commands {

namespace {

using core::savestate::FieldState;

// The state's text parsed, as the bridge reads it too.
std::optional<FieldState> parsed(const emu::FieldRead& read) {
  return core::savestate::parse_field_state(emu::field_state_text(read.state));
}

// The chunk stands loaded in its slot.
bool holds_loaded(const FieldState& s, std::uint32_t chunk) {
  // Slots are shared by chunk number modulo 4: 78 and 82 both use slot 2, so the id must match
  // before the loaded flag means anything.
  return s.ids[chunk % 4] == chunk && s.loaded[chunk % 4];
}

}  // namespace

PollClock PollClock::steady() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

// Three results: an error when the host can't be read, an empty value when the text doesn't parse
// or the game is off a field map, and the state otherwise.
core::CommandResult<std::optional<FieldState>> field_map_state(const emu::HostClient& host) {
  const auto addresses = core::savestate::current_game_addresses();
  auto read = emu::read_field_state(host, addresses.chunk_slots);
  if (!read) return std::unexpected(inproc_failed(std::move(read.error())));
  auto state = parsed(*read);
  if (!state || !core::savestate::field_state_on_field(*state)) return std::optional<FieldState>();
  return state;
}

core::CommandResult<WarpOutcome> warp_and_wait(const emu::HostClient& host, std::optional<std::uint32_t> target,
                                               std::span<const std::uint32_t> reload, const PollClock& clock) {
  const auto began = clock.now();
  auto field = field_map_state(host);
  if (!field) return std::unexpected(std::move(field.error()));
  if (!*field) return WarpOutcome{WarpOutcome::Kind::NotOnField, target.value_or(0)};
  // Without a target the game is sent to the chunk it is on, which makes it enter that chunk
  // again.
  const std::uint32_t chunk = target.value_or((*field)->cur);
  for (;;) {
    // A false result means the request wasn't taken this time, so it is made again after a pause;
    // the limit is checked after the attempt, which guarantees at least one.
    auto applied = emu::request_warp(host, core::savestate::current_game_addresses().chunk_slots, chunk, reload);
    if (!applied) return std::unexpected(inproc_failed(std::move(applied.error())));
    if (*applied) break;
    if (clock.now() - began > kRequestLimit) return WarpOutcome{WarpOutcome::Kind::TimedOut, chunk};
    clock.sleep(kPollPeriod);
  }
  // The arrival limit counts from here, so time spent waiting for the request to be taken doesn't
  // shorten it.
  const auto taken = clock.now();
  // When the target is the current chunk, the state from before the warp can already meet the test
  // below; the first wait gives the game time to leave it.
  clock.sleep(kArrivalFirstWait);
  for (;;) {
    auto read = emu::read_field_state(host, core::savestate::current_game_addresses().chunk_slots);
    if (!read) return std::unexpected(inproc_failed(std::move(read.error())));
    const auto state = parsed(*read);
    // Being current isn't enough: the slot must also hold the chunk loaded and the game be idle.
    // Text that doesn't parse counts as not yet.
    if (state && state->cur == chunk && holds_loaded(*state, chunk) && core::savestate::field_state_idle(*state)) {
      return WarpOutcome{WarpOutcome::Kind::Arrived, chunk};
    }
    clock.sleep(kPollPeriod);
    if (clock.now() - taken > kSettleLimit) return WarpOutcome{WarpOutcome::Kind::TimedOut, chunk};
  }
}

core::CommandResult<void> place_knight_when_idle(const emu::HostClient& host, std::int16_t x, std::int16_t height,
                                                 std::int16_t z, const PollClock& clock) {
  const auto began = clock.now();
  for (;;) {
    const auto addresses = core::savestate::current_game_addresses();
    auto applied = emu::place_knight(host, addresses.chunk_slots, addresses.knight, x, height, z);
    if (!applied) return std::unexpected(inproc_failed(std::move(applied.error())));
    if (*applied) return {};
    if (clock.now() - began > kPlaceLimit) {
      return std::unexpected(
          core::CommandError{"INPROC_PLACE_TIMEOUT", "The game didn't settle for 6 s, so the Knight wasn't moved."});
    }
    clock.sleep(kPollPeriod);
  }
}

// Works from the editor's current disc, without asking the running game; the caller picks the
// error code for missing ground.
core::CommandResult<core::world::StandSpot> knight_spot_near(state::AppState& app, world::WorldCache& cache,
                                                             std::uint32_t chunk, std::array<std::int16_t, 2> at,
                                                             const char* no_ground_code) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto map = world::load_chunk_walk_map(cache, app, disc, chunk, {});
  if (!map) return std::unexpected(core::to_command_error(map.error()));
  const auto found = core::world::find_stand_spot(*map, at[0], at[1]);
  if (!found) {
    return std::unexpected(core::CommandError{
        no_ground_code,
        fmt::format("Chunk {} has no ground the Knight can stand on near x {}, z {}.", chunk, at[0], at[1])});
  }
  return *found;
}

core::CommandResult<redux::WarpResult> warp_running_game(state::AppState& app, world::WorldCache& cache,
                                                         InProc& inproc, std::uint32_t chunk,
                                                         std::optional<std::array<std::int16_t, 2>> at,
                                                         const PollClock& clock) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  if (running->session->paused.load()) {
    return std::unexpected(core::CommandError{"INPROC_PAUSED", "Resume the game first: it warps while running."});
  }
  std::optional<core::world::StandSpot> spot;
  if (at) {
    // Found before anything is sent to the game, so a place without ground leaves the game where
    // it was.
    auto found = knight_spot_near(app, cache, chunk, *at, "INPROC_NO_GROUND");
    if (!found) return std::unexpected(std::move(found.error()));
    spot = *found;
  }
  const emu::HostClient& host = running->host;
  auto field = field_map_state(host);
  if (!field) return std::unexpected(std::move(field.error()));
  const core::CommandError not_on_field{"INPROC_NOT_ON_FIELD", "The game isn't on a field map."};
  if (!*field) return std::unexpected(not_on_field);

  bool timed_out = false;
  // The warp is skipped when a spot was asked for and the chunk is loaded already: then moving the
  // Knight suffices. Without a spot, naming the current chunk enters it again.
  const bool already_there = spot && (*field)->cur == chunk && holds_loaded(**field, chunk);
  if (!already_there) {
    auto outcome = warp_and_wait(host, chunk, {}, clock);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (outcome->kind == WarpOutcome::Kind::NotOnField) return std::unexpected(not_on_field);
    // Kept for later instead of returned at once, so that the final read can tell the user which
    // chunk the game is on.
    timed_out = outcome->kind == WarpOutcome::Kind::TimedOut;
  }
  if (spot && !timed_out) {
    const auto addresses = core::savestate::current_game_addresses();
    const auto began = clock.now();
    for (;;) {
      // The same polling as place_knight_when_idle, with a message that also names the chunk,
      // since the game is already on it by now.
      auto applied = emu::place_knight(host, addresses.chunk_slots, addresses.knight, spot->x, spot->h, spot->z);
      if (!applied) return std::unexpected(inproc_failed(std::move(applied.error())));
      if (*applied) break;
      if (clock.now() - began > kPlaceLimit) {
        return std::unexpected(core::CommandError{
            "INPROC_PLACE_TIMEOUT",
            fmt::format("The game is on chunk {}, but it didn't settle for 6 s, so the Knight wasn't moved.", chunk)});
      }
      clock.sleep(kPollPeriod);
    }
  }
  auto last = field_map_state(host);
  if (!last) return std::unexpected(std::move(last.error()));
  if (timed_out) {
    const std::string where = *last ? std::to_string((*last)->cur) : std::string("no field map");
    return std::unexpected(core::CommandError{
        "INPROC_WARP_TIMEOUT", fmt::format("The game didn't arrive on chunk {} (it is on {}).", chunk, where)});
  }
  redux::WarpResult result;
  if (*last) result.chunk = (*last)->cur;
  result.arrived = true;
  result.at = spot;
  return result;
}

core::CommandResult<redux::WarpResult> inproc_warp(dispatch::CallContext&, state::AppState& app,
                                                   world::WorldCache& cache, InProc& inproc, std::uint32_t chunk,
                                                   std::optional<std::array<std::int16_t, 2>> at) {
  // An id out of range is refused here, before the session or the disc is looked at.
  if (auto range = core::world::check_chunk_id(chunk); !range) return std::unexpected(range.error());
  return warp_running_game(app, cache, inproc, chunk, at);
}

void register_warp_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  table.add_async("inproc_warp", &inproc_warp, dispatch::state<state::AppState>("state"),
                  dispatch::state<world::WorldCache>("world"), dispatch::state<InProc>("inproc"),
                  arg<std::uint32_t>("chunk"), arg<std::optional<std::array<std::int16_t, 2>>>("at"));
}

}  // namespace tw::editor::commands
