/*
 * Answers the agents' play tool calls: a body reads the JSON arguments it takes into a typed
 * struct, runs the matching session operation, and turns the outcome into the reply or passes the
 * error on. The bodies work on the one InProc kept in app.states, so a game started by one call is
 * the game the next one presses, warps or stops. play_start_tool has the longest path: it stops a
 * game on another image, starts the wanted one, lets village_step choose, and may then poll
 * through wait_for_village. A boot or wait that fails there goes through village_refused, which
 * stops the game.
 */
#include "editor/commands/play/play_tools.hpp"

#include <cmath>
#include <string>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/boot.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/play/play_input.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/commands/play/house_walk.hpp"
#include "editor/commands/houses/house_library.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::commands {

namespace json = core::json;
namespace house = core::house;

namespace {

// An InProc has to be in app.states before a tool body runs, as the pointer found is dereferenced
// at once.
InProc& play_tool_session(dispatch::App& app) { return *app.states.find<InProc>(); }

mcp::ToolOutput play_status_reply(const PlayStatus& status) { return mcp::ToolOutput(play_status_json(status)); }

constexpr int kPressFramesByDefault = 6;

}  // namespace

json::Value play_status_json(const PlayStatus& status) {
  json::Object out;
  out.insert_or_assign("running", status.running);
  out.insert_or_assign("paused", status.paused);
  // Null unless a game runs, whatever build says: a status with build 3 and running false gives
  // null, not "build #3".
  json::Value runs(nullptr);
  if (status.running) runs = status.build ? "build #" + std::to_string(*status.build) : std::string("project");
  out.insert_or_assign("runs", std::move(runs));
  out.insert_or_assign("booting", status.booting);
  out.insert_or_assign("chunk", status.chunk ? json::Value(*status.chunk) : json::Value(nullptr));
  json::Value knight(nullptr);
  if (status.knight) {
    json::Array at;
    for (const std::int16_t v : *status.knight) at.emplace_back(static_cast<std::int64_t>(v));
    knight = std::move(at);
  }
  out.insert_or_assign("knight", std::move(knight));
  out.insert_or_assign("frame", status.stats.frames);
  // One decimal, halves away from zero.
  out.insert_or_assign("fps", std::round(status.stats.fps * 10.0) / 10.0);
  // With no game, why the last one stopped when it didn't stop by Stop.
  const std::optional<std::string>& error = status.error || status.running ? status.error : status.stopped;
  // The || binds tighter than the ?:, so the stop reason is used only with no error and no game. A
  // running game whose status still carries an old stop reason reports null.
  out.insert_or_assign("error", error ? json::Value(*error) : json::Value(nullptr));
  return out;
}

// Polls with three checks in a fixed order: an error first, so it's refused even on a status that
// names a chunk; then the opening's frame limit; then success or the time limit. Running out of
// time isn't a failure: the last status is returned as it is, perhaps with booting still true.
core::CommandResult<PlayStatus> wait_for_village(const VillageWait& wait, std::chrono::milliseconds limit) {
  const auto began = wait.now();
  // The base is the first frame count read, not zero, as the game may have been running before:
  // with 500 at the first read, the opening is given up at 6500.
  std::optional<std::uint64_t> first_frame;
  bool named_a_chunk = false;
  for (;;) {
    wait.sleep(kVillagePoll);
    PlayStatus status = wait.status();
    if (status.error) {
      return std::unexpected(core::CommandError{
          "PLAY_NO_VILLAGE", fmt::format("The game couldn't be played to the village: {}.", *status.error)});
    }
    if (!first_frame) first_frame = status.stats.frames;
    // Once set, this stays set when a later status names no chunk. It's updated before the limit
    // is tested, so a chunk first seen on the read that reaches the limit still counts.
    named_a_chunk = named_a_chunk || status.chunk.has_value();
    if (!named_a_chunk && status.stats.frames >= *first_frame + kOpeningFrameLimit) {
      return std::unexpected(core::CommandError{
          "PLAY_NO_VILLAGE",
          fmt::format("The opening played {} frames without reaching any field map, so it can't reach the village "
                      "on this disc; start with village false to see what the game shows.",
                      status.stats.frames - *first_frame)});
    }
    // Strictly more than the limit: with 250 ms sleeps and instant reads, the read at 50 s goes
    // round again and the one at 50.25 s is returned.
    if ((status.chunk && !status.booting) || wait.now() - began > limit) return status;
  }
}

VillageStep village_step(const PlayStatus& started, bool village) {
  if (!village || started.chunk) return VillageStep::Reply;
  return started.booting ? VillageStep::Wait : VillageStep::Boot;
}

core::CommandError village_refused(dispatch::App& app, InProc& inproc, core::CommandError error) {
  // A session that no longer runs is left alone and no event is sent for it. The stop comes before
  // the event, so a listener that then asks for the status finds no game.
  if (session_status(inproc).running) {
    stop_session(inproc);
    app.events.emit(kRunningEvent, "false");
  }
  error.message += " The game it started was stopped.";
  return error;
}

core::CommandResult<mcp::ToolOutput> play_start_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::PlayStartArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const bool village = args->village.value_or(true);
  InProc& inproc = play_tool_session(app);

  // A game on another image (the project, or another build) makes way.
  const PlayStatus before = session_status(inproc);
  // Both sides are optional, with none meaning the project: a project game and a call without
  // build compare equal and the game goes on, while build 3 against none differs. The old game is
  // stopped before the new start is tried, so a refused start doesn't bring it back.
  if (before.running && before.build != args->build) {
    stop_session(inproc);
    app.events.emit(kRunningEvent, "false");
  }
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_start");
  auto started = inproc_start(ctx, *app.states.find<state::AppState>(), inproc, village, args->build);
  if (!started) return std::unexpected(std::move(started.error()));
  const VillageStep step = village_step(*started, village);
  if (step == VillageStep::Reply) return play_status_reply(*started);
  if (step == VillageStep::Boot) {
    auto running = inproc.running_session();
    if (!running) return std::unexpected(std::move(running.error()));
    if (auto booted = boot_to_village(*running); !booted) {
      return std::unexpected(village_refused(app, inproc, std::move(booted.error())));
    }
  }

  // A boot run takes the Knight to the village on its own thread.
  const VillageWait wait{
      [&inproc] { return session_status(inproc); },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      [] { return std::chrono::steady_clock::now(); },
  };
  // Only an error stops the game. When the 50 s run out the status comes back as a success, the
  // game is left running, and play_status can show how far it got.
  auto reached = wait_for_village(wait);
  if (!reached) return std::unexpected(village_refused(app, inproc, std::move(reached.error())));
  return play_status_reply(*reached);
}

core::CommandResult<mcp::ToolOutput> play_status_tool(dispatch::App& app, const json::Value&) {
  return play_status_reply(session_status(play_tool_session(app)));
}

core::CommandResult<mcp::ToolOutput> play_press_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::PlayPressArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_press");
  auto pressed = inproc_press(ctx, play_tool_session(app), std::move(args->buttons),
                              args->frames.value_or(kPressFramesByDefault));
  if (!pressed) return std::unexpected(std::move(pressed.error()));
  return play_status_reply(*pressed);
}

core::CommandResult<mcp::ToolOutput> play_screenshot_tool(dispatch::App& app, const json::Value&) {
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_screenshot");
  auto png = inproc_screenshot(ctx, play_tool_session(app));
  if (!png) return std::unexpected(std::move(png.error()));
  return mcp::ToolOutput(mcp::ToolImage{std::move(png->bytes), "What Tarnwick's emulator shows now."});
}

core::CommandResult<mcp::ToolOutput> play_stop_tool(dispatch::App& app, const json::Value&) {
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_stop");
  // Nothing is read back from the stop, so the reply is the same with no game running.
  inproc_stop(ctx, play_tool_session(app));
  json::Object out;
  out.insert_or_assign("stopped", true);
  return mcp::ToolOutput(json::Value(std::move(out)));
}

core::CommandResult<mcp::ToolOutput> play_warp_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::WarpArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Checked ahead of the warp, so a lone x is refused even with no game running.
  auto at = warp_landing_point(*args);
  if (!at) return std::unexpected(std::move(at.error()));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_warp");
  auto warped = inproc_warp(ctx, *app.states.find<state::AppState>(), *app.states.find<world::WorldCache>(),
                            play_tool_session(app), args->chunk, *at);
  if (!warped) return std::unexpected(std::move(warped.error()));
  auto value = mcp::tool_result_json(*warped);
  // The warp has already been carried out here; an error at this point concerns only the reply.
  if (!value) return std::unexpected(std::move(value.error()));
  return mcp::ToolOutput(std::move(*value));
}

core::CommandResult<mcp::ToolOutput> play_sync_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::PlaySyncArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "inproc_sync");
  auto synced = inproc_sync(ctx, *app.states.find<state::AppState>(), play_tool_session(app), args->reload.value_or(true));
  if (!synced) return std::unexpected(std::move(synced.error()));
  auto value = mcp::tool_result_json(*synced);
  if (!value) return std::unexpected(std::move(value.error()));
  return mcp::ToolOutput(std::move(*value));
}

core::CommandResult<std::optional<std::array<std::int16_t, 2>>> warp_landing_point(const mcp::WarpArgs& args) {
  if (args.x.has_value() != args.z.has_value()) {
    return std::unexpected(core::CommandError{"BAD_ARGUMENTS", "Give both x and z, or neither."});
  }
  // An empty optional is a success, meaning no point was given. Past the first check, x alone
  // tells whether z is there too.
  if (!args.x) return std::nullopt;
  return std::array<std::int16_t, 2>{*args.x, *args.z};
}

core::CommandResult<mcp::ToolOutput> walk_design_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::WalkDesignArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = *app.states.find<state::AppState>();
  InProc& inproc = *app.states.find<InProc>();
  // leave is looked at first, so a design or id sent with it is ignored.
  if (args->leave) {
    auto status = end_house_walk(files, inproc, app.events);
    if (!status) return std::unexpected(std::move(status.error()));
    json::Object out;
    out.insert_or_assign("left", true);
    out.insert_or_assign("chunk", status->chunk ? json::Value(*status->chunk) : json::Value(nullptr));
    out.insert_or_assign("knight", status->knight ? json::to_value(*status->knight) : json::Value(nullptr));
    return mcp::ToolOutput(json::Value(std::move(out)));
  }
  house::HouseDesign design;
  // A design in the call wins over an id, and the saved one isn't fetched then.
  if (args->design) {
    design = std::move(*args->design);
  } else if (args->id) {
    auto saved = get_house_design(files, *args->id);
    if (!saved) return std::unexpected(std::move(saved.error()));
    design = std::move(*saved);
  } else {
    return std::unexpected(core::CommandError{"BAD_ARGUMENTS", "Give a design's id or the design."});
  }
  auto walked = walk_house(files, inproc, app.events, design);
  if (!walked) return std::unexpected(std::move(walked.error()));
  return mcp::ToolOutput(json::to_value(*walked));
}

// The bodies share one signature, those that ignore their arguments included, so each is handed
// over as a plain function pointer under its tool name.
void register_play_tools() {
  mcp::set_tool_body("play_start", &play_start_tool);
  mcp::set_tool_body("play_status", &play_status_tool);
  mcp::set_tool_body("play_press", &play_press_tool);
  mcp::set_tool_body("play_warp", &play_warp_tool);
  mcp::set_tool_body("play_sync", &play_sync_tool);
  mcp::set_tool_body("play_screenshot", &play_screenshot_tool);
  mcp::set_tool_body("play_stop", &play_stop_tool);
  mcp::set_tool_body("walk_design", &walk_design_tool);
}

}  // namespace tw::editor::commands
