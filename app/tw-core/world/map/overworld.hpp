#pragma once
// The overworld scene of the 3D view: every overworld chunk as a compact
// mesh (the vertices its polygons use, quads and triangles as index lists),
// its box, a ground level and the ground sampled along its four borders;
// and the "TWOW" reply that carries all 324 of them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/world/map/parallel_chunk_job.hpp"
#include "tw-core/world/map/worldmap.hpp"

namespace tw::core::world {

inline constexpr std::uint32_t kEdgeSamples = 129;
inline constexpr std::uint32_t kEdgeStep = 32;
inline constexpr std::int16_t kNoGround = -32768;
inline constexpr std::uint32_t kOverworldRecordBytes = 48;
inline constexpr std::uint32_t kOverworldHeaderBytes = 32;

struct OverworldChunk {
  std::vector<std::array<std::int16_t, 3>> vertices;  // in order of first use
  std::vector<std::array<std::uint16_t, 4>> quads;
  std::vector<std::array<std::uint16_t, 3>> tris;
  // Edges 0 to 3 along z = 2048, x = 2048, z = -2048, x = -2048; sample j at -2048 + 32 j.
  std::array<std::vector<std::int16_t>, 4> edges;
  std::uint32_t id = 0;
  std::array<std::int16_t, 6> bbox{};
  std::int16_t ground = 0;
  std::uint8_t groundFound = 0;
  friend bool operator==(const OverworldChunk&, const OverworldChunk&) = default;
};

// None when the geometry does not decode.
std::optional<OverworldChunk> build_overworld_scene(std::uint32_t id, ByteSpan bytes);

// No mesh, every edge sample missing.
OverworldChunk empty_overworld_chunk(std::uint32_t id);

// Chunks 0 to 323 through the source, sorted by id; a chunk that can't be
// read or decoded is an empty record. Never fails.
std::vector<OverworldChunk> build_overworld_chunks(const WorldSource& source,
                                                   std::uint32_t threads = chunk_job_threads());

// The "TWOW" reply: header, records, vertices, indices (padded to 4 bytes),
// edges. Its length is 32 + 1080 N + 8 V + 4 ceil(I / 2).
Bytes write_overworld_blob(std::span<const OverworldChunk> chunks);

}  // namespace tw::core::world
