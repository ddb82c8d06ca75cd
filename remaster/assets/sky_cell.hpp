#pragma once
// Sky cells: one geometry group in game memory whose polygons index a pool
// of vertices elsewhere, read out of guest memory and built into a render
// mesh with its texture atlas.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "assets/render_mesh.hpp"
#include "assets/tmd.hpp"
#include "assets/vram_source.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::remaster::assets {

inline constexpr std::uint32_t kSkyMaxListCount = 8192;
inline constexpr std::uint32_t kSkyMaxPoolIndex = 8191;
// The FNV-1a state after the kind word "sky".
inline constexpr std::uint64_t kSkyKeySeed = 0x82428E195CE838B6ull;

struct SkyCellAsset {
  RenderMesh mesh;
  core::model::MeshAtlas atlas;
};

// The group at `address`: eight lists of a count and its elements; none when
// a count cannot be read or passes 8192.
std::optional<std::vector<std::uint8_t>> read_guest_group(const GuestReader& read, std::uint32_t address);

// The pool entries from `address` up to the highest vertex index the
// polygons use (empty when none has a corner); none past index 8191.
std::optional<std::vector<std::uint8_t>> read_guest_pool(const GuestReader& read, std::uint32_t address,
                                                         std::span<const core::world::ChunkPolygon> polygons);

// One position per whole 8-byte pool entry.
std::vector<std::array<std::int16_t, 3>> pool_positions(std::span<const std::uint8_t> pool);

// The cell's polygons decoded from its group bytes, with the list counts.
std::optional<std::vector<core::world::ChunkPolygon>> sky_group_polygons(std::span<const std::uint8_t> group,
                                                                         std::array<std::uint32_t, 8>& counts);

// The cell's render mesh and atlas, textured against `vram`; none when the
// group does not decode.
std::optional<SkyCellAsset> build_sky_cell(std::span<const std::uint8_t> group, std::span<const std::uint8_t> pool,
                                           const VramImage& vram);

// FNV-1a from "sky" over the group bytes, then the pool bytes.
std::uint64_t sky_cell_key(std::span<const std::uint8_t> group, std::span<const std::uint8_t> pool);

}  // namespace tw::remaster::assets
