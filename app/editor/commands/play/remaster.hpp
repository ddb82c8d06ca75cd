#pragma once
// The Remastered switch: the running game moved, without a restart, out of
// tw-emu-host into the remaster player's window (tw-remaster --host) and back
// into a fresh tw-emu-host, the session staying the same; the hand-back when
// the remaster window closes.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"

namespace tw::editor::commands {

inline constexpr const char* kRemasteredEvent = "inproc://remastered";

// The remaster's arguments: --host; --title and the project's name; --keys
// and the key overrides of the 14 pad buttons with plain key codes (others
// are left out: the remaster refuses them and ends), "name=code" in ascending
// name order joined by ","; --settings and the settings file's path;
// --retail-exe and the verified disc's executable digest.
std::vector<std::string> remaster_arguments(const std::optional<std::string>& title,
                                            const std::map<std::string, std::string>& keys,
                                            const std::optional<std::filesystem::path>& settings_file,
                                            std::string_view retail_exe_sha1);

// The SHA-1 of the executable of an image verified as the USA release (its
// image CRC-32 is the release's): the settings' record, or, when there is
// none and `disc` verifies, `disc`'s executable, recorded then. Empty when
// no verified disc was seen.
std::string seen_retail_exe_sha1(const core::fs::OpenDisc& disc);

// Moves the running game into the remaster window (on) or back into
// tw-emu-host (off); nothing when it is there already. `app` names the
// project for the window's title (none: no title).
core::CommandResult<void> set_remastered(InProc& inproc, const shell::EventSink& events, state::AppState* app,
                                         bool on);
// The hand-back after the remaster window closed; a failure is a line on
// standard error.
void take_back_from_remaster(InProc& inproc, const shell::EventSink& events);

core::CommandResult<PlayStatus> inproc_remaster(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                                bool on);
core::CommandResult<dispatch::JsonText> inproc_remaster_show(dispatch::CallContext& ctx, InProc& inproc);

void register_remaster_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
