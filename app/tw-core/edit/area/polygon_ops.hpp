#pragma once
// Small polygon operations shared by the piece tools: polygon keys, corner
// positions, a disjoint-set forest, and the wall-panel tests and triangle
// builder of the room-piece finder and the seam welding.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::edit {

using world::ChunkPolygon;

// (draw group index, polygon index within the group).
struct PolygonKey {
  std::uint64_t group = 0;
  std::uint64_t polygon = 0;
  friend auto operator<=>(const PolygonKey&, const PolygonKey&) = default;
};

struct PolygonKeyHash {
  std::size_t operator()(const PolygonKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.group * 0x9E3779B97F4A7C15ull ^ k.polygon);
  }
};

// x, y, z of a pool vertex; compared x, then y, then z.
using Position = std::array<std::int16_t, 3>;

struct PositionHash {
  std::size_t operator()(const Position& p) const noexcept {
    const auto u = [](std::int16_t v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
    return std::hash<std::uint64_t>{}(u(p[0]) | u(p[1]) << 16 | u(p[2]) << 32);
  }
};

// The positions of a polygon's first `corners` indices (at most four), in
// corner order, repeated positions kept. Built per use without allocating.
struct PolygonPositions {
  std::array<Position, 4> at{};
  std::size_t size = 0;
  const Position* begin() const { return at.data(); }
  const Position* end() const { return at.data() + size; }
  const Position& operator[](std::size_t i) const { return at[i]; }
  bool empty() const { return size == 0; }
};

// Every used index must name a pool vertex (the codec guarantees it).
PolygonPositions polygon_positions(const ChunkModel& model, const ChunkPolygon& polygon);
const ChunkPolygon& polygon_at(const ChunkModel& model, PolygonKey key);

// Union-find over 0 .. n-1 with path compression on every find.
class DisjointSet {
 public:
  explicit DisjointSet(std::size_t n);
  std::size_t find(std::size_t i);
  // Points the root of `a` at the root of `b` when they differ.
  void unite(std::size_t a, std::size_t b);
  std::size_t size() const { return parent_.size(); }

 private:
  std::vector<std::size_t> parent_;
};

enum class WallAxis : std::uint8_t { X, Z };

struct WallPlane {
  std::size_t q = 0;
  WallAxis axis = WallAxis::X;
  std::int16_t coordinate = 0;
  friend bool operator==(const WallPlane&, const WallPlane&) = default;
};

// Axis x when every corner shares the first corner's x, else axis z when
// every corner shares its z, else nothing.
std::optional<WallPlane> wall_plane_of(std::size_t q, const ChunkModel& model, PolygonKey key);

// (tpage, clut); (0, 0) for untextured polygons.
struct TextureKey {
  std::uint16_t tpage = 0;
  std::uint16_t clut = 0;
  friend auto operator<=>(const TextureKey&, const TextureKey&) = default;
};

struct TextureKeyHash {
  std::size_t operator()(const TextureKey& k) const noexcept {
    return std::hash<std::uint32_t>{}(static_cast<std::uint32_t>(k.tpage) << 16 | k.clut);
  }
};

using TextureVotes = std::unordered_map<TextureKey, std::int64_t, TextureKeyHash>;

struct WallPanel {
  std::int16_t min_y = 32767;
  std::int16_t max_y = -32768;
  TextureVotes areas;  // texture key -> area in the wall's plane
};

// The key with the largest area; ties to the larger tpage, then the larger clut.
std::optional<TextureKey> dominant_texture(const WallPanel& panel);

bool is_main_wall_panel(const WallPanel& panel, std::int16_t prop_height, const TextureVotes& votes,
                        std::int64_t best);

// False when q's set is a main wall (its representative is in `main_walls`)
// or when the polygon is level at the prop's min or max y.
bool keeps_room_polygon(std::size_t q, PolygonKey key, const ChunkModel& model,
                        const std::vector<std::size_t>& main_walls, DisjointSet& forest, std::int16_t prop_min_y,
                        std::int16_t prop_max_y);

// One corner of a polygon: vertex index, texture word, colour.
struct PolygonCorner {
  std::uint16_t vertex = 0;
  std::uint16_t uv = 0;
  std::array<std::uint8_t, 3> rgb{};
  friend bool operator==(const PolygonCorner&, const PolygonCorner&) = default;
};

PolygonCorner polygon_corner(const ChunkPolygon& polygon, std::size_t slot);

// A triangle of corners (c0, c1, c2) with the template's clut, tpage and code;
// a quad template's kind drops to the matching triangle kind.
ChunkPolygon make_triangle_polygon(const std::array<PolygonCorner, 3>& corners, const ChunkPolygon& templ);

}  // namespace tw::core::edit
