#pragma once
// Putting the editor together: the managed states, the command table with
// every area's commands, the dispatcher, and the set-up step.
//
//   auto app = tw::editor::make_app(server.events());
//   server.set_command_handler(tw::editor::make_command_handler(app));
//   ...once the window `main` exists (or at once, headless):
//   tw::editor::settings::set_window_theme_hooks(...);
//   tw::editor::run_setup(*app);

#include <memory>

#include "editor/dispatch/app.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/shell/ipc.hpp"

namespace tw::editor {

// A running editor with its managed states registered empty, in start-up
// order: AppState, then FilesJobs.
std::shared_ptr<dispatch::App> make_app(shell::EventSink events);

// Adds every area's commands. An area with commands adds one line here.
void register_all_commands(dispatch::CommandTable& table);

// The dispatcher over every command, for the transport's command handler.
shell::CommandHandler make_command_handler(std::shared_ptr<dispatch::App> app);

// The set-up step: reads settings.json, applies its theme and starts the MCP
// server when agents may connect (a port in use is kept as the server's
// error, never a failure). Never fails.
void run_setup(dispatch::App& app);

// The editor's end (a termination signal or the window closed): the running
// game is stopped as Stop does, its card saved.
void shut_down(dispatch::App& app);

}  // namespace tw::editor
