#pragma once
// The story command: the story graph of the NPC packs as the project has
// them (story_graph), built off the command thread on the blocking pool.
// Every call builds afresh, so the graph follows the latest staged edits.

#include <functional>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/story/graph.hpp"

namespace tw::editor::commands {

// Runs the graph's build somewhere and waits for it.
using StoryJob = std::function<core::story::StoryGraph()>;
using StoryRunner = std::function<core::CommandResult<core::story::StoryGraph>(const StoryJob&)>;

// Packs 0 to 49 but 17, the project's copy first (an unreadable pack is left
// out), each with the actor count of its reference copy (NO_DISC; the
// runner's error, JOB_PANICKED on the pool).
core::CommandResult<core::story::StoryGraph> story_graph_body(state::AppState& app, const StoryRunner& run);

void register_story_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
