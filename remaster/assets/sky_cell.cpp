/*
 * Reads a sky cell's group and vertex pool out of guest memory and turns them into a textured
 * render mesh. The steps depend on each other: the group's bytes decode into polygons, the
 * polygons' highest index sets how much of the pool to read, and both byte ranges then feed the
 * mesh and the cell's key. Reads are bounded, and a failed step gives nullopt.
 */
#include "assets/sky_cell.hpp"

#include "tw-core/edit/area/fingerprint.hpp"

namespace tw::remaster::assets {

std::optional<std::vector<std::uint8_t>> read_guest_group(const GuestReader& read, std::uint32_t address) {
  std::uint32_t at = address;
  std::uint64_t length = 0;
  // A first pass reads only the counts to learn the group's length, as it is stored nowhere. The
  // bytes are then read in one piece.
  for (std::uint32_t list = 0; list < 8; ++list) {
    const std::vector<std::uint8_t> word = read(at, 4);
    if (word.size() != 4) return std::nullopt;
    const std::uint32_t count = std::uint32_t{word[0]} | (std::uint32_t{word[1]} << 8) |
                                (std::uint32_t{word[2]} << 16) | (std::uint32_t{word[3]} << 24);
    // Checked before the multiplication below, so a garbage count can neither overflow `step` nor
    // ask for a huge read.
    if (count > kSkyMaxListCount) return std::nullopt;
    // The count word plus its elements: 3 elements of 5 words each would take 4 + 3 * 4 * 5 = 64
    // bytes.
    const std::uint32_t step = 4 + count * 4 * core::world::kKindWords[list];
    at += step;
    length += step;
  }
  std::vector<std::uint8_t> bytes = read(address, static_cast<std::uint32_t>(length));
  if (bytes.size() != length) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> read_guest_pool(const GuestReader& read, std::uint32_t address,
                                                         std::span<const core::world::ChunkPolygon> polygons) {
  // Optional, so that no corner at all stays distinct from a highest index of 0, which needs one
  // entry.
  std::optional<std::uint32_t> highest;
  for (const core::world::ChunkPolygon& p : polygons) {
    for (std::uint8_t k = 0; k < p.corners && k < 4; ++k) {
      if (!highest || p.indices[k] > *highest) highest = p.indices[k];
    }
  }
  if (!highest) return std::vector<std::uint8_t>{};
  if (*highest > kSkyMaxPoolIndex) return std::nullopt;
  // The highest entry is included: index 2 needs 3 * 8 = 24 bytes, and index 8191 needs 65536.
  const std::uint32_t length = (*highest + 1) * 8;
  std::vector<std::uint8_t> bytes = read(address, length);
  if (bytes.size() != length) return std::nullopt;
  return bytes;
}

std::vector<std::array<std::int16_t, 3>> pool_positions(std::span<const std::uint8_t> pool) {
  std::vector<std::array<std::int16_t, 3>> out;
  out.reserve(pool.size() / 8);
  for (std::size_t at = 0; at + 8 <= pool.size(); at += 8) {
    std::array<std::int16_t, 3> v{};
    // The cast restores the sign: bytes FF FF make 65535, then -1. Bytes 6 and 7 of an entry are
    // skipped.
    for (std::size_t k = 0; k < 3; ++k) v[k] = static_cast<std::int16_t>(pool[at + 2 * k] | (pool[at + 2 * k + 1] << 8));
    out.push_back(v);
  }
  return out;
}

std::optional<std::vector<core::world::ChunkPolygon>> sky_group_polygons(std::span<const std::uint8_t> group,
                                                                         std::array<std::uint32_t, 8>& counts) {
  return core::world::decode_group_lists(group, 0, counts);
}

std::optional<SkyCellAsset> build_sky_cell(std::span<const std::uint8_t> group, std::span<const std::uint8_t> pool,
                                           const VramImage& vram) {
  core::world::ChunkGeometry geometry;
  core::world::DrawGroup draw;
  auto polygons = sky_group_polygons(group, draw.lists);
  if (!polygons) return std::nullopt;
  // The count must be taken before the polygons are moved out below.
  draw.count = static_cast<std::uint32_t>(polygons->size());
  geometry.groups.push_back(draw);
  geometry.polygons = std::move(*polygons);
  for (const auto& p : pool_positions(pool)) geometry.vertices.push_back({p[0], p[1], p[2]});
  core::model::ViewMesh mesh = core::model::chunk_view_mesh(geometry);
  SkyCellAsset asset;
  asset.atlas = core::model::build_mesh_atlas(mesh, vram);
  asset.mesh = build_render_mesh(mesh, {});
  return asset;
}

std::uint64_t sky_cell_key(std::span<const std::uint8_t> group, std::span<const std::uint8_t> pool) {
  // The first hash is the second's starting state, so the key equals one hash over both ranges in
  // a row.
  const std::uint64_t key = core::edit::fnv1a(kSkyKeySeed, group.data(), group.size());
  return core::edit::fnv1a(key, pool.data(), pool.size());
}

}  // namespace tw::remaster::assets
