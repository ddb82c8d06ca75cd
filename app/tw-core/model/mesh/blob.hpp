#pragma once
// The binary replies of the 3D views: `TW3D` (a view mesh with its atlas) and
// `TWPS` (a list of poses). The page lays typed arrays straight over them.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"

namespace tw::core::model {

inline constexpr std::size_t kMeshBlobHeader = 64;
inline constexpr std::size_t kPolygonRecord = 64;

Bytes write_mesh_blob(const ViewMesh& mesh, const MeshAtlas& atlas);
Bytes write_pose_blob(const std::vector<Pose>& poses, std::uint32_t vertex_count);

}  // namespace tw::core::model
