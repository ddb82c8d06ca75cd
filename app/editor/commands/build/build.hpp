#pragma once
// The build commands: build_plan (the preview, inline), build_run
// (asynchronous; the build runs on the blocking pool and reports on its
// `onEvent` channel), build_cancel and build_list; and collect_build_inputs,
// which gathers what a plan or a build works on.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::commands {

// The staged files of the open project (or sandbox view) over the open disc.
struct BuildInputs {
  state::DiscHandle disc;
  // A stand-alone copy of the open project's record and manifest; none when no project is open.
  std::optional<core::project::Project> project;
  // Manifest files in manifest order, then the sandbox's own files.
  std::vector<core::build::StagedFile> staged;
};

// NO_DISC, or the error of a staged object that can't be read.
core::CommandResult<BuildInputs> collect_build_inputs(state::AppState& app);

// The project copy as the build library takes it: snapshots and history go
// to the copy's folder, the snapshot holding the manifest the build used.
core::build::BuildProject build_project_of(std::shared_ptr<core::project::Project> project);

// The sentence refusing a build name that breaks the names' rule (too long,
// a control character, a line break, a text-direction control); none for a
// good name. A blank name is the caller's own affair: it means none.
std::optional<std::string> build_name_problem(std::string_view name);

// The process-wide flags: a build runs while `build_running` is set, and reads
// `build_cancel_flag` at its cancellation points.
std::atomic<bool>& build_running_flag();
std::atomic<bool>& build_cancel_flag();

core::CommandResult<dispatch::JsonText> build_plan(dispatch::CallContext& ctx, state::AppState& app,
                                                   std::optional<std::vector<std::string>> included, bool postgap);
// The finished record whatever its status; a CommandError only when the build
// could not start or its worker failed.
core::CommandResult<dispatch::JsonText> build_run(dispatch::CallContext& ctx, state::AppState& app,
                                                  core::build::BuildRequest request, shell::Channel on_event);
void build_cancel(dispatch::CallContext& ctx);
dispatch::JsonText build_list(dispatch::CallContext& ctx, state::AppState& app);

void register_build_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
