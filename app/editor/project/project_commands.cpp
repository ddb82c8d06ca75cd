/*
 * Carries out the commands that create, open, recover, snapshot and edit a project, and makes one
 * project the editor's current one. Creating, opening and recovering all end in make_current; the
 * last two go through switch_to, which first unmounts a base the project doesn't use. make_current
 * puts the project in the shared slot, then tells the state and reloads the overlay. Where a
 * command needs both locks, it takes the edit lock first and the slot's lock inside it. Sentences
 * and lists about a project are taken either before it is moved into the slot or afterwards
 * through the state, so the order of the steps matters.
 */
#include "editor/project/project_commands.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <system_error>

#include "editor/project/project_store.hpp"
#include "editor/project/relink.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/shell/header_text.hpp"
#include "editor/shell/wire.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/recent.hpp"
#include "tw-core/project/release_files.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::editor::project {

namespace cp = core::project;
using core::CommandError;
using core::to_command_error;

namespace {

// Puts the project first in the recent list of the application-data folder.
CommandResult<void> touch_recent_for_project(const cp::Project& project) {
  auto app_data = app_data_dir();
  if (!app_data) return std::unexpected(std::move(app_data.error()));
  if (auto w = cp::touch_recent_in(*app_data, project); !w) return std::unexpected(to_command_error(w.error()));
  return {};
}

// A change written to the project as it becomes the open one, once nothing
// else can fail before it does.
using BeforeOpen = std::function<CommandResult<void>(cp::Project&)>;

// Summarises the project, makes it the open one and serves its staged files.
// `before_open`, when given, runs after every step that can fail.
CommandResult<ProjectSummary> make_current(state::AppState& state, const state::EditLock& edit, cp::Project project,
                                           const BeforeOpen& before_open = {}) {
  // This and the snapshot listing come before the swap, so a failure in either leaves the previous
  // project in the slot.
  if (auto r = touch_recent_for_project(project); !r) return std::unexpected(std::move(r.error()));
  auto snapshots = cp::list_snapshots(project);
  if (!snapshots) return std::unexpected(to_command_error(std::move(snapshots.error())));
  if (before_open) {
    if (auto r = before_open(project); !r) return std::unexpected(std::move(r.error()));
  }
  // Built after `before_open`, so that it is taken from the project as changed, and before the
  // project is moved away. The snapshots are those listed before that change.
  auto summary = cp::project_summary_with(project, std::move(*snapshots), cp::kSummaryHistory);
  // Copied now because `project` is moved from below, and both the state and the build hook still
  // need the folder.
  const std::filesystem::path folder = project.folder;
  // Declared outside the lock's scope so that the old project is not let go while the slot is
  // locked, and its folder can still be read afterwards.
  state::ProjectPtr previous;
  {
    auto slot = state.project().lock();
    previous = std::exchange(*slot, state::ProjectPtr(new cp::Project(std::move(project))));
  }
  // The first folder is empty when no project was open before.
  state.project_switched(previous ? previous->folder : std::filesystem::path(), folder);
  // Is given just the state, so it has to follow the swap to work from the new project.
  if (auto r = reload_overlay(state); !r) return std::unexpected(std::move(r.error()));
  const ProjectAreaHooks hooks = project_area_hooks();
  // A hook may be unset, so each is tested before it is called. Both run after the overlay has
  // been reloaded.
  if (hooks.recover_builds) hooks.recover_builds(state, folder);
  if (hooks.repair_kit_scenes) hooks.repair_kit_scenes(state, edit);
  return summary;
}

}  // namespace

CommandResult<std::string> project_default_dir(CallContext&) { return default_project_dir(); }

CommandResult<ProjectSummary> project_create(CallContext&, state::AppState& state, std::string name,
                                             std::optional<std::string> parent) {
  // Held until make_current returns, so the disc check, the new folder and the switch happen under
  // one edit lock.
  const state::EditLock edit = state.lock_edits();
  const state::DiscHandle disc = state.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  // Before any folder is made, the parent too.
  if (auto named = cp::check_project_name(name); !named) return std::unexpected(to_command_error(std::move(named.error())));
  // The default folder is used as it comes; a parent given by the caller goes through
  // check_output_folder first.
  if (!parent) {
    auto folder = default_project_dir();
    if (!folder) return std::unexpected(std::move(folder.error()));
    parent = std::move(*folder);
  } else if (auto checked = state::check_output_folder(state, *parent, {state::kOutputRefused}); !checked) {
    // The user's folder is checked like every folder outputs go into: never
    // inside a project or a base, never a relative path.
    return std::unexpected(std::move(checked.error()));
  }
  std::error_code ec;
  // create_directories returns false for a folder that already exists, so the error code and not
  // the return value tells a failure.
  if (std::filesystem::create_directories(*parent, ec); ec) {
    return std::unexpected(to_command_error(core::CoreError::io_write(*parent, ec)));
  }
  cp::NewProject request{*parent, std::move(name), cp::disc_ref_for(*disc), disc->image.path().string(),
                         std::string(kVersion)};
  auto project = cp::create_project(request);
  if (!project) return std::unexpected(to_command_error(std::move(project.error())));
  return make_current(state, edit, std::move(*project));
}

namespace {

// The lock this editor already holds on `path` (its open project), or none.
cp::ProjectLock held_lock_for(state::AppState& state, const std::string& path) {
  auto slot = state.project().lock();
  // Compares the folders as files and not as text, so another spelling of the open project's path
  // still finds its lock. Any other path gets null, and so does a call with no project open.
  if (*slot && (*slot)->lock && core::platform::is_same_file((*slot)->folder, path)) return (*slot)->lock;
  return nullptr;
}

// The open project's staged files that can't be served, with the error
// reading each answers. Called under the edit lock that opened it.
std::vector<DamagedFile> damaged_staged_files(state::AppState& state) {
  // The keys are copied out so that the slot is free again before the overlay is asked for its
  // errors.
  std::vector<std::string> keys;
  {
    auto slot = state.project().lock();
    if (!*slot) return {};
    for (const auto& [key, _] : (*slot)->manifest.entries) keys.push_back(key);
  }
  const auto served = state.overlay_file_source();
  std::vector<DamagedFile> out;
  for (const std::string& key : keys) {
    // A key without an error is skipped, so the answer is empty when the overlay reports none, and
    // otherwise keeps the order of the manifest's entries.
    if (auto it = served->errors.find(key); it != served->errors.end()) {
      out.push_back(DamagedFile{key, std::string(it->second.code()), it->second.message()});
    }
  }
  return out;
}

// The answer about to be handed over tells the recovery of revision `rev`:
// the last step of the open, so a stop before it tells it again next time.
void told_recovery(state::AppState& state, std::uint64_t rev) {
  // Works on whatever project the slot holds, so it is called after the switch and under the same
  // edit lock.
  auto slot = state.project().lock();
  if (*slot) cp::note_recovery_told(**slot, rev);
}

// What the open left out of the manifest, as one sentence; none when nothing.
std::optional<std::string> left_out_notice(const cp::Project& project) {
  // Reads the project itself, so the callers ask for the notice before they move the project into
  // the switch.
  if (project.left_out.empty()) return std::nullopt;
  return cp::left_out_sentence("the list of staged edits (edits/manifest.json)", project.left_out) +
         " The project doesn't serve or build them; their staged bytes stay in edits/objects.";
}

// Unmounts a base the newly opened project doesn't use, then makes it current.
CommandResult<ProjectSummary> switch_to(state::AppState& state, const state::EditLock& edit, cp::Project project,
                                        const BeforeOpen& before_open = {}) {
  if (const state::BaseHandle base = state.current_base()) {
    const ProjectAreaHooks hooks = project_area_hooks();
    const std::string wanted = project.file.base ? project.file.base->id + "@" + project.file.base->version : "";
    // False for a project without a base, so a mounted one is unmounted then. It is false too when
    // there is no hook to name the mounted base.
    const bool same = project.file.base && hooks.mounted_base_key && hooks.mounted_base_key(*base) == wanted;
    if (!same && hooks.unmount_base) hooks.unmount_base(state);
  }
  return make_current(state, edit, std::move(project), before_open);
}

}  // namespace

CommandResult<OpenedProject> project_open(CallContext&, state::AppState& state, std::string path,
                                          std::optional<std::string> disc_path) {
  // A new image is read and hashed before the edit lock, so other edits don't wait on the hashing.
  std::optional<CheckedImage> checked;
  if (disc_path) {
    // Opened just to learn the disc record the image is checked against; the project that becomes
    // current is opened again below, under the edit lock.
    auto described = cp::open_project(path);
    if (!described) return std::unexpected(to_command_error(std::move(described.error())));
    auto image = check_relink_image(described->file.disc, *disc_path);
    if (!image) return std::unexpected(std::move(image.error()));
    checked = std::move(*image);
  }
  const state::EditLock edit = state.lock_edits();
  // Opening the open project again keeps its lock rather than meeting it.
  auto project = cp::open_project_for_editing(path, held_lock_for(state, path));
  if (!project) return std::unexpected(to_command_error(std::move(project.error())));
  if (checked && checked->record != project->file.disc) {
    // The record changed since it was read: the image is checked against the one kept now.
    auto again = check_relink_image(project->file.disc, *disc_path);
    if (!again) return std::unexpected(std::move(again.error()));
    checked = std::move(*again);
  }
  // A recovery the editor stopped in before its answer was handed over.
  std::optional<cp::UntoldRecovery> untold = cp::untold_recovery(*project);
  // Like the untold recovery, read before the project is moved into switch_to.
  std::optional<std::string> notice = left_out_notice(*project);
  // With a new image, record_relink runs as `before_open`, once the recent list and the snapshots
  // have gone through. The lambda holds `checked` by reference, which works because make_current
  // calls it before switch_to returns.
  auto summary = checked ? switch_to(state, edit, std::move(*project),
                                     [&](cp::Project& p) { return record_relink(p, *checked); })
                         : switch_to(state, edit, std::move(*project));
  if (!summary) return std::unexpected(std::move(summary.error()));
  // damaged_staged_files asks the state, so it has to follow the switch to report on this
  // project's files and not the previous one's.
  OpenedProject opened{std::move(*summary), std::nullopt, damaged_staged_files(state), std::move(notice)};
  // A failed switch has already returned, leaving the recovery untold for the next open.
  if (untold) {
    opened.recovered = std::move(untold->sentence);
    told_recovery(state, untold->rev);
  }
  return opened;
}

CommandResult<OpenedProject> project_recover(CallContext&, state::AppState& state, std::string path) {
  // Taken before the recovery starts and held until the answer is ready, so no other holder of the
  // edit lock comes between the two.
  const state::EditLock edit = state.lock_edits();
  auto opened = cp::open_project_recovering(path, held_lock_for(state, path));
  if (!opened) return std::unexpected(to_command_error(std::move(opened.error())));
  // Nothing to recover now: what an earlier recovery couldn't bring back, if
  // it was never told.
  std::optional<std::string> sentence;
  // Stays none when there is no recovery to mark as told, which is separate from whether there is
  // a sentence to show.
  std::optional<std::uint64_t> to_tell;
  // A recovery done just now always gives its message, but its revision is marked as told only if
  // it has more to tell.
  if (opened->recovery) {
    sentence = opened->recovery->message;
    if (cp::recovery_has_more_to_tell(*opened->recovery)) to_tell = opened->recovery->rev;
  } else if (auto untold = cp::untold_recovery(opened->project)) {
    sentence = std::move(untold->sentence);
    to_tell = untold->rev;
  }
  std::optional<std::string> notice = left_out_notice(opened->project);
  // Moves the project out of `opened`, so the sentence, the revision and the notice are all taken
  // above.
  auto summary = switch_to(state, edit, std::move(opened->project));
  if (!summary) return std::unexpected(std::move(summary.error()));
  OpenedProject answer{std::move(*summary), std::move(sentence), damaged_staged_files(state), std::move(notice)};
  // Comes after the answer is put together, so an early return above marks nothing as told.
  if (to_tell) told_recovery(state, *to_tell);
  return answer;
}

CommandResult<std::optional<ProjectSummary>> project_current(CallContext&, state::AppState& state) {
  // Takes no edit lock; the slot stays locked while the summary is made, so the project can't be
  // swapped out meanwhile.
  auto slot = state.project().lock();
  // No open project is a normal answer with no value, not an error.
  if (!*slot) return std::optional<ProjectSummary>();
  auto summary = cp::project_summary(**slot, cp::kSummaryHistory);
  if (!summary) return std::unexpected(to_command_error(std::move(summary.error())));
  return std::optional<ProjectSummary>(std::move(*summary));
}

CommandResult<std::vector<ProjectSummary>> project_recent(CallContext&) {
  // Works from the application-data folder and not from the state, so it needs no open project.
  auto app_data = app_data_dir();
  if (!app_data) return std::unexpected(std::move(app_data.error()));
  return cp::recent_project_summaries(*app_data, cp::kRecentHistory);
}

std::vector<cp::ManifestRow> project_manifest(CallContext&, state::AppState& state) { return list_manifest(state); }

CommandResult<cp::SnapshotInfo> project_snapshot(CallContext&, state::AppState& state, std::string name) {
  return take_named_snapshot(state, name);
}

CommandResult<cp::SnapshotInfo> take_named_snapshot(state::AppState& state, std::string_view name) {
  // A view into `name`, so the caller's text must last through the call. The same trimmed text is
  // checked and then given to the snapshot; a name of spaces alone is checked as empty text.
  const std::string_view trimmed = core::disc::trim_unicode_space(name);
  if (auto problem = core::disc::name_text_problem(trimmed)) {
    return std::unexpected(CommandError{"SNAPSHOT_NAME", "The snapshot's name " + *problem + "."});
  }
  // Taken after the name is checked, so a refused name doesn't wait for other edits.
  const state::EditLock edit = state.lock_edits();
  // Held through create_snapshot, which works on the project in the slot itself and not on a copy.
  auto slot = state.project().lock();
  if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "No project is open."});
  auto info = cp::create_snapshot(**slot, trimmed, cp::kSnapshotNamed);
  if (!info) return std::unexpected(to_command_error(std::move(info.error())));
  return std::move(*info);
}

CommandResult<std::optional<ProjectSummary>> project_stage_file(CallContext& ctx, state::AppState& state) {
  // Null when the call brought no raw body; the file's bytes and both headers come from it.
  const shell::RawPayload* raw = ctx.raw();
  if (raw == nullptr) {
    // The shift turns bytes into whole MiB: 16777216 >> 20 gives 16.
    return std::unexpected(CommandError{"BAD_REQUEST", "send the file as a raw body (one call carries at most " +
                                                           std::to_string(shell::wire::kMaxCallMessage >> 20) + " MiB)"});
  }
  const auto id = raw->headers.find("x-id");
  // A missing header and one whose text is not valid for a header get the same refusal.
  if (id == raw->headers.end() || !shell::is_header_text(id->second)) {
    return std::unexpected(CommandError{"BAD_REQUEST", "missing x-id header"});
  }
  const auto origin = raw->headers.find("x-origin");
  // Unlike x-id, a missing or invalid origin is not refused; it falls back to "editor".
  const std::string origin_text =
      origin != raw->headers.end() && shell::is_header_text(origin->second) ? origin->second : "editor";
  // The request is checked in full before this, so a malformed call is answered without waiting
  // for the lock.
  const state::EditLock edit = state.lock_edits();
  return stage_project_file(state, edit, id->second, raw->bytes, origin_text);
}

CommandResult<std::optional<ProjectSummary>> project_revert_file(CallContext&, state::AppState& state,
                                                                 std::string id) {
  const state::EditLock edit = state.lock_edits();
  // Hands on the lock held here, so project_revert must not be called without one.
  return project_revert(state, edit, id);
}

CommandResult<dispatch::BinaryReply> project_file(CallContext&, state::AppState& state, std::string id, bool retail) {
  auto bytes = project_file_bytes(state, id, retail);
  // An error is passed on unchanged; otherwise the bytes are moved into the reply.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return dispatch::BinaryReply{std::move(*bytes)};
}

// Ties each command name to its function. The bindings after the function stand in the order of
// its parameters after the CallContext, so changing a signature means changing its entry here too.
void register_project_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  // Supplies the AppState parameter; the entries for functions that take no state leave it out.
  const auto app = dispatch::state<state::AppState>("state");
  // Installs the hooks along with the commands, so a caller that registers these needs no separate
  // step for them.
  install_project_hooks();
  table.add_inline("project_default_dir", &project_default_dir);
  table.add_inline("project_create", &project_create, app, arg<std::string>("name"),
                  write_path<std::optional<std::string>>("parent"));
  table.add_inline("project_open", &project_open, app, read_path("path"),
                   read_path<std::optional<std::string>>("discPath"));
  table.add_inline("project_recover", &project_recover, app, read_path("path"));
  table.add_inline("project_current", &project_current, app);
  table.add_inline("project_recent", &project_recent);
  table.add_inline("project_manifest", &project_manifest, app);
  table.add_inline("project_snapshot", &project_snapshot, app, arg<std::string>("name"));
  table.add_inline("project_stage_file", &project_stage_file, app);
  // The command's name differs from its function's because project_revert is the function that
  // project_revert_file calls with the edit lock.
  table.add_inline("project_revert", &project_revert_file, app, arg<std::string>("id"));
  table.add_inline("project_file", &project_file, app, arg<std::string>("id"),
                  arg<bool>("retail"));
}

}  // namespace tw::editor::project
