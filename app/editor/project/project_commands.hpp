#pragma once
// The project commands the pages call.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::project {

using core::CommandResult;
using core::project::ProjectSummary;
using dispatch::CallContext;

CommandResult<std::string> project_default_dir(CallContext& ctx);
CommandResult<ProjectSummary> project_create(CallContext& ctx, state::AppState& state, std::string name,
                                             std::optional<std::string> parent);
// A staged file of the open project that can't be served: its object in
// edits/objects is missing or damaged.
struct DamagedFile {
  std::string id;       // the manifest's file (sys/3)
  std::string code;     // IO or BLOB_CORRUPT
  std::string message;  // the sentence naming the file

  static constexpr auto json_record() {
    using namespace core::json;
    return record<DamagedFile>("DamagedFile", field("id", &DamagedFile::id), field("code", &DamagedFile::code),
                               field("message", &DamagedFile::message));
  }
  friend bool operator==(const DamagedFile&, const DamagedFile&) = default;
};

// What opening a project answers: the opened project, the sentence telling
// what a recovery did (none when nothing had to be recovered; on an open,
// what the last recovery couldn't bring back, told again until the project is
// changed after it), the staged files whose objects can't be read, by id, so
// the page can offer Recover or a revert of each, and the sentence naming
// what the manifest holds that is no file of the disc, which the open left
// out (none when all are).
struct OpenedProject {
  ProjectSummary project;
  std::optional<std::string> recovered;
  std::vector<DamagedFile> damaged;
  std::optional<std::string> notice = std::nullopt;

  static constexpr auto json_record() {
    using namespace core::json;
    return record<OpenedProject>("OpenedProject", field("project", &OpenedProject::project),
                                 field("recovered", &OpenedProject::recovered),
                                 field("damaged", &OpenedProject::damaged),
                                 field("notice", &OpenedProject::notice, defaulted));
  }
};

// With `disc_path`, the image is checked against the project's disc and
// recorded as its image before the project opens (relink.hpp); a mismatch
// leaves everything as it was. A project whose manifest names missing or
// damaged objects opens, those files unserved and listed in `damaged`.
CommandResult<OpenedProject> project_open(CallContext& ctx, state::AppState& state, std::string path,
                                          std::optional<std::string> disc_path = std::nullopt);
// project_open for a project whose edits/manifest.json doesn't read or is
// missing (the open answered PROJECT_BAD_FILE or PROJECT_MANIFEST_MISSING for
// it), or names objects that are missing or damaged: a bad file is kept as
// edits/manifest.json.bad and the staged edits come back from the newest
// snapshot and the history after it, every object checked; a damaged file
// takes its newest earlier staging that is whole, or the disc's bytes. A
// project whose manifest reads and whose objects are whole opens as
// project_open does.
CommandResult<OpenedProject> project_recover(CallContext& ctx, state::AppState& state, std::string path);
CommandResult<std::optional<ProjectSummary>> project_current(CallContext& ctx, state::AppState& state);
CommandResult<std::vector<ProjectSummary>> project_recent(CallContext& ctx);
std::vector<core::project::ManifestRow> project_manifest(CallContext& ctx, state::AppState& state);
// A snapshot the user names (trimmed, and held to the names' rule:
// SNAPSHOT_NAME), under the edit lock; the page command and the agents'
// snapshot_project both take it.
CommandResult<core::project::SnapshotInfo> take_named_snapshot(state::AppState& state, std::string_view name);
CommandResult<core::project::SnapshotInfo> project_snapshot(CallContext& ctx, state::AppState& state, std::string name);
// Raw body: the file's bytes; headers "x-id" (required) and "x-origin". A
// raw call carries at most 16 MiB, its head included (shell::wire::kMaxCallMessage):
// the shell refuses a larger file before this runs.
CommandResult<std::optional<ProjectSummary>> project_stage_file(CallContext& ctx, state::AppState& state);
CommandResult<std::optional<ProjectSummary>> project_revert_file(CallContext& ctx, state::AppState& state,
                                                                 std::string id);
CommandResult<dispatch::BinaryReply> project_file(CallContext& ctx, state::AppState& state, std::string id,
                                                  bool retail);

// Adds the commands and installs what the state asks of an open project.
void register_project_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::project
