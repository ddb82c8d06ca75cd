/*
 * Turns tool calls into operations on the app's shared AppState and their results into JSON. Tools
 * that use their arguments first read them into a small record, and a failed read or project
 * command returns its error before any output is built. Snapshots, reverts and the change manifest
 * go through the project commands, while the file listing is built here from the open disc's
 * table, with the overlay showing which files are changed.
 */
#include "editor/mcp/project_tools.hpp"

#include <optional>
#include <string>
#include <utility>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/project/project_commands.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::editor::mcp {

namespace {

struct NameArgs {
  std::string name;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<NameArgs>("SnapshotArgs", field("name", &NameArgs::name));
  }
};

struct IdArgs {
  std::string id;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<IdArgs>("RevertArgs", field("id", &IdArgs::id));
  }
};

struct KindArgs {
  std::optional<std::string> kind;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<KindArgs>("ListFilesArgs", field("kind", &KindArgs::kind));
  }
};

// AppState must already be managed in app.states before a tool runs, because the found pointer is
// dereferenced directly.
state::AppState& files_of(dispatch::App& app) { return *app.states.find<state::AppState>(); }

core::CommandError no_disc() { return core::CommandError{"NO_DISC", "No disc is open."}; }

}  // namespace

core::CommandResult<ToolOutput> list_changes_tool(dispatch::App& app, const json::Value&) {
  return ToolOutput(json::to_value(project::list_manifest(files_of(app))));
}

core::CommandResult<ToolOutput> snapshot_project_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = read_arguments<NameArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto info = project::take_named_snapshot(files_of(app), args->name);
  if (!info) return std::unexpected(std::move(info.error()));
  return ToolOutput(json::to_value(*info));
}

core::CommandResult<ToolOutput> revert_file_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = read_arguments<IdArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = files_of(app);
  const state::EditLock edit = files.lock_edits();
  // Looked up under the edit lock and before the revert, so that wasChanged describes the file as
  // it stood before this call.
  const bool was_changed = files.overlay_lookup(args->id) != nullptr;
  auto summary = project::project_revert(files, edit, args->id);
  if (!summary) return std::unexpected(std::move(summary.error()));
  json::Object o;
  o.insert_or_assign("reverted", args->id);
  o.insert_or_assign("wasChanged", was_changed);
  o.insert_or_assign("project", project_summary_json(*summary));
  return ToolOutput(json::Value(std::move(o)));
}

core::CommandResult<ToolOutput> list_files_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = read_arguments<KindArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = files_of(app);
  const state::DiscHandle disc = files.current_disc();
  if (!disc) return std::unexpected(no_disc());
  std::optional<std::string> prefix;
  if (args->kind) {
    std::string_view k = *args->kind;
    while (!k.empty() && k.back() == '/') k.remove_suffix(1);
    // Ending the prefix in exactly one slash keeps the match to whole path parts: "a" and "a//"
    // both become "a/", which does not match "ab/x".
    prefix = std::string(k) + "/";
  }
  const auto& entries = disc->table->entries;
  // Tries the global number as an index first, then scans the table in case positions and numbers
  // differ; null means no entry has that number.
  auto entry_at = [&](std::uint16_t global) -> const core::fs::FileEntry* {
    if (global < entries.size() && entries[global].global == global) return &entries[global];
    for (const auto& e : entries) {
      if (e.global == global) return &e;
    }
    return nullptr;
  };
  json::Array rows;
  for (const core::fs::FileEntry& e : entries) {
    if (prefix && !e.id.starts_with(*prefix)) continue;
    json::Object row;
    row.insert_or_assign("id", e.id);
    row.insert_or_assign("global", e.global);
    row.insert_or_assign("lba", e.lba);
    row.insert_or_assign("sectors", e.sectors);
    // Only the later entry of a pair points back: if 5 and 9 list each other, 9 gets aliasOf with
    // the id of 5, and 5 gets no such key.
    if (!e.aliases.empty() && e.aliases.front() < e.global) {
      if (const core::fs::FileEntry* first = entry_at(e.aliases.front())) row.insert_or_assign("aliasOf", first->id);
    }
    if (files.overlay_lookup(e.id) != nullptr) row.insert_or_assign("changed", true);
    rows.push_back(std::move(row));
  }
  json::Object o;
  // The count is of rows left after the filter, and is taken before rows is moved from.
  o.insert_or_assign("count", rows.size());
  o.insert_or_assign("files", std::move(rows));
  return ToolOutput(json::Value(std::move(o)));
}

}  // namespace tw::editor::mcp
