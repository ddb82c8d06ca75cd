#pragma once
// Warp and place in the running game: whether it stands on a field map, a
// warp request with the wait for the game to settle on the chunk, and the
// Knight put on a point as soon as the game is idle; the body of
// inproc_warp. Every change is a guarded request the game takes on its own
// frames, polled every 20 ms on the caller's clock.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "editor/commands/play/inproc.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/redux/live.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/world/map/chunk_views.hpp"
#include "tw-emu/host_client.hpp"

namespace tw::editor::commands {

// The clock the polling commands wait on; tests give one whose sleep only
// moves its own time on.
struct PollClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  static PollClock steady();
};

inline constexpr std::chrono::milliseconds kPollPeriod{20};
inline constexpr std::chrono::milliseconds kArrivalFirstWait{100};
inline constexpr std::chrono::milliseconds kRequestLimit{6'000};
inline constexpr std::chrono::milliseconds kSettleLimit{8'000};
inline constexpr std::chrono::milliseconds kPlaceLimit{6'000};

struct WarpOutcome {
  enum class Kind { NotOnField, Arrived, TimedOut };
  Kind kind = Kind::NotOnField;
  std::uint32_t chunk = 0;
  friend bool operator==(const WarpOutcome&, const WarpOutcome&) = default;
};

// The game's field state when it stands on a field map (its chunk loaded in
// its slot, not in mode 2); none otherwise. INPROC_FAILED.
core::CommandResult<std::optional<core::savestate::FieldState>> field_map_state(const emu::HostClient& host);

// Asks the game to enter `target` (none: the chunk it stands on), emptying
// the slots of the `reload` chunks, and waits until it has settled there:
// 6 s for the request to be taken, then 8 s. INPROC_FAILED.
core::CommandResult<WarpOutcome> warp_and_wait(const emu::HostClient& host, std::optional<std::uint32_t> target,
                                               std::span<const std::uint32_t> reload,
                                               const PollClock& clock = PollClock::steady());

// Stands the Knight on the point once the game is idle, within 6 s:
// INPROC_PLACE_TIMEOUT "The game didn't settle for 6 s, so the Knight wasn't
// moved.", INPROC_FAILED.
core::CommandResult<void> place_knight_when_idle(const emu::HostClient& host, std::int16_t x, std::int16_t height,
                                                 std::int16_t z, const PollClock& clock = PollClock::steady());

// The stand spot nearest to `at` in the chunk as the project has it;
// `no_ground_code` with "Chunk {chunk} has no ground the Knight can stand on
// near x {x}, z {z}." when there is none. NO_DISC and the chunk's read errors.
core::CommandResult<core::world::StandSpot> knight_spot_near(state::AppState& app, world::WorldCache& cache,
                                                             std::uint32_t chunk, std::array<std::int16_t, 2> at,
                                                             const char* no_ground_code);

// inproc_warp after its chunk check, on the given clock.
core::CommandResult<redux::WarpResult> warp_running_game(state::AppState& app, world::WorldCache& cache,
                                                         InProc& inproc, std::uint32_t chunk,
                                                         std::optional<std::array<std::int16_t, 2>> at,
                                                         const PollClock& clock = PollClock::steady());

core::CommandResult<redux::WarpResult> inproc_warp(dispatch::CallContext& ctx, state::AppState& app,
                                                   world::WorldCache& cache, InProc& inproc, std::uint32_t chunk,
                                                   std::optional<std::array<std::int16_t, 2>> at);

void register_warp_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
