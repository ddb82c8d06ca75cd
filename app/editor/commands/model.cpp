/*
 * Imports a mesh file into a model's file, with the option of painting a PNG found beside the mesh
 * into the model's texture. `model_import` chooses between two runs: a dry run calls
 * `import_holding` with no lock, a real run first takes the edit lock and requires an open
 * project. `import_holding` builds and checks the whole new file in memory and stages it as its
 * last step, so an error before that leaves the project as it was.
 */
#include "editor/commands/model.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "editor/commands/anim.hpp"
#include "editor/commands/errors.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/meshin/beside_file.hpp"
#include "tw-core/edit/meshin/mesh_file.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace cm = core::model;
namespace em = core::edit::model;

// The PNG of the mesh's name beside it: read only from the mesh's folder, as
// a regular file, up to the cap.
struct BesidePng {
  std::filesystem::path path;
  bool present = false;
};
// `symlink_status` doesn't follow links, so a symlink with the PNG's name counts as absent. Given
// `ec`, a missing or unreachable path answers false too, without throwing. For "a/toy.obj" the
// path is "a/toy.png".
BesidePng png_beside(const std::string& mesh_path) {
  BesidePng out;
  out.path = std::filesystem::path(mesh_path).replace_extension("png");
  std::error_code ec;
  out.present = std::filesystem::is_regular_file(std::filesystem::symlink_status(out.path, ec));
  return out;
}

// `edit` is also the switch between the two runs: null goes through every read, import and check
// but stages nothing. A caller that passes a lock must hold it already, since the bytes read first
// are the base of what is staged last.
CommandResult<ModelImportReply> import_holding(state::AppState& app, const std::string& id, const std::string& path,
                                               const em::ImportOptions& options, bool texture,
                                               const state::EditLock* edit) {
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  auto mesh = core::edit::meshin::read_mesh_file(std::filesystem::path(path));
  if (!mesh) return std::unexpected(core::to_command_error(std::move(mesh.error())));
  auto imported = em::import_model_into_file(file->kind, file->bytes, *mesh, options, file->base_size);
  if (!imported) return std::unexpected(core::to_command_error(std::move(imported.error())));
  ModelImportReply reply;
  reply.field_model = file->kind == cm::ModelFileKind::Sys6Knight || file->kind == cm::ModelFileKind::Sys6Baby;
  core::Bytes bytes = std::move(imported->file);
  // Looked up in the rebuilt bytes, not the old ones: the offset is used to paint into `bytes`,
  // and the import may have moved the sections. A file with no texture skips the PNG altogether.
  if (auto tim = cm::model_file_texture(file->kind, bytes)) {
    const BesidePng png = png_beside(path);
    // Reported whether or not `texture` is set, so a dry run can tell the caller that a PNG is
    // there to use.
    reply.textureAvailable = png.present;
    if (texture && png.present) {
      auto picture = core::edit::meshin::read_beside(png.path.parent_path(), png.path.filename().string(),
                                                     kMeshTexturePngCap);
      // A PNG that is present but can't be read fails the import; it isn't passed over as if
      // absent.
      if (!picture) {
        return std::unexpected(CommandError{"IO", fmt::format("{}: {}", png.path.string(), picture.error().message())});
      }
      auto painted = core::edit::teximport::import_png_to_tim(bytes, tim->offset, *picture, tim->row, tim->column, false);
      if (!painted) return std::unexpected(core::to_command_error(std::move(painted.error())));
      bytes = std::move(painted->file);
      reply.texture = painted->report;
    }
  }
  // The file as staged reads back.
  auto parts = cm::locate_model_parts(static_cast<std::uint8_t>(file->kind), bytes);
  if (!parts) return std::unexpected(CommandError{"CONTAINER_BAD", "The rebuilt file has no section table."});
  // A file without a model section passes on its section table alone.
  if (parts->model) {
    auto tmd = cm::parse_tmd(core::ByteSpan(bytes).subspan(parts->model->offset, parts->model->size));
    if (!tmd) return std::unexpected(core::to_command_error(std::move(tmd.error())));
  }
  reply.replaced = std::move(imported->result);
  // Counted here because painting has replaced `bytes` by now and the staging below moves them
  // away.
  reply.replaced.fileBytes = static_cast<std::uint32_t>(bytes.size());
  if (edit) {
    auto summary = project::stage_project_file(app, *edit, file->file_id, std::move(bytes), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
    reply.saved = true;
  }
  return reply;
}

}  // namespace

CommandResult<ModelImportReply> model_import(dispatch::CallContext&, state::AppState& app, std::string id,
                                             std::string path, std::optional<em::ImportOptions> options, bool texture,
                                             bool dry_run) {
  const em::ImportOptions used = options.value_or(em::ImportOptions{});
  // Nothing is staged, so neither the lock nor an open project is needed.
  if (dry_run) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    return import_holding(app, id, path, used, texture, nullptr);
  }
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  // Checked once the lock is held, and before the project, so with neither open the answer is the
  // missing disc.
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return import_holding(app, id, path, used, texture, &edit);
}

void register_model_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("model_import", &model_import, app, arg<std::string>("id"), arg<std::string>("path"),
                   arg<std::optional<em::ImportOptions>>("options"), arg<bool>("texture"), arg<bool>("dryRun"));
}

}  // namespace tw::editor::commands
