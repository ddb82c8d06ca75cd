#pragma once
// The model commands: a mesh from an outside tool imported into one of the
// game's model files (with a dry run that answers what would change).

#include <optional>
#include <string>
#include <vector>

#include "editor/commands/models/render3d.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/model/model_import.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/project/documents.hpp"

namespace tw::editor::commands {

// Largest picture read beside a mesh for its texture.
inline constexpr std::uint64_t kMeshTexturePngCap = 64ull << 20;

struct ModelImportReply {
  std::optional<core::project::ProjectSummary> project;  // null: nothing staged
  core::edit::model::ImportResult replaced;
  std::optional<core::edit::teximport::TexImportReport> texture;
  bool textureAvailable = false;  // the file has a texture and a PNG of the mesh's name lies beside it
  bool field_model = false;       // a field model of sys/6: always unlit
  bool saved = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ModelImportReply;
    return record<R>("ModelImportReply", field("project", &R::project), field("replaced", &R::replaced),
                     field("texture", &R::texture), field("textureAvailable", &R::textureAvailable),
                     field("field", &R::field_model), field("saved", &R::saved));
  }
};

struct ModelExportReply {
  std::vector<std::string> files;  // in writing order
  std::uint32_t vertices = 0;
  std::uint32_t primitives = 0;
  bool textured = false;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ModelExportReply;
    return record<R>("ModelExportReply", field("files", &R::files), field("vertices", &R::vertices),
                     field("primitives", &R::primitives), field("textured", &R::textured));
  }
};

struct PoseExportReply {
  std::vector<std::string> files;  // in writing order
  std::uint32_t poses = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PoseExportReply>("PoseExportReply", field("files", &PoseExportReply::files),
                                   field("poses", &PoseExportReply::poses));
  }
};

// Every file is made before the first is written; each is written whole
// through a temporary file, and a failed write removes the files this export
// had created, so no OBJ is left without its materials. A pack model
// "npc/P#S" is written with a PNG per texture page it uses, drawn from the
// image its 3D view uses. NO_DISC, MODEL_UNKNOWN, MODEL_RANGE, TMD_BAD, the
// reads', the model reader's, the picture export's, PNG_WRITE, the output
// check's refusal, IO.
core::CommandResult<ModelExportReply> model_export_obj(dispatch::CallContext& ctx, state::AppState& app,
                                                       Render3dCache& cache, std::string id, std::string path);
// The rest model, its materials and picture, then one OBJ per pose
// ({stem}_pose01.obj ...). As model_export_obj, and MODEL_EMPTY and the pose
// block reader's.
core::CommandResult<PoseExportReply> anim_export_poses(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                                       std::string path);

// A dry run needs no project and stages nothing; a real import holds the
// edit lock from the read of the model file to its staging under the file's
// id. NO_DISC, NO_PROJECT, MODEL_UNKNOWN, the reads', the mesh reader's, the
// import's, IO for the picture, the texture import's, CONTAINER_BAD and the
// TMD reader's on read-back, the staging's.
core::CommandResult<ModelImportReply> model_import(dispatch::CallContext& ctx, state::AppState& app, std::string id,
                                                   std::string path,
                                                   std::optional<core::edit::model::ImportOptions> options,
                                                   bool texture, bool dry_run);

void register_model_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
