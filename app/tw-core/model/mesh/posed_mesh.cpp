/*
 * Applies poses to mesh vertices and builds the mesh shown for an actor from a model pack.
 * npc_model_mesh decodes the model, lets settle_pose choose and apply a pose when the actor asks
 * for one, then lifts a group. settle_pose relies on apply_pose_frames for each trial and on
 * extent to judge it.
 */
#include "tw-core/model/mesh/posed_mesh.hpp"

#include <algorithm>
#include <limits>

namespace tw::core::model {
namespace {

// Pose numbers start at 1; 0 means no pose, and a number past the list is ignored. A weight of 256
// applies the deltas in full.
void add_pose(std::vector<Vec3>& out, std::span<const Pose> poses, std::uint8_t index, std::uint16_t weight) {
  if (index == 0 || weight == 0 || index > poses.size()) return;
  const Pose& pose = poses[index - 1];
  // Deltas that would fall past the last vertex are dropped.
  for (std::size_t k = 0; k < pose.deltas.size() && pose.first + k < out.size(); ++k) {
    auto& v = out[pose.first + k];
    for (int c = 0; c < 3; ++c) {
      // The shift rounds down, not toward zero: at weight 128 a delta of 3 gives 1, but -3 gives
      // -2.
      const std::int32_t step = (static_cast<std::int32_t>(weight) * pose.deltas[k][c]) >> 8;
      // The sum wraps at 16 bits, so 32767 + 1 becomes -32768. shift_group_height clamps instead.
      v[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(v[c] + step));
    }
  }
}

// The widest side of the box around the vertices the polygons use.
std::int32_t extent(const ViewMesh& mesh, std::span<const Vec3> vertices) {
  // Held in 32 bits because the difference of two 16-bit coordinates can reach 65535.
  std::array<std::int32_t, 3> lo{}, hi{};
  bool any = false;
  for (const auto& p : mesh.polygons) {
    for (std::size_t k = 0; k < p.n && k < 4; ++k) {
      if (p.vertex[k] >= vertices.size()) continue;
      const auto& v = vertices[p.vertex[k]];
      for (int c = 0; c < 3; ++c) {
        lo[c] = any ? std::min<std::int32_t>(lo[c], v[c]) : v[c];
        hi[c] = any ? std::max<std::int32_t>(hi[c], v[c]) : v[c];
      }
      any = true;
    }
  }
  if (!any) return 0;
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

}  // namespace

std::vector<Vec3> apply_pose_frames(std::span<const Vec3> vertices, std::span<const Pose> poses, std::uint8_t a,
                                    std::uint16_t wa, std::uint8_t b, std::uint16_t wb) {
  // Works on a copy, so the caller's vertices stay unposed and can be used for another trial.
  std::vector<Vec3> out(vertices.begin(), vertices.end());
  add_pose(out, poses, a, wa);
  add_pose(out, poses, b, wb);
  return out;
}

// Keeps the requested pose if the posed mesh is more than 7 units wide on some side. Otherwise it
// tries the unposed mesh and the poses in turn and takes the widest. mesh.vertices must stay
// untouched until the choice is made, since each trial starts from it.
void settle_pose(ViewMesh& mesh, std::span<const Pose> poses, std::uint8_t p) {
  auto candidate = apply_pose_frames(mesh.vertices, poses, p, 256, 0, 0);
  std::int32_t best_extent = extent(mesh, candidate);
  if (best_extent > 7) {
    mesh.vertices = std::move(candidate);
    return;
  }
  // The pose number is 8 bits wide; at 256 the cast below would wrap to 0.
  const std::size_t last = std::min<std::size_t>(poses.size(), 255);
  for (std::size_t i = 0; i <= last; ++i) {
    auto posed = apply_pose_frames(mesh.vertices, poses, static_cast<std::uint8_t>(i), 256, 0, 0);
    const std::int32_t e = extent(mesh, posed);
    // Strictly greater, so on a tie the requested pose or the earlier one stays.
    if (e > best_extent) {
      best_extent = e;
      candidate = std::move(posed);
    }
  }
  mesh.vertices = std::move(candidate);
}

void shift_group_height(ViewMesh& mesh, std::uint16_t group, std::int16_t dy) {
  // Polygons share vertices, and without this mark a shared one would move once per polygon. A
  // vertex also used by another group moves for that group too.
  std::vector<bool> moved(mesh.vertices.size(), false);
  for (const auto& p : mesh.polygons) {
    if (p.group != group) continue;
    for (std::size_t k = 0; k < p.n && k < 4; ++k) {
      const auto v = p.vertex[k];
      if (v >= mesh.vertices.size() || moved[v]) continue;
      moved[v] = true;
      const std::int32_t y = mesh.vertices[v][1] + dy;
      mesh.vertices[v][1] = static_cast<std::int16_t>(
          std::clamp<std::int32_t>(y, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
    }
  }
}

std::optional<ViewMesh> npc_model_mesh(const NpcPackModels& pack, const ActorModelRequest& actor) {
  // The pack holds its models first and the pose blocks after them, so this count is both the
  // limit for model numbers and the base for pose blocks.
  const std::size_t models = std::min(pack.entry_count(), pack.stored_model_count());
  if (actor.model >= models) return std::nullopt;
  const auto bytes = pack.entry_bytes(actor.model);
  if (!bytes) return std::nullopt;
  auto mesh = decode_tmd_mesh(*bytes);
  if (!mesh) return std::nullopt;
  if (actor.pose_mode == 1 && actor.pose_switch != 0) {
    // A missing or unreadable pose block is not a failure: the mesh is returned with the vertices
    // it was decoded with.
    if (const auto block = pack.entry_bytes(models + actor.pose_block)) {
      if (const auto poses = parse_pose_block(*block)) settle_pose(*mesh, *poses, actor.pose_index);
    }
  }
  // Done after posing, so the lift does not change the extent that settle_pose measures.
  if (actor.lift != 0) shift_group_height(*mesh, 1, -40);
  return mesh;
}

}  // namespace tw::core::model
