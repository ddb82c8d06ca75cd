#pragma once
// The check every staging body makes before it reads what it changes: an
// edit is computed only when there is a project to save it in.

#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::state {

// NO_PROJECT "Open or create a project to save edits." when no project is
// open. Holds "project lock" for the check only; a project closed after it
// is caught by the staging itself.
core::CommandResult<void> require_open_project(AppState& state);

}  // namespace tw::editor::state
