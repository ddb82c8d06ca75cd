#pragma once
// The emulator's private profile and the editor's handler script. The editor
// runs the emulator in portable mode on a profile folder of its own, so the
// user's own settings are never touched, and installs the script the
// emulator runs at start-up to answer the editor's handler calls.
//
// The emulator runs that script with the user's rights: the emulator folder
// and the profile are private to the user, and every file is replaced
// through a temporary made afresh, never through a symbolic link.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "tw-core/error/core_error.hpp"

namespace tw::editor::redux {

// The handler script's text (tarnwick-redux.lua), embedded at build time.
extern const std::string_view kReduxScript;

struct ReduxProfilePaths {
  std::filesystem::path profile;     // emu/profile: the emulator's portable profile (pcsx.json)
  std::filesystem::path script;      // emu/tarnwick-redux.lua
  std::filesystem::path card1;       // profile/card1.mcd
  std::filesystem::path card2;       // profile/card2.mcd
  std::filesystem::path output_log;  // profile/redux-output.log
  std::filesystem::path log;         // profile/redux.log
};

ReduxProfilePaths redux_profile_paths(const std::filesystem::path& emu_folder);

// The application-data folder's "emu" (APP_DATA_DIR); nothing is created.
core::CommandResult<std::filesystem::path> emu_dir();

// Makes the file hold exactly the embedded script; a file that already does
// is left alone. The folder is made (private to the user) when missing.
std::expected<void, std::error_code> install_redux_script(const std::filesystem::path& script);

// pcsx.json's new text: the old document (none, or text that is not a JSON
// object, gives an empty one) with the web server on 127.0.0.1, the 8 MB
// expansion and automatic updates off, everything else kept; keys sorted,
// two spaces of indentation, no final line feed.
std::string pcsx_settings_text(std::optional<std::string_view> old_text);

// Before every launch: the profile folder, the script, pcsx.json. Fails with
// "Couldn't prepare the Redux profile in {profile}: {reason}".
std::expected<void, std::string> prepare_redux_profile(const ReduxProfilePaths& paths);

}  // namespace tw::editor::redux
