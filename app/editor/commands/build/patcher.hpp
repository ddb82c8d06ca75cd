#pragma once
// The file patcher commands: patch_inspect and patch_apply (asynchronous;
// the work runs on the blocking pool) and patch_source (inline).

#include <cstdint>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/patcher/patcher.hpp"

namespace tw::editor::commands {

// The open images a patch may apply to, taken from the state one lock at a time (NO_DISC).
core::CommandResult<std::vector<core::patcher::SourceCandidate>> patch_source_candidates(state::AppState& app);

// The patch file's facts; an IPS refusal names the open image's size.
core::CommandResult<core::patcher::PatchInspection> patch_inspect(dispatch::CallContext& ctx, state::AppState& app,
                                                                   std::string path);
core::CommandResult<core::patcher::PatchSourceAnswer> patch_source(dispatch::CallContext& ctx, state::AppState& app,
                                                                   std::uint64_t source_size, std::string source_crc32);
core::CommandResult<core::patcher::PatchApplied> patch_apply(dispatch::CallContext& ctx, state::AppState& app,
                                                             std::string patch, std::string out,
                                                             shell::Channel on_event);

void register_patcher_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
