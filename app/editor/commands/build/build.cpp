/*
 * Previews, runs, cancels and lists builds of the open project over the open disc. A plan and a
 * run both start from collect_build_inputs, which copies the project and gathers its staged files
 * under the edit lock; what follows works on that copy. A run goes through its refusals, claims
 * the process-wide running flag, then hands the copy to the build library on a blocking worker.
 * Cancelling only sets a second process-wide flag, which the running build holds by reference. The
 * list comes from the records in the project's folder and uses neither flag.
 */
#include "editor/commands/build/build.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/mounted_base.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/build/plan.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::editor::commands {

namespace {

namespace build = core::build;
namespace cp = core::project;
namespace progress = core::progress;
using core::CommandError;
using core::to_command_error;

const CommandError kNoProjectToBuild{"NO_PROJECT", "Open or create a project to build."};
// Given when the project's file names a base but none is mounted to make the patch against.
const CommandError kBaseNotMounted{"BASE_NOT_MOUNTED",
                                   "This project is on a base that isn't open; reopen the project."};
const CommandError kBuildRunning{"BUILD_RUNNING", "A build is already running."};

// Clears the running flag however the body leaves, the worker's panic included.
struct RunningFlagRelease {
  ~RunningFlagRelease() { build_running_flag().store(false); }
};

// Reads mounted.retail unchecked, so the caller tests it first, as build_patch_source does.
build::BaseSource base_source_of(const state::MountedBase& mounted) {
  const std::string usa = core::digest::crc32_hex(core::release::release_info(core::release::ReleaseId::Usa).crc32);
  return build::BaseSource{
      .path = mounted.retail->image.path(),
      .crc32 = mounted.source_crc32,
      .sectors = mounted.retail->image.sector_count(),
      .verified = core::text::equal_ignoring_ascii_case(mounted.source_crc32, usa),
  };
}

// The retail disc a patch is made against on a mounted base; none off a base.
std::optional<build::BaseSource> build_patch_source(state::AppState& app) {
  const state::BaseHandle mounted = app.current_base();
  if (!mounted || !mounted->retail) return std::nullopt;
  return base_source_of(*mounted);
}

}  // namespace

// Surrounding blanks are trimmed before the check. The rule comes back as the end of a sentence:
// "can't hold a control character (U+0009)" becomes "The build's name can't hold a control
// character (U+0009)."
std::optional<std::string> build_name_problem(std::string_view name) {
  auto problem = core::disc::name_text_problem(core::disc::trim_unicode_space(name));
  if (!problem) return std::nullopt;
  return "The build's name " + *problem + ".";
}

std::atomic<bool>& build_running_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

std::atomic<bool>& build_cancel_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

core::CommandResult<BuildInputs> collect_build_inputs(state::AppState& app) {
  // Between edits: the disc, the project and its files are seen at one
  // moment, never another disc or project opened halfway through.
  const state::EditLock between = app.lock_edits();
  BuildInputs inputs;
  inputs.disc = app.current_disc();
  if (!inputs.disc) return std::unexpected(kNoDisc);

  {
    // Held while the files are gathered, so the manifest and the overlay it
    // serves are seen at one moment (stagings change both under this lock).
    auto slot = app.project().lock();
    // With no project open, inputs.project stays empty and that is no error here; build_run
    // refuses it, build_plan goes on.
    if (*slot) {
      const cp::Project& open = **slot;
      // Only these four fields are carried over; a further one that a build comes to need must be
      // copied here too.
      cp::Project copy;
      copy.folder = open.folder;
      copy.file = open.file;
      copy.manifest = open.manifest;
      copy.local = open.local;
      for (const auto& [id, entry] : copy.manifest.entries) {
        core::SharedBytes bytes = app.overlay_lookup(id);
        if (!bytes) {
          // In a sandbox, a manifest file the overlay doesn't hold is left out, not read from the
          // project's objects.
          if (app.sandbox() != nullptr) continue;
          auto blob = cp::read_staged_object(copy.objects(), id, entry.current.sha256);
          // One unreadable object fails the whole gathering, so no build goes out quietly lacking
          // a staged file.
          if (!blob) return std::unexpected(to_command_error(std::move(blob.error())));
          bytes = std::make_shared<const core::Bytes>(std::move(*blob));
        }
        inputs.staged.push_back(build::StagedFile{id, entry.base.sha256, std::move(bytes)});
      }
      inputs.project = std::move(copy);
    }
  }

  if (state::Sandbox* sandbox = app.sandbox()) {
    auto files = sandbox->files.lock();
    for (const std::string& id : *files) {
      // A file already taken from the manifest is passed over, so no sandbox id is added a second
      // time.
      const bool gathered = std::ranges::any_of(inputs.staged, [&](const build::StagedFile& f) { return f.id == id; });
      if (gathered) continue;
      if (core::SharedBytes bytes = app.overlay_lookup(id)) {
        // No manifest entry stands behind this file, so there is no base digest to give.
        inputs.staged.push_back(build::StagedFile{id, std::nullopt, std::move(bytes)});
      }
    }
  }
  return inputs;
}

build::BuildProject build_project_of(std::shared_ptr<cp::Project> project) {
  build::BuildProject out;
  out.folder = project->folder;
  out.name = project->file.name;
  out.manifest_rev = project->manifest.rev;
  // Both callbacks hold the shared pointer, so the project copy lives as long as any copy of them
  // does.
  out.create_snapshot = [project](std::string_view label, std::string_view reason) -> core::Result<std::string> {
    auto made = cp::create_snapshot(*project, label, reason);
    if (!made) return std::unexpected(std::move(made.error()));
    return made->file;  // the file name is the snapshot's id
  };
  out.append_history = [project](std::string_view kind,
                                 const std::map<std::string, core::json::Value>& fields) -> core::Result<void> {
    return cp::append_history(*project, kind, fields);
  };
  return out;
}

core::CommandResult<dispatch::JsonText> build_plan(dispatch::CallContext&, state::AppState& app,
                                                   std::optional<std::vector<std::string>> included, bool postgap) {
  auto inputs = collect_build_inputs(app);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  const std::uint32_t new_area_first = app.first_new_area_id();
  // No list at all takes in every staged file; an empty list takes in none.
  build::BuildPlan plan =
      build::preview_build_plan(*inputs->disc, inputs->staged, std::move(included), new_area_first, postgap);
  // Worked out on every plan, so the page can say why a patch is impossible before one is asked
  // for.
  plan.bps_refusal = build::bps_refusal(inputs->disc->exe.release,
                                        build::disc_input_of(*inputs->disc, app.opened_disc_identity(*inputs->disc)),
                                        build_patch_source(app));
  return dispatch::JsonText{build::build_plan_json(plan)};
}

// Every refusal returns before the build library is called, so it leaves no build record and sends
// no event; the caller gets only the CommandError.
core::CommandResult<dispatch::JsonText> build_run(dispatch::CallContext& ctx, state::AppState& app,
                                                  build::BuildRequest request, shell::Channel on_event) {
  const progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  // A blank name gives the build its number for a name.
  if (!core::disc::trim_unicode_space(request.name).empty()) {
    if (auto problem = build_name_problem(request.name)) return std::unexpected(core::CommandError{"BUILD_NAME", *problem});
  }
  auto inputs = collect_build_inputs(app);
  if (!inputs) return std::unexpected(std::move(inputs.error()));
  if (!inputs->project) return std::unexpected(kNoProjectToBuild);
  // Overwrites whatever number the request brought: the project's own file decides.
  request.new_area_first = cp::new_area_first(inputs->project->file);
  // A folder the user chose for the outputs goes through the output guard;
  // without one they go to the build's own folder in the project.
  if (request.out_dir) {
    auto folder = state::check_output_folder(app, *request.out_dir, {state::kOutputRefused});
    if (!folder) return std::unexpected(std::move(folder.error()));
  }

  // On a mounted base the patch is made against the retail disc it was applied to.
  const std::optional<build::BaseSource> base_source = build_patch_source(app);
  if (!base_source && inputs->project->file.base) return std::unexpected(kBaseNotMounted);

  // The exchange tests and sets in one step, so of two calls at once only one sees false and goes
  // on.
  if (build_running_flag().exchange(true)) return std::unexpected(kBuildRunning);
  // Made only after the exchange succeeded; made earlier, a refused call would clear the flag of
  // the build that is running.
  const RunningFlagRelease release;
  // Cleared only once the flag is claimed: a cancel left from before is dropped, while a refused
  // second call can't wipe out a cancel meant for the running build.
  build_cancel_flag().store(false);

  const auto identity = app.opened_disc_identity(*inputs->disc);
  // Moves the project out of the inputs, so inputs->project must not be read from here on; the
  // disc and the staged files stay in place.
  const build::BuildProject project = build_project_of(std::make_shared<cp::Project>(std::move(*inputs->project)));
  auto record = ctx.blocking([&] {
    return build::run_build(project, *inputs->disc, identity, inputs->staged, request, base_source,
                            build_cancel_flag(), sink);
  });
  if (!record) return std::unexpected(std::move(record.error()));

  // A failed or cancelled build still answers with its record; only the closing event tells the
  // two endings apart.
  if (record->error) {
    sink(progress::Failed{record->error->code, record->error->message});
  } else {
    sink(progress::Finished{});
  }
  return dispatch::JsonText{build::build_record_json(*record)};
}

// With no build running the flag simply stays set until the next build_run clears it.
void build_cancel(dispatch::CallContext&) { build_cancel_flag().store(true); }

dispatch::JsonText build_list(dispatch::CallContext&, state::AppState& app) {
  std::optional<std::filesystem::path> folder;
  {
    // Only the folder is copied under the lock; the disk is read after it is let go.
    auto slot = app.project().lock();
    if (*slot) folder = (*slot)->folder;
  }
  if (!folder) return {R"({"builds":[],"next":1,"project":null})"};

  const std::vector<build::BuildRecord> records = build::list_build_records(*folder);
  const std::vector<build::OutputPresence> presence = build::build_output_presence(records);
  std::string out = R"({"builds":[)";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    std::string row = build::build_record_json(records[i]);
    // For example {"number":1} becomes {"number":1,"imageExists":true,"bpsExists":false}.
    row.pop_back();  // the record's closing brace: the row goes on with two keys
    out += row;
    out += R"(,"imageExists":)";
    out += presence[i].image_exists ? "true" : "false";
    out += R"(,"bpsExists":)";
    out += presence[i].bps_exists ? "true" : "false";
    out += '}';
  }
  out += R"(],"next":)";
  // Asked of the folder, not counted from the rows: a damaged record has no row but keeps its
  // number.
  out += std::to_string(build::next_build_number(*folder));
  out += R"(,"project":)";
  core::json::append_quoted(out, folder->string());
  out += '}';
  return {std::move(out)};
}

void register_build_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::channel;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The bindings follow the order of build_plan's parameters after the context, and the names are
  // the JSON keys the pages send.
  table.add_inline("build_plan", &build_plan, app, arg<std::optional<std::vector<std::string>>>("included"),
                   arg<bool>("postgap"));
  table.add_async("build_run", &build_run, app, arg<build::BuildRequest>("request"), channel("onEvent"));
  table.add_inline("build_cancel", &build_cancel);
  table.add_inline("build_list", &build_list, app);
  // A build a stopped editor left "running" is marked interrupted, and its
  // half-made image removed, as soon as its project opens again; a build of
  // this editor still under way is left to finish.
  project::ProjectAreaHooks hooks = project::project_area_hooks();
  // The hooks are fetched, this one member replaced and the whole set put back, so the other hooks
  // stay as they were.
  hooks.recover_builds = [](state::AppState&, const std::filesystem::path& folder) {
    if (!build_running_flag().load()) (void)build::recover_stale_builds(folder);
  };
  project::set_project_area_hooks(std::move(hooks));
}

}  // namespace tw::editor::commands
