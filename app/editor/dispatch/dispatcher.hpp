#pragma once
// The dispatcher: the transport's command handler over a command table.
// Inline commands run on the transport's worker thread that delivered the
// call (never the window's thread); asynchronous ones are moved into a task on
// the async runtime and the call is reported handled at once. A name not in
// the table is left unanswered, for the transport's "Command {name} not found".

#include <memory>

#include "editor/dispatch/app.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/shell/ipc.hpp"

namespace tw::editor::dispatch {

shell::CommandHandler make_dispatcher(std::shared_ptr<const CommandTable> table, std::shared_ptr<App> app);

}  // namespace tw::editor::dispatch
