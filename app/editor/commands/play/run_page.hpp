#pragma once
// A story page played in the running game: the project's edits synced in, a
// run point kept so the same page plays again from the same moment, the
// flags the page needs set, the game sent to the page's chunk, then the
// page's program started the way the game would (the Knight stepping on the
// scene's spot, its character taking its program, or the Knight running it).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct RunPageRequest {
  std::uint32_t pack = 0;
  std::optional<std::uint32_t> slot;
  std::uint32_t chunk = 0;
  std::optional<std::array<std::int16_t, 2>> spot;
  bool fresh = false;
  std::vector<std::uint16_t> set_flags;
  std::vector<std::uint16_t> clear_flags;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = RunPageRequest;
    return record<R>("RunPageRequest", field("pack", &R::pack), field("slot", &R::slot), field("chunk", &R::chunk),
                     field("spot", &R::spot), field("fresh", &R::fresh, defaulted),
                     field("setFlags", &R::set_flags, defaulted), field("clearFlags", &R::clear_flags, defaulted));
  }
};

struct RunPageResult {
  bool started = false;
  std::string how;
  bool restored = false;
  std::vector<std::uint16_t> flags;
  std::vector<std::string> changed;
  std::uint64_t ms = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = RunPageResult;
    return record<R>("RunPageResult", field("started", &R::started), field("how", &R::how),
                     field("restored", &R::restored), field("flags", &R::flags), field("changed", &R::changed),
                     field("ms", &R::ms));
  }
};

// How long the page runner waits.
inline constexpr std::uint64_t kPageFieldWaitSeconds = 60;
inline constexpr std::uint64_t kPageSettleWaitSeconds = 10;
inline constexpr std::chrono::milliseconds kPageTakeLimit{4'000};
inline constexpr std::chrono::milliseconds kPageBeginLimit{1'500};

// The body of inproc_run_page after its chunk check, on the given clock.
core::CommandResult<RunPageResult> run_story_page(state::AppState& app, world::WorldCache& cache, InProc& inproc,
                                                  const RunPageRequest& req,
                                                  const PollClock& clock = PollClock::steady());

core::CommandResult<RunPageResult> inproc_run_page(dispatch::CallContext& ctx, state::AppState& app,
                                                   world::WorldCache& cache, InProc& inproc,
                                                   const RunPageRequest& req);

void register_run_page_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
