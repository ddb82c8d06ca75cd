/*
 * Works out the light of rooms and of the furniture in them. storey_window_points and storey_lamps
 * gather a storey's light sources in builder units, room_light narrows the lamps to one room and
 * adds its tint, and the resulting RoomLight goes to interior_vertex_light for the shell or
 * recolour_piece for a prop. Both light paths measure from the same points, so the window, lamp
 * and piece positions must come from the same grid and the same k.
 */
#include "tw-core/house/inside/lighting.hpp"

#include <algorithm>
#include <cmath>

namespace tw::core::house {
namespace {

// The negated test also catches NaN, which fails any comparison, so the cast below never sees a
// value outside 0..255.
std::uint8_t channel(float v) {
  const float r = std::round(v);
  if (!(r > 0.0f)) return 0;
  return r >= 255.0f ? 255 : static_cast<std::uint8_t>(r);
}

// Straight-line distance to the closest point, or empty when there are no points, which callers
// take as no light term at all.
std::optional<float> nearest(LightPoint p, std::span<const LightPoint> points) {
  std::optional<float> best;
  for (const LightPoint& q : points) {
    const float dx = p.x - q.x, dz = p.z - q.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!best || d < *best) best = d;
  }
  return best;
}

bool is_lamp_item(std::string_view item) { return item == "hearth" || item == "hearth-arched" || item == "fireplace"; }

}  // namespace

Rgb tinted_vertex_rgb(Rgb colour, float factor, std::array<float, 3> scales) {
  Rgb out{};
  for (int i = 0; i < 3; ++i) out[i] = channel(static_cast<float>(colour[i]) * factor * scales[i]);
  return out;
}

RoomFinishes room_finishes(const Inside& inside, const InsideRoom& room) {
  // A named room whose index is past the end of the room sets falls through to the defaults below.
  // The floor and wall names come back as views, not copies.
  if (room.named && room.room_set < inside.rooms.size()) {
    const RoomSet& set = inside.rooms[room.room_set];
    return {set.floor, set.walls, set.tint, set.window_light};
  }
  if (room.storey < 0) return {"earth", "panels-dark", Tint{DimTint{}}, false};
  return {"planks", "logs", Tint{DaylightTint{}}, false};
}

// The pointer leads into the caller's span and is good for as long as those rooms stay in place.
const InsideRoom* room_holding(std::span<const InsideRoom> rooms, HalfModule h) {
  for (const InsideRoom& room : rooms) {
    if (std::find(room.cells.begin(), room.cells.end(), h) != room.cells.end()) return &room;
  }
  return nullptr;
}

std::vector<LightPoint> storey_window_points(const HouseDesign& design, const InsideGrid& grid, std::int8_t storey) {
  std::vector<LightPoint> out;
  // Leaving early for the cellar also keeps the cast below honest: storey -1 would turn into 255
  // there.
  if (storey < 0) return out;
  const std::int32_t k = grid.k;
  for (const WallSet& wall : design.walls) {
    if (wall.kind != WallKind::Window || wall.storey != static_cast<std::uint8_t>(storey)) continue;
    const auto cells = front_door_cells(OutsideDoor{cell_module(wall.at), wall.side});
    const std::int32_t ca = grid.col(cells[0].x), ra = grid.row(cells[0].z);
    const std::int32_t cb = grid.col(cells[1].x), rb = grid.row(cells[1].z);
    LightPoint p;
    // North is the high-z side, so North and East add k to reach the far edge of the cells while
    // South and West use the near edge. Along the wall, the middle is the mean of the two starts
    // plus half of k: with ca 1, cb 3 and k 2, x is 16 * 6 = 96, midway between 32 and 160.
    switch (wall.side) {
      case Side::North: p = {16.0f * (ca + cb + k), 32.0f * (ra + k)}; break;
      case Side::East: p = {32.0f * (ca + k), 16.0f * (ra + rb + k)}; break;
      case Side::South: p = {16.0f * (ca + cb + k), 32.0f * ra}; break;
      case Side::West: p = {32.0f * ca, 16.0f * (ra + rb + k)}; break;
    }
    out.push_back(p);
  }
  return out;
}

PieceExtent prop_extent(const kit::Prefab& prop, std::uint8_t rot) {
  // The area's bounds are inclusive, hence the + 1: columns 0 to 1 make a width of 2.
  const FurnitureFootprint size{static_cast<std::uint8_t>(prop.area.c1 - prop.area.c0 + 1),
                                static_cast<std::uint8_t>(prop.area.r1 - prop.area.r0 + 1)};
  return piece_extent(size, rot);
}

LightPoint piece_centre(const InsideGrid& grid, const Furniture& piece, PieceExtent e) {
  // piece.at counts cells from the design's origin, so the grid's origin times k is taken off
  // first. The final 32 is the one-cell border before the grid's first cell, and 16 per cell is
  // half the extent. A piece at x 4, 2 cells wide, with x0 1 and k 2 has its centre at 64 + 32 +
  // 32 = 128.
  return {static_cast<float>(32 * (piece.at[0] - grid.k * grid.x0) + 16 * e.x + 32),
          static_cast<float>(32 * (piece.at[1] - grid.k * grid.z0) + 16 * e.z + 32)};
}

// Halves and quotients round down: at 4 with extent 2 and k 2 gives (4 + 1) / 2 = 2. The furniture
// clearing in apply_room_template uses the same centre rule, so the two should change together.
HalfModule piece_half_module(const InsideGrid& grid, const Furniture& piece, PieceExtent e) {
  return {static_cast<std::int16_t>((piece.at[0] + e.x / 2) / grid.k),
          static_cast<std::int16_t>((piece.at[1] + e.z / 2) / grid.k)};
}

std::vector<InsideLamp> storey_lamps(const Inside& inside, const InsideGrid& grid, const InsideProps& props,
                                     std::int8_t storey) {
  std::vector<InsideLamp> out;
  for (const Furniture& piece : inside.furniture) {
    if (piece.storey != storey || !piece.lit || !is_lamp_item(piece.item)) continue;
    const auto prop = props.find(piece.item);
    if (prop == props.end()) continue;
    const PieceExtent e = prop_extent(prop->second, piece.rot);
    out.push_back({piece_centre(grid, piece, e), piece_half_module(grid, piece, e)});
  }
  return out;
}

// Windows are taken for the whole storey and window_light decides whether they count, whereas a
// lamp is kept only if its half-module lies in this room, so a fire doesn't warm the room next
// door.
RoomLight room_light(const Inside& inside, const InsideRoom& room, std::span<const LightPoint> windows,
                     std::span<const InsideLamp> lamps, std::int32_t k) {
  const RoomFinishes finishes = room_finishes(inside, room);
  RoomLight out;
  out.tint = tint_light(finishes.tint);
  out.named = room.named;
  out.window_light = finishes.window_light;
  out.windows.assign(windows.begin(), windows.end());
  for (const InsideLamp& lamp : lamps) {
    if (std::find(room.cells.begin(), room.cells.end(), lamp.cell) != room.cells.end()) out.lamps.push_back(lamp.at);
  }
  out.k = k;
  return out;
}

// Hands the room's light to inside_vertex_light with k as the unit of both window and fire
// distances. x and z are narrowed to 16 bits, so they must fit that range. The packed result holds
// the first channel in its lowest byte.
Rgb interior_vertex_light(const RoomLight& light, std::int32_t x, std::int32_t z, float base) {
  CornerLight corner;
  corner.x = static_cast<std::int16_t>(x);
  corner.z = static_cast<std::int16_t>(z);
  corner.tint = light.tint;
  corner.brightness = base;
  corner.window_light = light.window_light;
  corner.windows = light.windows;
  corner.window_unit = light.k;
  corner.fires = light.lamps;
  corner.fire_unit = light.k;
  const std::uint32_t rgb = inside_vertex_light(corner);
  return {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>(rgb >> 8 & 0xFF),
          static_cast<std::uint8_t>(rgb >> 16 & 0xFF)};
}

// Takes one distance from the piece's centre for the whole prop, so a piece is lit evenly. The
// colours are changed in place: a second call on the same prop would apply the light twice, so
// start from a fresh copy of the stock prop.
void recolour_piece(kit::Prefab& prop, const RoomLight& light, LightPoint centre) {
  float factor = 1.0f;
  if (light.named && light.window_light) {
    if (const auto d = nearest(centre, light.windows)) {
      const float k = static_cast<float>(light.k);
      // Full brightness, 1.15, holds up to 64k units from the nearest window and fades to 0.8 at
      // 192k. With k 2, a distance of 320 gives t = (320 - 128) / 256 = 0.75 and a factor of
      // 0.8875.
      const float t = std::clamp((*d - 64.0f * k) / (128.0f * k), 0.0f, 1.0f);
      factor = 1.15f - 0.35f * t;
    }
  }
  std::array<float, 3> scales{1.0f, 1.0f, 1.0f};
  if (const auto d = nearest(centre, light.lamps)) {
    // Warmth falls in a straight line from 1 at the fire to 0 at 192k units, which is 384 for k 2.
    // At the fire the channels are scaled by 1.3, 1.12 and 0.9.
    const float l = 1.0f - std::clamp(*d / (192.0f * static_cast<float>(light.k)), 0.0f, 1.0f);
    scales = {1.0f + 0.3f * l, 1.0f + 0.12f * l, 1.0f - 0.1f * l};
  }
  for (kit::PrefabPrim& p : prop.prims) {
    for (auto& corner : p.prim.rgb) {
      for (int i = 0; i < 3; ++i) {
        // A tint of 128 leaves a colour as it is. Rounding once, after all the factors, avoids
        // adding up errors: 200 under a tint of 140 is 218.75, stored as 219.
        corner[i] = channel(static_cast<float>(corner[i]) * static_cast<float>(light.tint[i]) / 128.0f * factor *
                            scales[i]);
      }
    }
  }
}

}  // namespace tw::core::house
