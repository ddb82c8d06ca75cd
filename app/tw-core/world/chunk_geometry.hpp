#pragma once
// The read side of a chunk file (256000 bytes): its regions, the polygon
// record shared by the readers and the editable chunk model, and the
// decoders of the geometry, walk-height and zone sections.
//
// One `ChunkPolygon` serves every consumer: the readers here, the chunk model
// of tw-core/edit/area (chunk_model.hpp) and the views that want the packed flags
// word (`flags()`: kind | code << 8). `world::DrawGroup` is the decoded group
// record of a file (counts, polygon range, box); the chunk model keeps its own
// `edit::DrawGroup` (polygons and a centre). Walk heights are u16 everywhere;
// 0xFFFF (-1 as i16) marks a cell without height.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::world {

inline constexpr std::uint32_t kChunkBytes = 256000;          // 0x3E800
inline constexpr std::uint32_t kGeometryBytes = 0x2A800;      // 174080
inline constexpr std::uint32_t kHeightTable = 0x2A800;
inline constexpr std::uint32_t kHeightData = 0x2AA00;
inline constexpr std::uint32_t kHeightDataBytes = 0x2E00;     // 11776
inline constexpr std::uint32_t kZoneTable = 0x2D800;
inline constexpr std::uint32_t kZoneData = 0x2DA00;
inline constexpr std::uint32_t kZoneDataBytes = 0x600;        // 1536
inline constexpr std::uint32_t kPageOffset = 0x2E000;
inline constexpr std::uint32_t kPageBytes = 0x10800;          // 67584
inline constexpr std::uint32_t kReaderMaxGroups = 400;
// Honest chunks hold at most 174080 / 12 polygons; groups that point at one
// list many times over could otherwise make a few bytes decode to millions.
inline constexpr std::uint32_t kReaderMaxPolygons = 65536;
inline constexpr std::uint32_t kGridSide = 128;
inline constexpr std::uint32_t kCells = kGridSide * kGridSide;  // 16384
inline constexpr std::uint16_t kNoHeight = 0xFFFF;

// Polygon kinds 0..7: F3 FT3 F4 FT4 G3 GT3 G4 GT4.
// Bit 0 textured, bit 1 quad, bit 2 one colour per corner.
inline constexpr std::array<std::uint32_t, 8> kKindWords = {3, 6, 3, 7, 5, 8, 6, 10};
constexpr bool kind_textured(std::uint8_t kind) { return (kind & 1) != 0; }
constexpr bool kind_quad(std::uint8_t kind) { return (kind & 2) != 0; }
constexpr bool kind_gouraud(std::uint8_t kind) { return (kind & 4) != 0; }
constexpr std::uint8_t kind_corners(std::uint8_t kind) { return kind_quad(kind) ? 4 : 3; }

struct Vertex {
  std::int16_t x = 0;
  std::int16_t y = 0;  // grows downward: smaller is higher
  std::int16_t z = 0;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

using Rgb = std::array<std::uint8_t, 3>;

// One polygon packet.
struct ChunkPolygon {
  std::array<std::uint16_t, 4> indices{};  // index 3 is 0 for triangles
  std::array<std::uint16_t, 4> uv{};       // u in bits 0-7, v in bits 8-15; 0 when untextured
  std::array<Rgb, 4> colours{};            // flat kinds repeat their colour in every used corner
  std::uint16_t clut = 0;                  // textured kinds only, else 0
  std::uint16_t tpage = 0;
  std::uint8_t kind = 0;                   // list 0..7
  std::uint8_t code = 0;                   // GPU command byte as read; bits 0-1 are written back
  std::uint8_t corners = 3;                // 3 or 4, from the kind

  std::uint16_t flags() const { return static_cast<std::uint16_t>(kind | (code << 8)); }
  friend bool operator==(const ChunkPolygon&, const ChunkPolygon&) = default;
};

// A group record as decoded from a file.
struct DrawGroup {
  std::array<std::uint32_t, 8> lists{};  // polygon count of each kind
  std::uint32_t index = 0;               // position in the group table
  std::uint32_t meshOfs = 0;             // lists offset of the record
  std::uint32_t first = 0;               // first polygon in ChunkGeometry::polygons
  std::uint32_t count = 0;
  std::array<std::int16_t, 6> bbox{};    // least x, y, z then greatest; zeros without polygons
  std::array<std::int16_t, 3> centre{};  // as stored
  friend bool operator==(const DrawGroup&, const DrawGroup&) = default;
};

struct ChunkGeometry {
  std::vector<DrawGroup> groups;
  std::vector<ChunkPolygon> polygons;  // group by group, kind by kind, file order within a kind
  std::vector<Vertex> vertices;
  std::uint32_t lists_end = 0;         // greatest end of any group's last list, at least 4 + 16 N
};

// The number of polygons the geometry section decodes to: every group's eight
// list counts, a list that several groups point at counted for each of them.
// None when the section does not hold its lists (shorter than 174080 bytes,
// more than 400 groups, a list outside the section). Reads the count words only.
std::optional<std::uint64_t> count_chunk_polygons(ByteSpan bytes);

// Why a geometry section does not decode: its draw groups don't parse
// (`polygons` none), or they add up to `polygons`, more than 65536.
struct GeometryRefusal {
  std::optional<std::uint64_t> polygons;
};
// The geometry section, or why `count_chunk_polygons` refuses it. Nothing is
// allocated for a refused section.
std::expected<ChunkGeometry, GeometryRefusal> decode_chunk_geometry(ByteSpan bytes);

// The polygons of one group's eight lists starting at `at` of `bytes` (the
// same lists as a chunk's geometry section holds, anywhere), their counts in
// `counts`; none when a count word or a list runs past the bytes.
std::optional<std::vector<ChunkPolygon>> decode_group_lists(ByteSpan bytes, std::uint64_t at,
                                                            std::array<std::uint32_t, 8>& counts);

// 16384 walk heights in cell order (row * 128 + column). Never fails: data
// that runs out (or row tables missing from a short input) give 0xFFFF.
std::vector<std::uint16_t> decode_walk_heights(ByteSpan bytes);
// One row of them into `out` (128 cells), which holds 0xFFFF where the data
// runs out.
void decode_walk_height_row(ByteSpan bytes, std::uint32_t row, std::uint16_t* out);

// 16384 zone bytes in cell order. Never fails: cells not covered stay 0.
std::vector<std::uint8_t> decode_zones(ByteSpan bytes);

struct SectionEnds {
  std::uint32_t heights = 0;  // bytes of walk-height rows used from 0x2AA00
  std::uint32_t zones = 0;    // bytes of zone rows used from 0x2DA00
  friend bool operator==(const SectionEnds&, const SectionEnds&) = default;
};
SectionEnds chunk_sections_end(ByteSpan bytes);

}  // namespace tw::core::world
