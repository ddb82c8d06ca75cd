#pragma once
// Posing decoded meshes for the 3D views: weighted pose frames added to a
// vertex list, a pose that refuses to collapse the model, one group lifted,
// and the mesh of an NPC pack's model for one actor.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"

namespace tw::core::model {

// Adds pose a at weight wa and then pose b at weight wb (8.8 fixed point, 256
// the full pose; pose indices from 1, 0 or a weight of 0 adds nothing).
std::vector<Vec3> apply_pose_frames(std::span<const Vec3> vertices, std::span<const Pose> poses, std::uint8_t a,
                                    std::uint16_t wa, std::uint8_t b, std::uint16_t wb);

// Poses the mesh with pose p; a pose that squeezes the used vertices into 7
// units or less is replaced by the widest of the rest shape and the poses.
void settle_pose(ViewMesh& mesh, std::span<const Pose> poses, std::uint8_t p);

// Moves every vertex of group g's polygons by dy (saturating), each once.
void shift_group_height(ViewMesh& mesh, std::uint16_t group, std::int16_t dy);

// What the actor view reads of an NPC pack: its offset-table entries and the
// model count stored at the start of its model table.
class NpcPackModels {
 public:
  virtual ~NpcPackModels() = default;
  virtual std::size_t entry_count() const = 0;
  virtual std::size_t stored_model_count() const = 0;
  // The bytes of offset-table entry i, or none.
  virtual std::optional<ByteSpan> entry_bytes(std::size_t i) const = 0;
};

struct ActorModelRequest {
  std::uint32_t model = 0;
  std::uint8_t pose_mode = 0;
  std::uint8_t pose_block = 0;
  std::uint8_t pose_switch = 0;
  std::uint8_t pose_index = 0;
  std::uint8_t lift = 0;
};

// The model's mesh, posed when the actor says so (pose mode 1 with the
// switch on) and with group 1 raised by 40 units when the lift is on; none
// for a model number past the pack's models or a model that does not decode.
std::optional<ViewMesh> npc_model_mesh(const NpcPackModels& pack, const ActorModelRequest& actor);

}  // namespace tw::core::model
