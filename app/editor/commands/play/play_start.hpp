#pragma once
// Starting and stopping the Play game: the host program started as a child,
// the project's image (or a finished build's) booted with the memory card,
// the village snapshot loaded when asked, the pad thread started; and what
// the host says unasked routed to the session. Starts wait for each other on
// their own lock; "inproc lock" is held only to check and to store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"

namespace tw::editor::commands {

inline constexpr const char* kRunningEvent = "inproc://running";

// "The emulator program stopped ({reason})."
std::string stopped_sentence(const std::string& reason);

// Routes a host's events to the session in `slot`: pictures to the views,
// statistics, card images, faults and log lines; its unasked end stops the
// game; the remaster window's closing brings the game back.
emu::HostEventHandler host_event_handler(std::weak_ptr<InProc> inproc, shell::EventSink events,
                                         std::shared_ptr<SessionSlot> slot);

// Starts the game, or answers the status of the one running. `min_sectors`
// lengthens the project's image (not a build's).
core::CommandResult<PlayStatus> start_session(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                              bool state_load, std::optional<std::uint32_t> build,
                                              std::uint32_t min_sectors);
// Takes the game out, stops its pad thread and host, and saves the host's
// last card; whether there was a game.
bool stop_session(InProc& inproc);

inline constexpr const char* kOtherDiscStopped = "The game stopped because another disc was opened.";
inline constexpr const char* kOtherProjectStopped = "The game stopped because another project was opened.";
// What the game was started on is no longer open (another disc or none,
// kOtherDiscStopped; another project, whose staged files it doesn't run,
// kOtherProjectStopped): it is stopped as by Stop, `stopped` says `why` and
// the pages hear that it stopped.
void stop_for_reason(InProc& inproc, const shell::EventSink& events, std::string_view why);

core::CommandResult<PlayStatus> inproc_start(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                             bool state_load, std::optional<std::uint32_t> build);
void inproc_stop(dispatch::CallContext& ctx, InProc& inproc);

void register_play_start_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
