#pragma once
// The mesh form of the pages' 3D views and its two decoders: TMD models (kind
// 0, each object's polygons ordered by packet class) and area chunks (kind 1,
// source order). Neither fails on a bad packet; they count what they skip.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::model {

using Vec3 = std::array<std::int16_t, 3>;

inline constexpr std::uint8_t kPolyTextured = 1, kPolySemi = 2, kPolyRaw = 4, kPolyLit = 8, kPolySmooth = 16,
                              kPolyGouraud = 32, kPolyUnowned = 64, kPolyQuad = 128;
inline constexpr std::uint16_t kNoTile = 0xFFFF;
inline constexpr std::uint16_t kNoNormal = 0xFFFF;

struct ViewGroup {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  Vec3 centre{};
  friend bool operator==(const ViewGroup&, const ViewGroup&) = default;
};

struct ViewPolygon {
  std::uint8_t n = 3;
  std::uint8_t flags = 0;
  std::uint8_t abr = 0;
  std::uint8_t slot = 0;
  std::uint16_t cls = 0;
  std::uint16_t prim = 0;
  std::uint16_t tpage = 0;
  std::uint16_t clut = 0;
  std::uint16_t group = 0;
  std::uint16_t tile = kNoTile;
  std::array<std::uint16_t, 4> vertex{};
  std::array<std::uint16_t, 4> normal{kNoNormal, kNoNormal, kNoNormal, kNoNormal};
  std::array<std::array<std::uint8_t, 4>, 4> colour{};
  std::array<std::uint16_t, 4> u{};
  std::array<std::uint16_t, 4> v{};
  friend bool operator==(const ViewPolygon&, const ViewPolygon&) = default;
};

struct ViewMesh {
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<ViewGroup> groups;
  std::vector<ViewPolygon> polygons;
  std::uint32_t skipped = 0;
  std::uint8_t kind = 0;  // 0 model, 1 chunk
};

// The (mode without bit 1, flag) rows of the twenty packet classes.
struct PacketClass {
  std::uint8_t mode;
  std::uint8_t flag;
  std::uint8_t texture_words;
  std::uint8_t colours;
};
inline constexpr std::array<PacketClass, 20> kPacketClasses{{
    {0x24, 0, 3, 0}, {0x2C, 0, 4, 0}, {0x34, 0, 3, 0}, {0x3C, 0, 4, 0}, {0x25, 1, 3, 1},
    {0x2D, 1, 4, 1}, {0x35, 1, 3, 3}, {0x3D, 1, 4, 4}, {0x20, 0, 0, 1}, {0x28, 0, 0, 1},
    {0x30, 0, 0, 1}, {0x38, 0, 0, 1}, {0x20, 4, 0, 3}, {0x28, 4, 0, 4}, {0x30, 4, 0, 3},
    {0x38, 4, 0, 4}, {0x21, 1, 0, 1}, {0x29, 1, 0, 1}, {0x31, 1, 0, 3}, {0x39, 1, 0, 4},
}};

// The class 0-19 of a packet, or none.
std::optional<std::uint8_t> packet_class(std::uint8_t mode, std::uint8_t flag);

// The mesh of a TMD, or none when the header is no TMD of up to 256 objects.
// Decoding stops at the first object whose counts pass 65,536 or that would
// take the mesh past 65,536 vertices or normals in all (no index could name
// more), keeping what came before.
std::optional<ViewMesh> decode_tmd_mesh(ByteSpan bytes);

// For each object `decode_tmd_mesh` decodes, how many of the polygons it
// keeps fall in each of the twenty packet classes; none when it gives no
// mesh. The same answer without building the mesh.
using ClassCounts = std::array<std::uint32_t, kPacketClasses.size()>;
std::optional<std::vector<ClassCounts>> count_tmd_polygons(ByteSpan bytes);

ViewMesh chunk_view_mesh(const world::ChunkGeometry& geometry);

// Removes polygons naming a vertex (or, when lit, a normal) past the counts;
// keeps order; answers how many went.
std::uint32_t drop_out_of_range_polygons(std::vector<ViewPolygon>& polygons, std::size_t vertex_count,
                                         std::size_t normal_count);

Vec3 read_vertex_record(ByteSpan bytes, std::uint64_t offset);

}  // namespace tw::core::model
