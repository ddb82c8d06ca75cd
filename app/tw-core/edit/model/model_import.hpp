#pragma once
// A mesh from an outside tool in place of a model file's main model: the new
// object converted from the mesh, the pose block rebuilt from its shape keys
// (or kept, or reset to the rest shape), and the file checked against the
// game's budgets.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/meshin/imported_mesh.hpp"
#include "tw-core/edit/model/mesh_to_tmd.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/anim/pose_import.hpp"
#include "tw-core/model/model/model_file.hpp"

namespace tw::core::edit::model {

struct ImportResult {
  ImportReport report;
  std::uint32_t fileBytes = 0;
  std::uint32_t retailBytes = 0;  // the base's file length: the retail size cap
  bool posesKept = false;
  std::uint32_t poses = 0;  // poses in the new file's block
  std::optional<tw::core::model::PoseImportReport> morphs;
  std::vector<tw::core::model::Budget> budgets;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ImportResult;
    return record<R>("ImportResult", field("report", &R::report), field("fileBytes", &R::fileBytes),
                     field("retailBytes", &R::retailBytes), field("posesKept", &R::posesKept),
                     field("poses", &R::poses), field("morphs", &R::morphs), field("budgets", &R::budgets));
  }
};

struct ModelImport {
  Bytes file;
  ImportResult result;
};

struct ShapeKeyPoses {
  std::vector<tw::core::model::Pose> poses;
  tw::core::model::PoseImportReport report;
};

// One pose per shape key over `vertices` vertices; mesh position k moves
// vertex `vertex_of[k]`, the first position on a vertex giving its delta.
ShapeKeyPoses shape_key_poses(std::span<const std::vector<meshin::Vec3>> keys, std::span<const std::uint16_t> vertex_of,
                              std::size_t vertices, float scale);

// `retail` is the length of the file as the project's base has it: the cap
// of the retail size budget, also after an earlier import changed the file.
// MODEL_TARGET, the model reader's, the conversion's, POSE_COUNT,
// MODEL_BUDGET, the section operations'.
EditResult<ModelImport> import_model_into_file(tw::core::model::ModelFileKind kind, ByteSpan file,
                                               const meshin::ImportedMesh& mesh, const ImportOptions& options,
                                               std::uint32_t retail);

}  // namespace tw::core::edit::model
