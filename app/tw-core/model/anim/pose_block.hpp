#pragma once
// Pose blocks: the poses of one model as vertex deltas against the rest shape
// (object 0 of its TMD). Pose 0 is the rest shape, pose k entry k of the block.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/model/model/model_file.hpp"

namespace tw::core::model {

inline constexpr std::uint32_t kMaxPoses = 256;

using Delta = std::array<std::int16_t, 3>;

struct Pose {
  std::uint32_t first = 0;
  std::vector<Delta> deltas;
  // The follow-on records of the pose as read (from the one after its first
  // record up to the end of its last), and the first record's continuation
  // word. The game's own reader does not use them; they are kept so that an
  // untouched pose is written back byte for byte. Empty for a new pose.
  std::uint32_t continuation = 0;
  Bytes follow_on;
  friend bool operator==(const Pose&, const Pose&) = default;
};

// The poses, or none when the block is short, names more than 256 poses or a
// record (also a follow-on one) runs past the end.
std::optional<std::vector<Pose>> parse_pose_block(ByteSpan bytes);

// N, then per pose its first record (continuation word 0 unless the pose kept
// follow-on records, which come after it unchanged). A pose without deltas is
// one record at vertex 0 with one zero delta.
Bytes write_pose_block(const std::vector<Pose>& poses);

// The pose of a full delta list from vertex 0: the run from the first to the
// last non-zero delta, or one zero delta at vertex 0.
Pose trim_zero_anim_records(const std::vector<Delta>& deltas);

// The pose block of a model file: CONTAINER_BAD, NO_POSES or POSES_BAD.
EditResult<std::vector<Pose>> read_pose_block(ModelFileKind kind, ByteSpan file);

struct PoseSummary {
  std::uint32_t pose = 0;
  std::uint32_t firstVertex = 0;
  std::uint32_t count = 0;
  std::uint32_t records = 0;
  std::uint16_t maxDelta = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PoseSummary>("PoseSummary", field("pose", &PoseSummary::pose),
                               field("firstVertex", &PoseSummary::firstVertex), field("count", &PoseSummary::count),
                               field("records", &PoseSummary::records), field("maxDelta", &PoseSummary::maxDelta));
  }
};

struct PoseBlockSummary {
  std::vector<PoseSummary> poses;
  std::uint32_t len = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PoseBlockSummary>("PoseBlockSummary", field("poses", &PoseBlockSummary::poses),
                                    field("len", &PoseBlockSummary::len));
  }
};

// The summary of the toy asset reply, or none when the block does not parse.
std::optional<PoseBlockSummary> summarise_pose_block(ByteSpan bytes);

}  // namespace tw::core::model
