#pragma once
// Terrain tiles shared by the land and ground tools: the tile records and
// their corner heights, the texture cell of a tile (with soft edges between
// materials), tile quads, cliff walls, the shared vertex pool of a run, new
// draw groups and the walk height of a cell from its tile.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

// Overworld texture page facts.
inline constexpr std::uint16_t kTerrainTpage = 0x0008;
inline constexpr std::uint16_t kClutLand = 0x7800;  // grass, forest floor, dirt, rubble, mossy stones, cliffs
inline constexpr std::uint16_t kClutSand = 0x78C0;
inline constexpr std::uint16_t kClutWater = 0x7900;
inline constexpr Rgb kPlainTileColour{84, 116, 70};

struct GroundTile {
  std::uint8_t material = 0;  // 0: the plain colour
  std::int8_t level = 0;
  std::uint8_t ramp = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<GroundTile>("GroundTile", field("material", &GroundTile::material),
                              field("level", &GroundTile::level), field("ramp", &GroundTile::ramp, defaulted));
  }
  friend bool operator==(const GroundTile&, const GroundTile&) = default;
};

// Corner heights (y, smaller is higher).
struct TileCorners {
  std::int16_t nw = 0;  // (col, row + 1)
  std::int16_t ne = 0;  // (col + 1, row + 1)
  std::int16_t se = 0;  // (col + 1, row)
  std::int16_t sw = 0;  // (col, row)
  friend bool operator==(const TileCorners&, const TileCorners&) = default;
};
// NW bits 0-15, NE 16-31, SE 32-47, SW 48-63.
std::uint64_t pack_corners(const TileCorners& c);
TileCorners unpack_corners(std::uint64_t word);

TileCorners tile_corners(int level, int ramp, int drop);

struct TileTexture {
  std::uint16_t cell = 0;  // column bits 0-2, row bits 8-10
  std::uint16_t clut = 0;
  std::uint8_t turn = 0;
  std::array<bool, 4> edges{};  // north, east, south, west
  friend bool operator==(const TileTexture&, const TileTexture&) = default;
};

// (col, row) → material 0..7 or none; positions may lie outside 0..31.
using TileKindLookup = std::function<std::optional<std::uint8_t>(int col, int row)>;

std::optional<TileTexture> base_tile_texture(const TileKindLookup& kind, int col, int row);
std::optional<TileTexture> choose_tile_texture(const TileKindLookup& kind, int col, int row);
// Tiles first..end-1, tile i being (i & 31, i >> 5).
std::vector<std::optional<TileTexture>> choose_tile_textures(const TileKindLookup& kind, std::uint32_t first,
                                                             std::uint32_t end);

struct VertexKeyHash {
  std::size_t operator()(const Vertex& v) const noexcept {
    return (static_cast<std::size_t>(static_cast<std::uint16_t>(v.x)) << 32) ^
           (static_cast<std::size_t>(static_cast<std::uint16_t>(v.y)) << 16) ^
           static_cast<std::size_t>(static_cast<std::uint16_t>(v.z));
  }
};

struct TerrainBuilder {
  std::vector<Vertex> vertices;
  std::unordered_map<Vertex, std::uint32_t, VertexKeyHash> index;
  std::vector<ChunkPolygon> polygons;
};

std::uint16_t intern_vertex(TerrainBuilder& b, const Vertex& v);
// Points NW, NE, SE, SW; answers the indices in slot order NW, NE, SW, SE.
std::array<std::uint16_t, 4> intern_quad(TerrainBuilder& b, const Vertex& nw, const Vertex& ne, const Vertex& se,
                                         const Vertex& sw);
// The polygon with its used vertices (looked up in `pool`) interned into `b`.
ChunkPolygon reintern_polygon(TerrainBuilder& b, const std::vector<Vertex>& pool, const ChunkPolygon& p);

// Edges: west and east x, south and north z.
struct TileEdges {
  std::int16_t west = 0, east = 0, south = 0, north = 0;
};
void build_tile_quad(TerrainBuilder& b, const TileEdges& e, const TileCorners& c,
                     const std::optional<TileTexture>& texture);
std::uint32_t add_cliff_wall(TerrainBuilder& b, const Vertex& p0, const Vertex& p1, int b0, int b1, bool grassy_top,
                             int side);
// The wall on `side` (0 N, 1 E, 2 S, 3 W) between a tile and its neighbour's
// corners; 0 when the tile is not higher there.
std::uint32_t add_side_cliff(TerrainBuilder& b, const TileEdges& e, const TileCorners& own,
                             const TileCorners& neighbour, bool grassy_top, int side);
// Appends the polygons as new groups keyed by 512-unit squares; answers the
// indices of the appended groups.
std::vector<std::size_t> append_new_groups(ChunkModel& model, const std::vector<ChunkPolygon>& polygons);

std::int16_t tile_cell_walk_height(std::uint8_t material, const TileCorners& corners, std::uint32_t cell_col,
                                   std::uint32_t cell_row);

// The half-away-from-zero rounding of the terrain tools, clamped to i16.
std::int16_t round_clamp_i16(double v);

}  // namespace tw::core::edit
