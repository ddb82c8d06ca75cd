/*
 * Builds the mesh of one storey's inside: floors and wall faces room by room, then stairs, then
 * the cellar ladder. add_storey_shell drives it, and FinishPages finds the texture page and
 * rectangle of each finish. A cell is 32 units wide, with north toward +z and east toward +x.
 * shell.design->inside has to be set, as the code reads it without a test. The first error ends
 * the build and is returned, and quads pushed before it stay in the mesh.
 */
#include "tw-core/house/inside/shell.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace tw::core::house {
namespace {

constexpr Rgb kDimLadder{73, 51, 31};

Point3 pt(std::int32_t x, std::int32_t h, std::int32_t z) {
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(h), static_cast<std::int16_t>(z)};
}

// The first channel goes in the low byte: {73, 51, 31} packs to 0x1F3349.
std::uint32_t pack(Rgb c) { return c[0] | std::uint32_t{c[1]} << 8 | std::uint32_t{c[2]} << 16; }

TexelUv uv(std::int32_t u, std::int32_t v) { return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(v)}; }

struct Bounds {
  std::int32_t xs, xe, zs, ze;
};
Bounds cell_bounds(const InsideGrid& grid, HalfModule h) {
  const std::int32_t xs = grid.ux(h.x), zs = grid.uz(h.z);
  return {xs, xs + 32 * grid.k, zs, zs + 32 * grid.k};
}

EditResult<const InsideFinish*> room_finish(std::string_view id) {
  if (const InsideFinish* f = find_inside_finish(id)) return f;
  return edit_error("ROOM_FINISH", "No finish {}.", id);
}

EditResult<void> finish_quad(HouseMesh& mesh, const FinishPages::Located& at, const std::array<Point3, 4>& points,
                             const std::array<TexelUv, 4>& uvs, const std::array<Rgb, 4>& rgb, bool lit) {
  mesh.set_page(*at.page);
  const TexRect rect{at.rect.left, at.rect.top, at.rect.right, at.rect.bottom};
  return push_shaded_tile_quad(mesh, points, rect, at.rect.clut, uvs, rgb, lit);
}

// A wall's two half-modules may come in either order, so both are tried; a wall with an end off
// the storey's cells doesn't count.
bool inner_doorway(const Inside& inside, std::int8_t storey, const StoreyCells& cells, HalfModule a, HalfModule b) {
  for (const InnerWall& wall : inside.walls) {
    if (wall.storey != storey || !wall.door) continue;
    const auto [p, q] = inner_wall_cells(wall);
    if (!cells.contains(p) || !cells.contains(q)) continue;
    if ((p == a && q == b) || (p == b && q == a)) return true;
  }
  return false;
}

// Doors to the outside count on storey 0 alone, and each spans two half-modules, so matching
// either one makes the face a doorway.
bool front_doorway(const StoreyShell& shell, HalfModule h, Side side) {
  if (shell.storey != 0) return false;
  for (const OutsideDoor& door : shell.doors) {
    if (door.side != side) continue;
    const auto c = front_door_cells(door);
    if (c[0] == h || c[1] == h) return true;
  }
  return false;
}

// Puts up the face that one half-module shows to its own room. A wall between half-modules of the
// storey is two bands of 64 units high (128), one to the outside three (192). An inner doorway
// leaves the face out altogether, while a front doorway keeps the band above 128 and gets a dark
// panel below it.
EditResult<void> add_wall_face(HouseMesh& mesh, const StoreyShell& shell, const FinishPages& pages,
                               const InsideFinish& walls, const RoomLight& light, HalfModule h, Side side) {
  const Inside& inside = *shell.design->inside;
  const HalfModule next = step_toward(h, side);
  const bool inner = shell.cells->contains(next);
  const bool doorway =
      inner ? inner_doorway(inside, shell.storey, *shell.cells, h, next) : front_doorway(shell, h, side);
  const Bounds b = cell_bounds(shell.grid, h);
  std::array<std::int32_t, 2> from{}, to{};
  float factor = kNorthSouthWallLight;
  // from and to are the left and right ends as seen from inside the room, so one point order
  // serves all four sides: facing south, the left end is the east one, b.xe.
  switch (side) {
    case Side::North: from = {b.xs, b.ze}, to = {b.xe, b.ze}; break;
    case Side::West: from = {b.xs, b.zs}, to = {b.xs, b.ze}, factor = kEastWestWallLight; break;
    case Side::South: from = {b.xe, b.zs}, to = {b.xs, b.zs}; break;
    case Side::East: from = {b.xe, b.ze}, to = {b.xe, b.zs}, factor = kEastWestWallLight; break;
  }
  std::vector<int> bands;
  if (!doorway) {
    for (int i = 0; i < (inner ? 2 : 3); ++i) bands.push_back(i);
  } else if (!inner) {
    bands.push_back(2);
  }
  if (!bands.empty()) {
    auto at = pages.locate(walls);
    if (!at) return std::unexpected(std::move(at.error()));
    const std::int32_t w = at->rect.w, big_h = at->rect.h + 1;
    const Rgb c_from = interior_vertex_light(light, from[0], from[1], factor);
    const Rgb c_to = interior_vertex_light(light, to[0], to[1], factor);
    for (const int i : bands) {
      // Band 0 is the lowest and takes the bottom third of the texture. With rect.h = 63, big_h is
      // 64 and bands 2, 1 and 0 take rows 0..20, 21..41 and 42..63, so no row is shared.
      const std::int32_t a = big_h * (2 - i) / 3, e = big_h * (3 - i) / 3 - 1;
      const std::int32_t top = 64 * i + 64, bottom = 64 * i;
      const std::array<Point3, 4> points{pt(from[0], top, from[1]), pt(to[0], top, to[1]),
                                         pt(from[0], bottom, from[1]), pt(to[0], bottom, to[1])};
      if (auto r = finish_quad(mesh, *at, points, {uv(0, a), uv(w, a), uv(0, e), uv(w, e)},
                               {c_from, c_to, c_from, c_to}, light.lit());
          !r) {
        return r;
      }
    }
  }
  if (doorway && !inner) {
    push_flat_quad(mesh,
                   {pt(from[0], 128, from[1]), pt(to[0], 128, to[1]), pt(from[0], 0, from[1]), pt(to[0], 0, to[1])},
                   pack(kDarkPanel));
  } else if (!doorway && inner) {
    // The wall's top is a strip 16 units deep at height 128, lying beyond the face over the
    // neighbouring half-module. The room across the wall lays its own strip on this side, which
    // makes 32 units together.
    std::int32_t x0 = b.xs, x1 = b.xe, z0 = b.zs, z1 = b.ze;
    switch (side) {
      case Side::North: z0 = b.ze, z1 = b.ze + 16; break;
      case Side::East: x0 = b.xe, x1 = b.xe + 16; break;
      case Side::South: z0 = b.zs - 16, z1 = b.zs; break;
      case Side::West: x0 = b.xs - 16, x1 = b.xs; break;
    }
    push_flat_quad(mesh, {pt(x0, 128, z1), pt(x1, 128, z1), pt(x0, 128, z0), pt(x1, 128, z0)}, pack(kBlackTop));
  }
  return {};
}

// Both finishes are looked up before the first quad, so an unknown id adds nothing for this room.
// The light is worked out once and then sampled by position, which lets neighbouring floor quads
// match at the corners they share.
EditResult<void> add_room(HouseMesh& mesh, const StoreyShell& shell, const FinishPages& pages, const InsideRoom& room) {
  const Inside& inside = *shell.design->inside;
  const RoomFinishes finishes = room_finishes(inside, room);
  auto floor = room_finish(finishes.floor);
  if (!floor) return std::unexpected(std::move(floor.error()));
  auto walls = room_finish(finishes.walls);
  if (!walls) return std::unexpected(std::move(walls.error()));
  const RoomLight light = room_light(inside, room, shell.windows, shell.lamps, shell.grid.k);
  const std::set<HalfModule> mine(room.cells.begin(), room.cells.end());
  for (const HalfModule& h : room.cells) {
    const Bounds b = cell_bounds(shell.grid, h);
    auto at = pages.locate(**floor);
    if (!at) return std::unexpected(std::move(at.error()));
    const std::int32_t w = at->rect.w, th = at->rect.h;
    const std::array<std::array<std::int32_t, 2>, 4> corners{{{b.xs, b.ze}, {b.xe, b.ze}, {b.xs, b.zs}, {b.xe, b.zs}}};
    std::array<Point3, 4> points{};
    std::array<Rgb, 4> rgb{};
    for (int i = 0; i < 4; ++i) {
      points[i] = pt(corners[i][0], 0, corners[i][1]);
      rgb[i] = interior_vertex_light(light, corners[i][0], corners[i][1], 1.0f);
    }
    if (auto r = finish_quad(mesh, *at, points, {uv(0, 0), uv(w, 0), uv(0, th), uv(w, th)}, rgb, light.lit()); !r) {
      return r;
    }
    for (const Side side : {Side::North, Side::West, Side::South, Side::East}) {
      // Faces stand on the room's edge only, so a wall between two rooms gets one face from each
      // of them.
      if (mine.contains(step_toward(h, side))) continue;
      if (auto r = add_wall_face(mesh, shell, pages, **walls, light, h, side); !r) return r;
    }
  }
  return {};
}

// Draws the steps on the storey the flight starts from, and just a dark opening on the one above.
// The steps climb 4 * 48 = 192 units, the height of an outside wall, over a run two half-modules
// long.
EditResult<void> add_stair(HouseMesh& mesh, const StoreyShell& shell, const FinishPages& pages, const Stair& stair) {
  const std::int32_t k = shell.grid.k;
  const Side r = stair.rises;
  std::int32_t col = shell.grid.col(stair.at[0]), row = shell.grid.row(stair.at[1]);
  // stair.at is the half-module of the foot. Rising north or east, the run extends from it toward
  // higher coordinates; rising south or west, its low corner has to move back one half-module to
  // keep the foot in place.
  if (r == Side::South) row -= k;
  if (r == Side::West) col -= k;
  const bool along_z = r == Side::North || r == Side::South;
  const std::int32_t xs = 32 * col, zs = 32 * row;
  const std::int32_t xe = xs + 32 * (along_z ? k : 2 * k), ze = zs + 32 * (along_z ? 2 * k : k);
  if (stair.storey + 1 == shell.storey) {
    // Height 1 keeps the panel just over the floor quads, which lie at 0.
    push_flat_quad(mesh, {pt(xs, 1, ze), pt(xe, 1, ze), pt(xs, 1, zs), pt(xe, 1, zs)}, pack(kDarkPanel));
    return {};
  }
  const InsideRoom* room = room_holding(shell.rooms, {stair.at[0], stair.at[1]});
  std::string_view floor_id = "planks";
  Tint tint{DaylightTint{}};
  if (room) {
    const RoomFinishes finishes = room_finishes(*shell.design->inside, *room);
    floor_id = finishes.floor;
    tint = finishes.tint;
  }
  const InsideFinish* finish = find_inside_finish(floor_id);
  // Where add_room fails on an unknown finish, a stair falls back to planks, so planks has to be
  // in the stock: the pointer is used next without a test.
  if (!finish) finish = find_inside_finish("planks");
  auto at = pages.locate(*finish);
  if (!at) return std::unexpected(std::move(at.error()));
  const Rgb colour = tint_light(tint);
  const Rgb top_rgb = tinted_vertex_rgb(colour, 1.0f, {1, 1, 1});
  const Rgb riser_rgb = tinted_vertex_rgb(colour, kRiserLight, {1, 1, 1});
  // Each tread and riser uses the top quarter of the texture, rows 0 to 15 for a rect.h of 63.
  const std::int32_t w = at->rect.w, q = at->rect.h / 4;
  const std::array<TexelUv, 4> uvs{uv(0, 0), uv(w, 0), uv(0, q), uv(w, q)};
  std::int32_t low = zs, sign = 1;
  switch (r) {
    case Side::North: low = zs; break;
    case Side::East: low = xs; break;
    case Side::South: low = ze, sign = -1; break;
    case Side::West: low = xe, sign = -1; break;
  }
  const auto cuts = stair_cuts(low, 64 * k, sign);
  for (int n = 0; n < 4; ++n) {
    const std::int32_t c0 = cuts[n], c1 = cuts[n + 1];
    const std::int32_t lo = std::min(c0, c1), hi = std::max(c0, c1);
    const std::int32_t top = 48 * (n + 1), bottom = 48 * n;
    const std::array<Point3, 4> tread = along_z
                                            ? std::array<Point3, 4>{pt(xs, top, hi), pt(xe, top, hi), pt(xs, top, lo), pt(xe, top, lo)}
                                            : std::array<Point3, 4>{pt(lo, top, ze), pt(hi, top, ze), pt(lo, top, zs), pt(hi, top, zs)};
    if (auto res = finish_quad(mesh, *at, tread, uvs, {top_rgb, top_rgb, top_rgb, top_rgb}, false); !res) return res;
    std::array<Point3, 4> riser{};
    // The riser stands at c0, the edge of the step met first on the way up, with its points
    // running left to right as the climber sees them.
    switch (r) {
      case Side::North: riser = {pt(xs, top, c0), pt(xe, top, c0), pt(xs, bottom, c0), pt(xe, bottom, c0)}; break;
      case Side::South: riser = {pt(xe, top, c0), pt(xs, top, c0), pt(xe, bottom, c0), pt(xs, bottom, c0)}; break;
      case Side::East: riser = {pt(c0, top, ze), pt(c0, top, zs), pt(c0, bottom, ze), pt(c0, bottom, zs)}; break;
      case Side::West: riser = {pt(c0, top, zs), pt(c0, top, ze), pt(c0, bottom, zs), pt(c0, bottom, ze)}; break;
    }
    if (auto res = finish_quad(mesh, *at, riser, uvs, {riser_rgb, riser_rgb, riser_rgb, riser_rgb}, false); !res) {
      return res;
    }
  }
  return {};
}

void add_ladder(HouseMesh& mesh, const StoreyShell& shell, const Hatch& hatch) {
  const Inside& inside = *shell.design->inside;
  const std::int32_t x = hatch.at[0], z = hatch.at[1];
  // hatch.at counts modules, so doubling it gives the module's first half-module, whose room
  // decides the tint. Without a named room the tint is null and the ladder takes the dim colour.
  const InsideRoom* room = room_holding(shell.rooms, {static_cast<std::int16_t>(2 * x), static_cast<std::int16_t>(2 * z)});
  const Tint* tint = room && room->named && room->room_set < inside.rooms.size() ? &inside.rooms[room->room_set].tint
                                                                                  : nullptr;
  const std::uint32_t colour = pack(ladder_colour(tint));
  const std::int32_t bx = shell.grid.ux(2 * x + 1) - 32, bz = shell.grid.uz(2 * z + 1) - 32;
  const bool across_x = hatch.side == Side::North || hatch.side == Side::South;
  std::int32_t plane = 0;
  switch (hatch.side) {
    case Side::North: plane = bz + 48; break;
    case Side::South: plane = bz + 16; break;
    case Side::East: plane = bx + 48; break;
    case Side::West: plane = bx + 16; break;
  }
  const std::int32_t base = across_x ? bx : bz;
  const auto quad = [&](std::int32_t a, std::int32_t b, std::int32_t top, std::int32_t bottom) {
    const auto p = [&](std::int32_t s, std::int32_t h) { return across_x ? pt(base + s, h, plane) : pt(plane, h, base + s); };
    push_flat_quad(mesh, {p(a, top), p(b, top), p(a, bottom), p(b, bottom)}, colour);
  };
  // Two rails 8 units wide mirror each other about 32, the middle of the box, and five rungs 32
  // units apart fill the gap between them.
  quad(4, 12, 192, 0);
  quad(52, 60, 192, 0);
  for (const std::int32_t low : {29, 61, 93, 125, 157}) quad(12, 52, low + 6, low);
}

}  // namespace

// Keeps a pointer to pages, which must outlive this object, and converts each page once so that
// locate needn't. The page pointer that locate hands out leads into sources_, so it holds only
// while this object lives.
FinishPages::FinishPages(const InsidePages& pages) : pages_(&pages) {
  for (const auto& [chunk, tim] : pages) sources_.emplace(chunk, page_source_from_tim(tim));
}

EditResult<FinishPages::Located> FinishPages::locate(const InsideFinish& finish) const {
  const auto tim = pages_->find(finish.chunk);
  const auto source = sources_.find(finish.chunk);
  if (tim == pages_->end() || source == sources_.end()) {
    return edit_error("INSIDE_FINISH", "Finish \u201c{}\u201d isn't on chunk {}'s page.", finish.id, finish.chunk);
  }
  auto rect = finish_page_rect(finish, tim->second);
  if (!rect) return std::unexpected(std::move(rect.error()));
  return Located{*rect, &source->second};
}

// Gives the edges of four equal steps, starting at the foot: low 0, length 128 and sign 1 give 0,
// 32, 64, 96, 128, and low 128 with sign -1 gives the reverse. The clamp comes before the cast so
// the value fits 16 bits.
std::array<std::int16_t, 5> stair_cuts(std::int32_t low, std::int32_t length, std::int32_t sign) {
  std::array<std::int16_t, 5> out{};
  for (int n = 0; n <= 4; ++n) {
    const float f = static_cast<float>(n) / 4.0f;
    const float v = std::round(static_cast<float>(low) + f * static_cast<float>(length) * static_cast<float>(sign));
    out[n] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
  return out;
}

Rgb ladder_colour(const Tint* tint) {
  if (!tint) return kDimLadder;
  struct Pick {
    Rgb operator()(const DaylightTint&) const { return {112, 78, 46}; }
    Rgb operator()(const WarmTint&) const { return {122, 73, 34}; }
    Rgb operator()(const CoolTint&) const { return {87, 68, 48}; }
    Rgb operator()(const DimTint&) const { return kDimLadder; }
    Rgb operator()(const CustomTint& c) const {
      // The products are taken in int, so 255 * 39 doesn't overflow a byte. A custom grey of 128
      // gives {112, 78, 46}, the same as daylight.
      return {static_cast<std::uint8_t>(c.rgb[0] * 7 / 8), static_cast<std::uint8_t>(c.rgb[1] * 39 / 64),
              static_cast<std::uint8_t>(c.rgb[2] * 23 / 64)};
    }
  };
  return std::visit(Pick{}, tint->value);
}

EditResult<void> add_storey_shell(HouseMesh& mesh, const StoreyShell& shell, const FinishPages& pages) {
  const Inside& inside = *shell.design->inside;
  for (const InsideRoom& room : shell.rooms) {
    if (auto r = add_room(mesh, shell, pages, room); !r) return r;
  }
  for (const Stair& stair : inside.stairs) {
    // Lets through the storey a flight starts from and the one above; add_stair tells just these
    // two apart and would draw steps for any other.
    if (stair.storey != shell.storey && stair.storey + 1 != shell.storey) continue;
    if (auto r = add_stair(mesh, shell, pages, stair); !r) return r;
  }
  if (shell.storey == -1 && inside.cellar && inside.cellar->hatch) add_ladder(mesh, shell, *inside.cellar->hatch);
  return {};
}

}  // namespace tw::core::house
