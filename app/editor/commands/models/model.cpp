/*
 * Moves models between game files and outside tools: a mesh is rebuilt into a model file, and a
 * model or its poses go out as OBJ with materials and PNGs. An import runs through import_holding,
 * which rebuilds the bytes in memory, may paint a texture into them, parses the result and stages
 * it only when given an edit lock. The exports turn the requested path into a family of names,
 * collect ExportFile entries and hand the list to write_export_files, the one place here that
 * writes to disk. Pose export starts from the same RestExport as a plain model file export and
 * appends to its list.
 */
#include "editor/commands/models/model.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "editor/commands/models/anim.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/meshin/beside_file.hpp"
#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/edit/model/obj_export.hpp"
#include "editor/state/output_path.hpp"
#include "tw-core/disc/image.hpp"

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
// Swaps the mesh's extension for png in the same folder, so "in/knight.obj" looks for
// "in/knight.png". The path is filled in even when nothing is there; present tells whether it may
// be read.
BesidePng png_beside(const std::string& mesh_path) {
  BesidePng out;
  out.path = std::filesystem::path(mesh_path).replace_extension("png");
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link of that name counts as absent. A
  // failed status query also gives false instead of throwing.
  out.present = std::filesystem::is_regular_file(std::filesystem::symlink_status(out.path, ec));
  return out;
}

// Does the whole import for both modes of model_import. A null edit means a dry run: every step up
// to the reply still runs, so it meets the same mesh, texture and read-back errors as a real
// import, but project stays empty and saved stays false. With a non-null edit the caller must hold
// that lock for the whole call.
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
  // The texture is looked up in the rebuilt bytes, not in file->bytes, so its offset belongs to
  // the array that import_png_to_tim is given below.
  if (auto tim = cm::model_file_texture(file->kind, bytes)) {
    const BesidePng png = png_beside(path);
    reply.textureAvailable = png.present;
    // textureAvailable is reported whether or not the caller asked for the texture. Asking for it
    // when no PNG is present is no error: the mesh is imported and reply.texture stays empty.
    if (texture && png.present) {
      auto picture = core::edit::meshin::read_beside(png.path.parent_path(), png.path.filename().string(),
                                                     kMeshTexturePngCap);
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
  // A file with a section table but no model section passes here. Where there is one, its TMD must
  // parse within the section's own offset and size, or the import ends before staging.
  if (parts->model) {
    auto tmd = cm::parse_tmd(core::ByteSpan(bytes).subspan(parts->model->offset, parts->model->size));
    if (!tmd) return std::unexpected(core::to_command_error(std::move(tmd.error())));
  }
  reply.replaced = std::move(imported->result);
  // Taken after any texture painting, so it is the size of the final file, and before the staging
  // call below moves bytes away.
  reply.replaced.fileBytes = static_cast<std::uint32_t>(bytes.size());
  if (edit) {
    auto summary = project::stage_project_file(app, *edit, file->file_id, std::move(bytes), "import");
    if (!summary) return std::unexpected(std::move(summary.error()));
    // The reply is marked as saved only once staging has succeeded; a staging error returns above
    // without a reply.
    reply.project = std::move(*summary);
    reply.saved = true;
  }
  return reply;
}

// The files of an export, all made before any is written.
struct ExportFile {
  std::filesystem::path path;
  core::Bytes bytes;
};

core::Bytes text_bytes(const std::string& text) { return core::Bytes(text.begin(), text.end()); }

// Writes every file whole or, on the first failure, removes the files this
// call had created and answers the failure.
CommandResult<std::vector<std::string>> write_export_files(state::AppState& app, const std::vector<ExportFile>& files) {
  // All targets are checked before the first write, so one refused path, say the third of five,
  // leaves the disk untouched. targets[i] stays paired with files[i] in the loop below.
  std::vector<state::CheckedOutputPath> targets;
  for (const ExportFile& f : files) {
    auto target = state::check_output_path(app, f.path.string(), {state::kOutputRefused});
    if (!target) return std::unexpected(std::move(target.error()));
    targets.push_back(std::move(*target));
  }
  std::vector<std::filesystem::path> created;
  std::vector<std::string> written;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    // Asked before the write, since afterwards the file exists either way. A file that was already
    // there is kept out of created, so the rollback never deletes it.
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(targets[i].path(), ec));
    if (auto w = state::write_output_file(targets[i], files[i].bytes); !w) {
      // The error code overload keeps a failed removal from throwing, so the caller still gets the
      // write's own error.
      for (const auto& made : created) std::filesystem::remove(made, ec);
      return std::unexpected(core::to_command_error(std::move(w.error())));
    }
    if (!existed) created.push_back(targets[i].path());
    written.push_back(files[i].path.string());
  }
  return written;
}

// The path an export names its files from (the OBJ, its materials and
// pictures, the poses): checked as every output is before a name is made
// from it, so a pipe or a device (/dev/stdout, /dev/full) is refused rather
// than taken as a stem for new files beside it.
std::optional<CommandError> refuse_stem_target(state::AppState& app, const std::string& path) {
  // The checked target is dropped, since only the verdict matters here. The names made from the
  // path each get their own check in write_export_files.
  auto given = state::check_output_path(app, path, {state::kOutputRefused});
  if (!given) return std::move(given.error());
  return std::nullopt;
}

struct ExportNames {
  std::filesystem::path obj, mtl, png;
  std::string stem;
};
ExportNames export_names(const std::string& path) {
  ExportNames n;
  n.obj = std::filesystem::path(path).replace_extension("obj");
  n.mtl = std::filesystem::path(n.obj).replace_extension("mtl");
  n.png = std::filesystem::path(n.obj).replace_extension("png");
  n.stem = n.obj.stem().string();
  if (n.stem.empty()) n.stem = "model";
  return n;
}

// The rest model's files: OBJ, materials and, for a kind with a texture, its
// picture. The materials name the picture only when it is written with them.
struct RestExport {
  ExportNames names;
  em::ModelFileObj text;
  std::vector<ExportFile> files;
  bool textured = false;

  // Makes OBJ text for any objects in the rest model's placement, so that the rest model and its
  // poses agree on position and on whether a picture is named. It reads textured and
  // text.placement, which must be set first.
  em::ObjExport obj_of(std::span<const cm::TmdObject> objects, std::string_view stem) const {
    if (textured) return em::obj_with_texture(objects, text.placement, stem);
    return em::write_model_obj(objects, text.placement, {}, stem);
  }
};
// Builds the rest model's files in memory and writes nothing. Their order, OBJ, materials, then
// picture, is the order of writing and of the paths in the reply.
CommandResult<RestExport> rest_export(const ModelFileBytes& file, const std::string& path) {
  RestExport out;
  out.names = export_names(path);
  auto text = em::obj_for_model_file(file.kind, file.bytes, out.names.stem);
  if (!text) return std::unexpected(core::to_command_error(std::move(text.error())));
  out.text = std::move(*text);
  auto png = em::model_texture_png(file.kind, file.bytes);
  if (!png) return std::unexpected(core::to_command_error(std::move(png.error())));
  // An empty optional inside a successful result means the model has no picture; it is not a
  // failure.
  out.textured = png->has_value();
  // Without a picture the text from obj_for_model_file is replaced by one made through obj_of,
  // which by now sees textured as false.
  if (!out.textured) out.text.text = out.obj_of(out.text.model.objects, out.names.stem);
  out.files.push_back({out.names.obj, text_bytes(out.text.text.obj)});
  out.files.push_back({out.names.mtl, text_bytes(out.text.text.mtl)});
  if (*png) out.files.push_back({out.names.png, std::move(**png)});
  return out;
}

}  // namespace

CommandResult<ModelExportReply> model_export_obj(dispatch::CallContext& ctx, state::AppState& app,
                                                 Render3dCache& cache, std::string id, std::string path) {
  if (parse_pack_slot_ref(id)) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    auto view = pack_model_view(ctx, cache, app, id);
    if (!view) return std::unexpected(std::move(view.error()));
    if (auto refused = refuse_stem_target(app, path)) return std::unexpected(std::move(*refused));
    const ExportNames names = export_names(path);
    auto text = em::obj_for_pack_model(view->model, *view->image, names.stem);
    if (!text) return std::unexpected(core::to_command_error(std::move(text.error())));
    std::vector<ExportFile> files{{names.obj, text_bytes(text->text.obj)}, {names.mtl, text_bytes(text->text.mtl)}};
    for (auto& [name, png] : text->pages) files.push_back({names.obj.parent_path() / name, std::move(png)});
    auto written = write_export_files(app, files);
    if (!written) return std::unexpected(std::move(written.error()));
    const auto stats = cm::tmd_model_stats(view->model);
    // Moving the PNG bytes out of the pages leaves their count unchanged, so this test still tells
    // whether the model had pages.
    return ModelExportReply{std::move(*written), stats.vertices, stats.primitives, !text->pages.empty()};
  }
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto refused = refuse_stem_target(app, path)) return std::unexpected(std::move(*refused));
  auto rest = rest_export(*file, path);
  if (!rest) return std::unexpected(std::move(rest.error()));
  auto written = write_export_files(app, rest->files);
  if (!written) return std::unexpected(std::move(written.error()));
  const auto stats = cm::tmd_model_stats(rest->text.model);
  return ModelExportReply{std::move(*written), stats.vertices, stats.primitives, rest->textured};
}

CommandResult<PoseExportReply> anim_export_poses(dispatch::CallContext&, state::AppState& app, std::string id,
                                                 std::string path) {
  auto file = read_model_file_bytes(app, id);
  if (!file) return std::unexpected(std::move(file.error()));
  if (auto refused = refuse_stem_target(app, path)) return std::unexpected(std::move(*refused));
  auto rest = rest_export(*file, path);
  if (!rest) return std::unexpected(std::move(rest.error()));
  // Checked before objects[0] is taken below.
  if (rest->text.model.objects.empty()) return std::unexpected(CommandError{"MODEL_EMPTY", "The model has no object."});
  auto poses = cm::read_pose_block(file->kind, file->bytes);
  if (!poses) return std::unexpected(core::to_command_error(std::move(poses.error())));
  // Poses apply to the first object only, so each pose file holds one object even if the rest
  // model has more. The reference stays valid because the loop grows rest->files, not the objects.
  const cm::TmdObject& first = rest->text.model.objects[0];
  for (std::size_t k = 0; k < poses->size(); ++k) {
    const cm::TmdObject posed = em::posed_object(first, (*poses)[k]);
    // Each pose is given the rest model's stem, not its own file name, as one materials file
    // serves the whole export.
    const em::ObjExport text = rest->obj_of(std::span(&posed, 1), rest->names.stem);
    // Numbers start at 1 and have at least two digits: k = 0 gives knight_pose01.obj, k = 99 gives
    // knight_pose100.obj. With no poses, just the rest model's files are written.
    const auto name = fmt::format("{}_pose{:02}.obj", rest->names.stem, k + 1);
    rest->files.push_back({rest->names.obj.parent_path() / name, text_bytes(text.obj)});
  }
  auto written = write_export_files(app, rest->files);
  if (!written) return std::unexpected(std::move(written.error()));
  return PoseExportReply{std::move(*written), static_cast<std::uint32_t>(poses->size())};
}

CommandResult<ModelImportReply> model_import(dispatch::CallContext&, state::AppState& app, std::string id,
                                             std::string path, std::optional<em::ImportOptions> options, bool texture,
                                             bool dry_run) {
  const em::ImportOptions used = options.value_or(em::ImportOptions{});
  if (dry_run) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    return import_holding(app, id, path, used, texture, nullptr);
  }
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  // Disc and project are checked with the lock already held. As a local, edit is released only
  // after import_holding has returned.
  if (!app.current_disc()) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return import_holding(app, id, path, used, texture, &edit);
}

void register_model_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  // Arguments are listed in the order of each function's parameters after the CallContext, so a
  // change to a signature must be matched here. The quoted names are the keys callers use, such as
  // "dryRun" for dry_run.
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("model_import", &model_import, app, arg<std::string>("id"), read_path("path"),
                   arg<std::optional<em::ImportOptions>>("options"), arg<bool>("texture"), arg<bool>("dryRun"));
  constexpr auto cache = dispatch::state<Render3dCache>("render3d");
  table.add_async("model_export_obj", &model_export_obj, app, cache, arg<std::string>("id"), write_path("path"));
  table.add_inline("anim_export_poses", &anim_export_poses, app, arg<std::string>("id"), write_path("path"));
}

}  // namespace tw::editor::commands
