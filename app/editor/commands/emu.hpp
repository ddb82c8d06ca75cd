#pragma once
// The outside emulator's commands: its set-up, attaching to its web server,
// its status and detaching, warping the game, reading its flags and its screen.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_emu_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
