/*
 * Turns a decoded chunk or its raw bytes into what the chunk views send: a group list with a plan
 * box, the height and zone layers, a picture of the texture page, and a place to stand. The
 * functions share no state and report missing data as an empty optional.
 */
#include "tw-core/world/map/chunk_views.hpp"

#include <algorithm>

#include "tw-core/container/tim.hpp"
#include "tw-core/world/chunk_geometry.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace tw::core::world {
namespace {

// Any probe result other than floor becomes none.
std::optional<std::int16_t> floor_height(const WalkMap& map, std::int32_t x, std::int32_t z) {
  const WalkProbe probe = probe_walk_cell(map, x, z);
  if (const auto* floor = std::get_if<probe::Floor>(&probe)) return floor->height;
  return std::nullopt;
}

}  // namespace

MeshReply chunk_mesh_reply(const ChunkGeometry& geometry, ByteSpan chunk) {
  MeshReply reply;
  for (const DrawGroup& g : geometry.groups) {
    reply.groups.push_back({g.index, g.meshOfs, g.centre, g.lists, g.first, g.count, g.bbox});
    // An empty group is still listed, but its box must not stretch the total.
    if (g.count == 0) continue;
    const std::array<std::int16_t, 4> plan{g.bbox[0], g.bbox[2], g.bbox[3], g.bbox[5]};
    // The first box is taken as it is; starting from zeros would pull the origin in.
    if (!reply.bbox) {
      reply.bbox = plan;
    } else {
      auto& b = *reply.bbox;
      b = {std::min(b[0], plan[0]), std::min(b[1], plan[1]), std::max(b[2], plan[2]), std::max(b[3], plan[3])};
    }
  }
  const SectionEnds ends = chunk_sections_end(chunk);
  reply.layerBytes = {ends.heights, ends.zones};
  return reply;
}

Bytes chunk_layers_bytes(ByteSpan chunk) {
  Bytes out;
  out.reserve(kLayersBytes);
  for (const std::uint16_t h : decode_walk_heights(chunk)) {
    // Low byte first: -300 is 0xFED4 and goes out as D4, FE.
    out.push_back(static_cast<std::uint8_t>(h));
    out.push_back(static_cast<std::uint8_t>(h >> 8));
  }
  const auto zones = decode_zones(chunk);
  out.insert(out.end(), zones.begin(), zones.end());
  return out;
}

std::optional<Bytes> chunk_page_picture(ByteSpan chunk, std::uint32_t row, std::uint32_t col) {
  const auto tim = container::parse_tim(chunk_texture_page(chunk));
  if (!tim) return std::nullopt;
  WorldPicture picture{container::tim_to_rgba(*tim, row, col), tim->width, tim->height};
  // An image too large to decode gives no pixels: no picture either.
  if (picture.rgba.size() != std::uint64_t{tim->width} * tim->height * 4) return std::nullopt;
  return picture_reply_bytes(std::move(picture));
}

std::optional<StandSpot> find_stand_spot(const WalkMap& map, std::int32_t x, std::int32_t z) {
  // Clamping comes first so that x and z fit the 16-bit casts: 5000 becomes 2047. Floor at the
  // clamped point is returned with moved false.
  x = std::clamp(x, -2048, 2047);
  z = std::clamp(z, -2048, 2047);
  if (walk_cell_is_floor(map, x, z)) {
    if (auto h = floor_height(map, x, z)) {
      return StandSpot{static_cast<std::int16_t>(x), *h, static_cast<std::int16_t>(z), false};
    }
  }
  if (auto near = nearest_floor_cell(map, x, z, kStandSearchRadius)) {
    if (auto h = floor_height(map, near->x, near->z)) return StandSpot{near->x, *h, near->z, true};
  }
  return std::nullopt;
}

}  // namespace tw::core::world
