#pragma once
// The baked light of a house's inside: a room's tint scaled per vertex by
// the face's direction, brighter near the storey's windows when the room
// takes window light, warmer near its lit fires; and the same rule applied
// to the colours of a piece of furniture put in the room. Positions are
// builder units of the inside's grid.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/grid.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/inside_light.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::house {

using Rgb = std::array<std::uint8_t, 3>;

// Stock item id -> the prop of that piece.
using InsideProps = std::map<std::string, kit::Prefab, std::less<>>;

// Base light factors of the shell's faces.
inline constexpr float kNorthSouthWallLight = 0.78f;
inline constexpr float kEastWestWallLight = 0.86f;
inline constexpr float kRiserLight = 0.8f;

// round(c · f · s) per channel, halves away from zero, held to 0..255.
Rgb tinted_vertex_rgb(Rgb colour, float factor, std::array<float, 3> scales);

// The finishes and light a room is drawn with: its RoomSet's, or planks and
// logs in daylight (earth and dark panels, dim, in the cellar) for a room
// nobody named.
struct RoomFinishes {
  std::string_view floor;
  std::string_view walls;
  Tint tint;
  bool window_light = false;
};
RoomFinishes room_finishes(const Inside& inside, const InsideRoom& room);

// The room of `rooms` that holds the half-module, or none.
const InsideRoom* room_holding(std::span<const InsideRoom> rooms, HalfModule h);

// One point per window of the storey (none in the cellar): the middle of
// its module's edge, in builder units.
std::vector<LightPoint> storey_window_points(const HouseDesign& design, const InsideGrid& grid, std::int8_t storey);

// The cells a piece covers along x and z: its prop's walk-cell rectangle,
// swapped for an odd rot.
PieceExtent prop_extent(const kit::Prefab& prop, std::uint8_t rot);
// The centre of a piece's footprint in builder units, and its half-module.
LightPoint piece_centre(const InsideGrid& grid, const Furniture& piece, PieceExtent extent);
HalfModule piece_half_module(const InsideGrid& grid, const Furniture& piece, PieceExtent extent);

struct InsideLamp {
  LightPoint at;
  HalfModule cell;
};
// The storey's lit hearths and fireplaces whose prop is loaded, in list order.
std::vector<InsideLamp> storey_lamps(const Inside& inside, const InsideGrid& grid, const InsideProps& props,
                                     std::int8_t storey);

// What lights one room.
struct RoomLight {
  Rgb tint{128, 128, 128};
  bool named = false;
  bool window_light = false;
  std::vector<LightPoint> windows;  // the storey's
  std::vector<LightPoint> lamps;    // the room's
  std::int32_t k = 2;
  // Window light or a lamp: its textured faces are always Gouraud shaded.
  bool lit() const { return window_light || !lamps.empty(); }
};
RoomLight room_light(const Inside& inside, const InsideRoom& room, std::span<const LightPoint> windows,
                     std::span<const InsideLamp> lamps, std::int32_t k);

// The colour of a vertex at (x, z) with base factor `base`.
Rgb interior_vertex_light(const RoomLight& light, std::int32_t x, std::int32_t z, float base);

// Every colour of the prop's polygons scaled by the room's tint over 128,
// its window factor (named rooms only) and its lamp scales at `centre`.
void recolour_piece(kit::Prefab& prop, const RoomLight& light, LightPoint centre);

}  // namespace tw::core::house
