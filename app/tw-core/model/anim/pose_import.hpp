#pragma once
// Pose import: poses made from edited meshes (OBJ frames that keep the
// model's vertex order, or one glTF whose shape keys are the poses), and the
// replacement of a model file's pose block with its checks and budgets.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/meshin/imported_mesh.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/model/model_file.hpp"

namespace tw::core::model {

// The most poses a battle sequence can address.
inline constexpr std::uint32_t kMaxImportedPoses = 255;

struct PoseImportReport {
  std::uint32_t poses = 0;     // made from the input
  std::uint16_t maxDelta = 0;  // largest stored delta component, before trimming
  std::uint32_t clamped = 0;   // components cut to the i16 range
  std::uint32_t still = 0;     // made poses that move nothing
  friend bool operator==(const PoseImportReport&, const PoseImportReport&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PoseImportReport;
    return record<R>("PoseImportReport", field("poses", &R::poses), field("maxDelta", &R::maxDelta),
                     field("clamped", &R::clamped), field("still", &R::still));
  }
};

struct PoseReplaceReport {
  std::uint32_t poses = 0;
  std::uint32_t posesBefore = 0;
  std::uint32_t highestUsed = 0;  // highest pose a valid battle sequence stands on
  std::uint32_t blockBytes = 0;
  std::uint32_t fileBytes = 0;
  std::vector<Budget> budgets;
  friend bool operator==(const PoseReplaceReport&, const PoseReplaceReport&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = PoseReplaceReport;
    return record<R>("PoseReplaceReport", field("poses", &R::poses), field("posesBefore", &R::posesBefore),
                     field("highestUsed", &R::highestUsed), field("blockBytes", &R::blockBytes),
                     field("fileBytes", &R::fileBytes), field("budgets", &R::budgets));
  }
};

// Object 0's vertices, x y z: what the poses move.
using RestVertex = std::array<std::int16_t, 3>;
std::vector<RestVertex> rest_vertices(const TmdModel& model);

struct MadePoses {
  std::vector<Pose> poses;
  PoseImportReport report;
  std::uint32_t unmatched = 0;  // model vertices no glTF vertex matched
};

// One pose per frame, position i of a frame moving vertex i. A frame equal to
// the old pose of its number keeps that pose as it was.
// POSE_FRAME_FORMAT, POSE_FRAME_VERTICES.
EditResult<MadePoses> poses_from_obj_frames(std::span<const RestVertex> rest,
                                            std::span<const edit::meshin::ImportedMesh> frames, float scale,
                                            std::span<const Pose> existing);
// One pose per shape key; model vertices are matched to the mesh's by rest
// position. POSE_NO_SHAPE_KEYS.
EditResult<MadePoses> poses_from_shape_keys(std::span<const RestVertex> rest, const edit::meshin::ImportedMesh& mesh,
                                            float scale);

// The made poses followed by the old poses past their count: an import never
// drops poses.
std::vector<Pose> keep_poses_behind(std::vector<Pose> made, std::span<const Pose> old);

// The pose order of the picked files: by file path with digit runs read as
// numbers ("frame2" before "frame10"), letter case kept; stable.
std::vector<std::string> pose_file_order(std::vector<std::string> paths);

struct PoseFiles {
  std::vector<std::string> order;
  MadePoses made;
};
// Reads the picked files (OBJ frames, or one glTF/GLB with shape keys) and
// makes their poses, the old poses kept behind them. POSE_NO_FILES,
// POSE_MIXED, the mesh reader's errors and the makers'.
EditResult<PoseFiles> poses_from_files(std::span<const RestVertex> rest, std::vector<std::string> paths,
                                       std::span<const Pose> old);

struct PoseReplace {
  Bytes file;
  PoseReplaceReport report;
};
// The file with its pose block replaced. `base_size` is the length of the
// file the project started from (the retail budget's cap). The model and pose
// block readers' errors, POSE_RANGE, POSE_COUNT, replace_model_part's,
// POSE_BUDGET.
EditResult<PoseReplace> replace_pose_block(ModelFileKind kind, ByteSpan file, const std::vector<Pose>& poses,
                                           std::uint32_t base_size);

}  // namespace tw::core::model
