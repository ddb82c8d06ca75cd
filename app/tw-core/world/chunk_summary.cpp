/*
 * Walks a chunk's group records and polygon lists by offset to total them without building
 * geometry, then decodes the height and zone grids and parses the texture page from the same
 * bytes. Structural refusals come before the decoding, whereas a page that does not parse just
 * leaves its fields at their defaults. The texture-set table is a separate read from the
 * executable, whose result the position search can take.
 */
#include "tw-core/world/chunk_summary.hpp"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "tw-core/container/tim.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::world {

std::optional<ChunkGrid> overworld_grid(std::uint32_t id) {
  if (!is_overworld_chunk(id)) return std::nullopt;
  // Each 36 ids fill two rows, odd ids going to the second: 37 gives column 1, row 2 * 1 + 1 = 3.
  return ChunkGrid{id % 36, 2 * (id / 36) + id % 2};
}

std::expected<void, CommandError> check_chunk_id(std::uint32_t id) {
  if (fs::is_chunk_id(id)) return {};
  return std::unexpected(
      CommandError{"CHUNK_RANGE", fmt::format("chunk/{} is out of range (0–523, new areas 1328–2499)", id)});
}

std::optional<ChunkInfo> summarize_chunk(std::uint32_t id, ByteSpan bytes) {
  // This minimum also covers the group records, which end by 4 + 16 * 256 = 4100, so they are read
  // below without further checks.
  if (bytes.size() < kChunkBytes) return std::nullopt;
  const std::uint8_t* b = bytes.data();
  const std::uint32_t n = load_u32le(b);
  if (n > 256) return std::nullopt;
  ChunkInfo info;
  info.id = id;
  info.interior = id > 323;
  info.grid = overworld_grid(id);
  info.groups = n;
  std::uint64_t least_lists = UINT64_MAX, least_pool = UINT64_MAX;
  std::uint64_t lists_end = 4 + 16ull * n;
  std::uint64_t polygons = 0;
  for (std::uint32_t g = 0; g < n; ++g) {
    const std::uint8_t* rec = b + 4 + 16 * std::size_t{g};
    std::uint64_t at = load_u32le(rec);
    least_lists = std::min(least_lists, at);
    least_pool = std::min<std::uint64_t>(least_pool, load_u32le(rec + 4));
    for (std::uint32_t kind = 0; kind < 8; ++kind) {
      // Only the count word must fit; a list body may run past the end, which fails when another
      // count word follows it.
      if (!fits(bytes.size(), at, 4)) return std::nullopt;
      const std::uint32_t count = load_u32le(b + at);
      polygons += count;
      // Tested at every step, so the 32-bit per-kind totals and the final cast cannot overflow.
      if (polygons > kReaderMaxPolygons) return std::nullopt;  // as the geometry decoder refuses it
      info.lists[kind] += count;
      at += 4 + 4ull * kKindWords[kind] * count;
    }
    // The furthest end, not a sum, since groups may share lists.
    lists_end = std::max(lists_end, at);
  }
  info.meshBytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(lists_end, UINT32_MAX));
  // The pool is measured as the gap up to the first list at 8 bytes a vertex; lists placed before
  // it leave the count at 0.
  if (n > 0 && least_lists > least_pool) info.vertices = static_cast<std::uint32_t>((least_lists - least_pool) / 8);
  info.polygons = static_cast<std::uint32_t>(polygons);

  const auto heights = decode_walk_heights(bytes);
  std::set<std::int16_t> hs;
  for (std::uint16_t h : heights) {
    // Stored as signed so that the set sorts -40, -1, 0; the no-height value stays in as -1.
    hs.insert(static_cast<std::int16_t>(h));
    if (h == kNoHeight) ++info.blockedCells;
  }
  info.heights.assign(hs.begin(), hs.end());
  const auto zones = decode_zones(bytes);
  std::array<bool, 256> seen{};
  for (std::uint8_t z : zones) seen[z] = true;
  for (std::uint32_t z = 0; z < 256; ++z)
    if (seen[z]) info.zones.push_back(static_cast<std::uint8_t>(z));

  if (auto tim = container::parse_tim(bytes.subspan(kPageOffset))) {
    info.textureBytes = static_cast<std::uint32_t>(tim->end);
    info.texture = ChunkTexture{tim->flags,
                                tim->bpp,
                                {tim->image.x, tim->image.y, tim->image.w, tim->image.h},
                                {tim->clut_rect.x, tim->clut_rect.y, tim->clut_rect.w, tim->clut_rect.h},
                                tim->width,
                                tim->height,
                                static_cast<std::uint32_t>(tim->end)};
  }
  return info;
}

Result<std::vector<std::uint16_t>> read_texture_set_table(const release::BootExe& exe) {
  std::uint32_t address = kTextureSetTable;
  if (exe.layout) {
    for (const auto& range : exe.layout->main) {
      if (range.start <= kTextureSetTable && kTextureSetTable < range.end) {
        // Added in 64 bits because the delta can be negative.
        address = static_cast<std::uint32_t>(static_cast<std::int64_t>(kTextureSetTable) + range.delta);
        break;
      }
    }
  }
  auto slice = release::exe_slice_at(exe, address, 2 * kTextureSetCount);
  if (!slice) return std::unexpected(slice.error());
  std::vector<std::uint16_t> out(kTextureSetCount);
  for (std::uint32_t i = 0; i < kTextureSetCount; ++i) out[i] = load_u16le(slice->data() + 2 * i);
  return out;
}

std::uint32_t find_u16_position(const std::vector<std::uint16_t>& list, std::uint16_t value) {
  const auto it = std::find(list.begin(), list.end(), value);
  // Shifting by one frees 0 to mean absent.
  return it == list.end() ? 0 : static_cast<std::uint32_t>(it - list.begin()) + 1;
}

}  // namespace tw::core::world
