/*
 * Refuses work that needs an open project by testing the state's project pointer under its lock.
 */
#include "editor/state/project_gate.hpp"

namespace tw::editor::state {

core::CommandResult<void> require_open_project(AppState& state) {
  if (!*state.project().lock()) {
    return std::unexpected(core::CommandError{"NO_PROJECT", "Open or create a project to save edits."});
  }
  return {};
}

}  // namespace tw::editor::state
