/*
 * Reads and edits the animation data of a model file: the poses and the battle sequences that play
 * them. A model id is turned into the file's current bytes, staged copy first, and the library
 * then reads or rewrites those bytes. An edit takes the edit lock, checks that a disc and a
 * project are open, builds a whole new file and stages it unless it equals the old one. A dry-run
 * import takes the same path without the lock, the project or the staging.
 */
#include "editor/commands/anim.hpp"

#include <fmt/format.h>

#include "editor/commands/errors.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace cm = core::model;

// The new bytes staged under the model's file, unless they are what the
// project already has.
CommandResult<std::optional<core::project::ProjectSummary>> stage_model_file(state::AppState& app,
                                                                            const state::EditLock& edit,
                                                                            const ModelFileBytes& old,
                                                                            core::Bytes bytes,
                                                                            std::string_view origin) {
  // An empty optional is a success that staged nothing, and the reply then shows a null project.
  // Setting a sequence to the pairs it already has ends here.
  if (bytes == old.bytes) return std::optional<core::project::ProjectSummary>{};
  return project::stage_project_file(app, edit, old.file_id, std::move(bytes), origin);
}

// The import on the project's bytes; staged only when `edit` is given.
CommandResult<AnimImportPosesReply> import_poses_holding(state::AppState& app, const std::string& id,
                                                         std::vector<std::string> paths, const state::EditLock* edit) {
  // The same bytes serve the rest shape, the old poses and the replacement, so the three belong to
  // one state of the file.
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  auto loaded = cm::read_model_file(file->kind, file->bytes);
  if (!loaded) return std::unexpected(core::to_command_error(std::move(loaded.error())));
  // Checked before the rest vertices are taken, since the imported frames are measured against
  // them.
  if (loaded->model.objects.empty()) return std::unexpected(CommandError{"MODEL_EMPTY", "The model has no object."});
  auto old = cm::read_pose_block(file->kind, file->bytes);
  if (!old) return std::unexpected(core::to_command_error(std::move(old.error())));
  const auto rest = cm::rest_vertices(loaded->model);
  // The old poses go in as well because a short import keeps those past its end: three frames over
  // ten poses give ten, with the last seven as they were.
  auto made = cm::poses_from_files(rest, std::move(paths), *old);
  if (!made) return std::unexpected(core::to_command_error(std::move(made.error())));
  auto replaced = cm::replace_pose_block(file->kind, file->bytes, made->made.poses, file->base_size);
  if (!replaced) return std::unexpected(core::to_command_error(std::move(replaced.error())));
  AnimImportPosesReply reply;
  reply.frames = made->made.report;
  reply.replaced = std::move(replaced->report);
  reply.order = std::move(made->order);
  reply.unmatched = made->made.unmatched;
  // Says that the call was a real import, not that bytes changed: importing the same frames twice
  // gives `saved` true with a null project.
  reply.saved = edit != nullptr;
  if (edit) {
    auto summary = stage_model_file(app, *edit, *file, std::move(replaced->file), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
  }
  return reply;
}

}  // namespace

// Finds the file behind a model id and reads it twice: the bytes to work on, with staged edits in
// them, and the base copy, of which just the size is kept. The first failure ends it, so a
// returned value has both.
CommandResult<ModelFileBytes> read_model_file_bytes(state::AppState& app, const std::string& id) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto parsed = cm::parse_model_id(id);
  if (!parsed) return std::unexpected(CommandError{"MODEL_UNKNOWN", fmt::format("{} has no model reader", id)});
  ModelFileBytes out{std::move(parsed->first), parsed->second, {}, 0};
  // The staged copy comes first so that a new edit builds on the earlier ones; starting from the
  // disc's copy would drop them.
  auto bytes = app.read_file_overlay_first(*disc, out.file_id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  out.bytes = std::move(*bytes);
  auto base = project::project_file_bytes(app, out.file_id, true);
  if (!base) return std::unexpected(std::move(base.error()));
  // Clamped before the cast, as a larger size would wrap: 0x100000005 would become 5.
  out.base_size = static_cast<std::uint32_t>(std::min<std::size_t>(base->size(), 0xFFFFFFFFu));
  return out;
}

CommandResult<AnimSequencesReply> anim_sequences(dispatch::CallContext&, state::AppState& app, std::string id) {
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  AnimSequencesReply reply;
  // A pose block that can't be read is no error here: the count is left unset and the sequences
  // are still answered.
  if (auto poses = cm::read_pose_block(file->kind, file->bytes)) reply.poses = static_cast<std::uint32_t>(poses->size());
  // The reason depends on the id alone and goes before the table, so such an id is answered with
  // its reason whatever its bytes hold.
  if (auto reason = cm::sequence_read_only_reason(id)) {
    reply.readOnly = std::string(*reason);
  } else if (auto table = cm::read_sequence_table(file->kind, file->bytes)) {
    reply.table = std::move(*table);
  } else {
    reply.readOnly = "This file has no battle sequence table.";
  }
  return reply;
}

CommandResult<AnimSetSequenceReply> anim_set_sequence(dispatch::CallContext&, state::AppState& app, std::string id,
                                                      std::uint64_t slot, std::vector<cm::SequencePair> pairs) {
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  // The project is asked for before the read-only reason, so without one a read-only id is
  // answered with NO_PROJECT too.
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  if (auto reason = cm::sequence_read_only_reason(id)) {
    return std::unexpected(CommandError{"SEQ_READ_ONLY", std::string(*reason)});
  }
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  // Works on the bytes read under the lock and returns a whole new file with a report of the
  // write; nothing is stored until the staging below.
  auto written = cm::set_sequence(file->kind, file->bytes, slot, pairs, file->base_size);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
  auto summary = stage_model_file(app, edit, *file, std::move(written->file), "edit");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return AnimSetSequenceReply{std::move(*summary), written->write};
}

CommandResult<AnimImportPosesReply> anim_import_poses(dispatch::CallContext&, state::AppState& app, std::string id,
                                                      std::vector<std::string> paths, bool dry_run) {
  // A dry run needs a disc but no project, and takes no lock because it stages nothing.
  if (dry_run) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    return import_poses_holding(app, id, std::move(paths), nullptr);
  }
  // Held until the return, so the pointer passed down stays valid for the whole import and the
  // bytes read are the ones replaced.
  const state::EditLock edit = app.lock_edits();
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return import_poses_holding(app, id, std::move(paths), &edit);
}

// The arguments are listed in the order of the functions' parameters after the call context. The
// quoted names are the ones callers send, so `dry_run` is `dryRun` there.
void register_anim_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("anim_sequences", &anim_sequences, app, arg<std::string>("id"));
  table.add_inline("anim_set_sequence", &anim_set_sequence, app, arg<std::string>("id"), arg<std::uint64_t>("slot"),
                   arg<std::vector<cm::SequencePair>>("pairs"));
  table.add_inline("anim_import_poses", &anim_import_poses, app, arg<std::string>("id"),
                   arg<std::vector<std::string>>("paths"), arg<bool>("dryRun"));
}

}  // namespace tw::editor::commands
