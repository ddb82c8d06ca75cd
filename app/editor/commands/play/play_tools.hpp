#pragma once
// The agents' play tools over the Play screen's session operations:
//
//   play_start       the game on the project (or a build as built), restarted
//                    when it runs another image; from the village snapshot
//                    unless `village` is false, waiting while a boot run
//                    takes the Knight to the village
//   play_status      the session's status, condensed
//   play_press       pad buttons held for some frames
//   play_warp        the game sent to a chunk (inproc_warp), x and z the
//                    Knight's landing point there
//   play_sync        the project's edits laid over the running disc
//                    (inproc_sync), the game re-entering its chunk unless
//                    reload is false
//   play_screenshot  the game's picture as a 640 x 480 PNG
//   play_stop        the session stopped and its memory card saved
//   walk_design      a house design walked in the game, or the walk left
//
// play_start, play_status and play_press answer the same small status
// object. None of them changes the project, so none takes the agents' edit
// lock. Handed to the agent server by register_play_tools at startup.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "editor/commands/play/play_status.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/tool_args.hpp"

namespace tw::editor::commands {

// {running, paused, runs ("project", "build #N" or null), booting, chunk,
// knight [x, height, z], frame, fps (one decimal), error}.
core::json::Value play_status_json(const PlayStatus& status);

// How long play_start waits for the village: an agent's default request
// limit is a minute, so the start answers before it and play_status goes on.
inline constexpr std::chrono::milliseconds kVillageWaitLimit{50'000};
inline constexpr std::chrono::milliseconds kVillagePoll{250};

// What the wait for the village reads the game with, and its clock.
struct VillageWait {
  std::function<PlayStatus()> status;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
};
// Frames the opening may play without naming any chunk before the wait gives
// up on it: twice what the retail opening takes to reach the village.
inline constexpr std::uint64_t kOpeningFrameLimit = 6'000;

// Every 250 ms a status, until one names a chunk and no boot run goes on,
// or more than `limit` has passed: the last one read. The opening that can't
// reach the village ends the wait sooner, as PLAY_NO_VILLAGE: a status that
// carries an error (the boot run's), or kOpeningFrameLimit frames played
// since the first status with no chunk named at all.
core::CommandResult<PlayStatus> wait_for_village(const VillageWait& wait,
                                                 std::chrono::milliseconds limit = kVillageWaitLimit);

// What play_start does once the start answered: reply with that status (no
// village asked, or the game stands on a field map), wait for the boot run
// under way, or start one (a game on no field map, new or already running).
enum class VillageStep { Reply, Wait, Boot };
VillageStep village_step(const PlayStatus& started, bool village);

// A start that couldn't reach the village: the game it started is stopped as
// Stop stops it (the Play screen told), and the refusal says so.
core::CommandError village_refused(dispatch::App& app, InProc& inproc, core::CommandError error);

core::CommandResult<mcp::ToolOutput> play_start_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_status_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_press_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_warp_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_sync_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_screenshot_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> play_stop_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> walk_design_tool(dispatch::App& app, const core::json::Value& arguments);

// The landing point of play_warp and emulator_warp: x and z, or none; one of them alone is
// BAD_ARGUMENTS "Give both x and z, or neither.".
core::CommandResult<std::optional<std::array<std::int16_t, 2>>> warp_landing_point(const mcp::WarpArgs& args);

void register_play_tools();

}  // namespace tw::editor::commands
