#pragma once
// The house walk: a house design built with its inside into scratch new
// areas of a private view of the game, laid over the running disc with the
// project's own changes, its EXE changes written into the game's memory, and
// the Knight sent to the front door; the walk's end takes him back to where
// the first walk began and lays the project's image again. Nothing of a walk
// is ever staged in the project.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/shell/ipc.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/world/map/chunk_views.hpp"

namespace tw::editor::commands {

// The answer of inproc_walk.
struct WalkResult {
  WalkInfo walk;
  std::optional<core::world::StandSpot> at;
  bool restarted = false;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkResult>("WalkResult", field("walk", &WalkResult::walk), field("at", &WalkResult::at),
                              field("restarted", &WalkResult::restarted), field("ms", &WalkResult::ms));
  }
};

// A house built into a private view of the game: the scratch ids (the
// outside first), the view with the house's files staged in it, the report's
// build parts and where the Knight arrives outside.
struct WalkBuild {
  std::vector<std::uint32_t> areas;
  std::unique_ptr<state::AppState> view;
  std::unique_ptr<world::WorldCache> cache;  // the view's own
  WalkInfo info;
  std::array<std::int16_t, 2> arrival{};
};

// The first free new-area ids, one for the outside and one per storey of the
// inside, ascending. AREA_FULL "Every new-area id is taken: there is nowhere
// to stand the house.".
core::CommandResult<std::vector<std::uint32_t>> pick_scratch_areas(state::AppState& app,
                                                                   const core::house::HouseDesign& design);

// HOUSE_DESIGN with the design's first error, NO_DISC, and the errors of the
// house, chunk, staging and inside builds. Stages nothing in the project.
core::CommandResult<WalkBuild> build_walk_view(state::AppState& app, const core::house::HouseDesign& design,
                                               const std::vector<std::uint32_t>& areas, std::uint32_t pack);

// Every maximal run of differing bytes past the 2048-byte header, at the
// old EXE's load address, ascending. EXE_BAD, WALK_EXE_SIZE "The walk changed
// the EXE's size, which a running game can't take.".
core::CommandResult<std::vector<MemoryWrite>> diff_exe_pokes(core::ByteSpan old_exe, core::ByteSpan new_exe);

// The game's memory made to hold `to` where it holds `from` (EXEs of one
// size), then `wanted` made the session's patch set. Should that exchange
// fail, the memory gets `from`'s bytes back and the answer is the exchange's
// error.
core::CommandResult<void> lay_walk_image(const emu::HostClient& host, PlaySession& session, const core::Bytes& from,
                                         const core::Bytes& to, SectorMap wanted);

// Starts the game anew on the project's image (at least `min_sectors` long)
// and waits up to 90 s of `clock` until it stands on a field map.
core::CommandResult<void> restart_session(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                          std::uint32_t min_sectors, const PollClock& clock = PollClock::steady());

inline constexpr char kWalkEvent[] = "inproc://walk";

core::CommandResult<WalkResult> walk_house(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                           const core::house::HouseDesign& design,
                                           const PollClock& clock = PollClock::steady());
core::CommandResult<PlayStatus> end_house_walk(state::AppState& app, InProc& inproc,
                                               const shell::EventSink& events,
                                               const PollClock& clock = PollClock::steady());

core::CommandResult<WalkResult> inproc_walk(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                            const core::house::HouseDesign& design);
core::CommandResult<PlayStatus> inproc_walk_end(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc);

void register_house_walk_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
