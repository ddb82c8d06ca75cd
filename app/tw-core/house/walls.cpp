/*
 * Emits the outside walls, doorways, windows, roof faces and gables of a house into a HouseMesh,
 * where a module and a storey both measure 128 units. make_house_frame gathers the lookups the
 * builders share, and they only read it. build_side_walls decides which storeys show and what kind
 * of wall they get, then passes the face to doorway or storey_bands, which choose a texture by
 * where the wall ends. build_roof_faces and build_gable_ends both read a ModuleRoof, whose corner
 * numbering must agree with corner_at. An error returns at once and leaves whatever was already
 * emitted in the mesh.
 */
#include "tw-core/house/walls.hpp"

#include <algorithm>
#include <cstdlib>

namespace tw::core::house {
namespace {

// Red goes in the low byte, so rgb_word(14, 10, 8) is 0x080A0E.
constexpr std::uint32_t rgb_word(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16;
}
constexpr std::uint32_t kDark = rgb_word(14, 10, 8);
constexpr std::uint32_t kSill = rgb_word(70, 62, 52);
constexpr std::uint32_t kJamb = rgb_word(34, 28, 24);

Side next_clockwise(Side s) { return static_cast<Side>((static_cast<int>(s) + 1) % 4); }
// Adding 3 steps back by one without going negative: side 0 becomes 3, where 0 - 1 would give -1 %
// 4 = -1.
Side previous_side(Side s) { return static_cast<Side>((static_cast<int>(s) + 3) % 4); }

// The pointer leads into the WallBand it was chosen from, so a Chosen must not outlive the style.
struct Chosen {
  const TextureRef* ref;
  bool mirror;
};

// Bit 0 of the mask says the wall ends on the next_clockwise side, bit 1 that it ends on the
// previous_side. One corner texture serves both single ends and is mirrored for mask 1. A style
// without the fitting corner texture falls through to the plain one, so ref is never null.
Chosen choose_texture(const WallBand& band, unsigned mask) {
  switch (mask) {
    case 1:
      if (band.corner_one) return {&*band.corner_one, true};
      break;
    case 2:
      if (band.corner_one) return {&*band.corner_one, false};
      break;
    case 3:
      if (band.corner_both) return {&*band.corner_both, false};
      break;
    default:
      break;
  }
  return {&band.plain, false};
}

// The corner of module `n` at world point (px, pz), 0 to 3 as c0..c3.
std::size_t corner_at(Module n, std::int32_t px, std::int32_t pz) {
  // The division gives 0 on the low edge and 1 on the high edge. For module (2, 0) the point (384,
  // 0) gives cx = (384 - 256) / 128 = 1 and cz = 0, so corner 1. A point between the edges counts
  // as the low one.
  const std::int32_t cx = std::clamp((px - n.x * 128) / 128, 0, 1);
  const std::int32_t cz = std::clamp((pz - n.z * 128) / 128, 0, 1);
  return static_cast<std::size_t>(cx + 2 * cz);
}

// A corner's height is stored above the eave, so the two are added, in 64 bits before the wrap to
// 16. A module without a roof entry gives 0.
std::int16_t roof_height_at(const HouseFrame& frame, Module n, Point3 p) {
  const auto it = frame.roof->find(n);
  if (it == frame.roof->end()) return 0;
  return wrap16(std::int64_t{it->second.eave} + it->second.heights[corner_at(n, p.x, p.z)]);
}

// A 3D point given as (s, height, depth) on the face.
Point3 at(const SideRect& r, std::int32_t s, std::int32_t y, std::int32_t depth) {
  // side_point takes depth before height, the reverse of this order.
  return side_point(r, s, depth, y);
}

// Cuts a real opening in the band: four wall pieces leave a hole from s = 40 to 88, and five
// untextured quads line a recess 12 units deep behind it.
EditResult<void> cut_out_window(HouseMesh& mesh, const SideRect& rect, const HouseFrame& frame, const Chosen& chosen,
                                std::int16_t y, std::int16_t h, std::uint8_t brightness) {
  auto tile = cut_ref_tile(mesh, *chosen.ref, frame.paints);
  if (!tile) return std::unexpected(std::move(tile.error()));
  // The hole is at most 48 high and keeps 12 units of wall above and below. A band of 128 gives w
  // = 48 and a hole from y + 40 to y + 88; a band of 64 gives w = 40 and y + 12 to y + 52.
  const auto w = static_cast<std::int16_t>(std::min<std::int32_t>(h - 24, 48));
  const auto yb = static_cast<std::int16_t>(y + (h - w) / 2);
  const auto yt = static_cast<std::int16_t>(y + (h + w) / 2);
  const auto top = static_cast<std::int16_t>(y + h);
  // All four pieces share this mapping over the full band, so the texture runs on across their
  // seams as if the band were whole.
  const WallMapping mapping{tile->w, tile->h, chosen.mirror, top, y};
  // Points go round the rim of a piece here, while the quads below list the top pair and then the
  // bottom pair.
  const std::array<std::array<WallPoint, 4>, 4> frames = {{
      {WallPoint{0, top}, {128, top}, {88, yt}, {40, yt}},
      {WallPoint{128, top}, {128, y}, {88, yb}, {88, yt}},
      {WallPoint{128, y}, {0, y}, {40, yb}, {88, yb}},
      {WallPoint{0, y}, {0, top}, {40, yt}, {40, yb}},
  }};
  for (const auto& piece : frames) emit_wall_polygon(mesh, rect, piece, mapping, tile->number, brightness);
  // The back of the recess, then its top, sill and two sides. The sides swap their near and far
  // points so that both face into the hole.
  push_flat_quad(mesh, {at(rect, 40, yt, 12), at(rect, 88, yt, 12), at(rect, 40, yb, 12), at(rect, 88, yb, 12)}, kDark);
  push_flat_quad(mesh, {at(rect, 40, yt, 0), at(rect, 88, yt, 0), at(rect, 40, yt, 12), at(rect, 88, yt, 12)}, kDark);
  push_flat_quad(mesh, {at(rect, 40, yb, 12), at(rect, 88, yb, 12), at(rect, 40, yb, 0), at(rect, 88, yb, 0)}, kSill);
  push_flat_quad(mesh, {at(rect, 40, yt, 0), at(rect, 40, yt, 12), at(rect, 40, yb, 0), at(rect, 40, yb, 12)}, kJamb);
  push_flat_quad(mesh, {at(rect, 88, yt, 12), at(rect, 88, yt, 0), at(rect, 88, yb, 12), at(rect, 88, yb, 0)}, kJamb);
  return {};
}

// Stacks the style's bands upward from the storey's floor and gives each its own texture and
// window treatment. A kind other than Window, Door included, comes out as plain panels.
EditResult<void> storey_bands(HouseMesh& mesh, const SideRect& rect, const HouseFrame& frame, std::uint8_t storey,
                              unsigned mask, WallKind kind, const ClipLine& clip, std::uint8_t brightness) {
  const StyleDef& style = *frame.paints.style;
  const auto& bands = storey == 0 ? style.ground_bands : style.upper_bands;
  std::int32_t y = std::int32_t{storey} * 128;
  for (const WallBand& band : bands) {
    const auto bottom = wrap16(y), top = wrap16(y + band.height);
    y += band.height;
    const Chosen chosen = choose_texture(band, mask);
    // Only the panel path is given the clip line, so a side that rises over a lower neighbour's
    // roof shows no windows on any storey.
    if (kind != WallKind::Window || clip.on || !band.window) {
      if (auto r = emit_band_panel(mesh, rect, bottom, top, *chosen.ref, chosen.mirror, clip, brightness, frame.paints);
          !r) {
        return r;
      }
      continue;
    }
    if (const auto* whole = std::get_if<WholeWindow>(&*band.window)) {
      // This is the same case in which choose_texture mirrors, so the window texture turns the
      // same way as the corner texture it replaces.
      const bool mirror = mask == 1 && band.corner_one.has_value();
      if (auto r = emit_band_panel(mesh, rect, bottom, top, whole->texture, mirror, ClipLine{}, brightness,
                                   frame.paints);
          !r) {
        return r;
      }
    } else if (const auto* pasted = std::get_if<PastedWindow>(&*band.window)) {
      // The window is pasted into the cut tile itself, so the wall stays one flat polygon and
      // needs no extra geometry.
      const TileOverlay overlay{pasted->source.u0, pasted->source.v0, pasted->source.u1, pasted->source.v1,
                                static_cast<std::uint16_t>(pasted->offset)};
      auto tile = cut_ref_tile(mesh, *chosen.ref, frame.paints, overlay);
      if (!tile) return std::unexpected(std::move(tile.error()));
      const std::array<WallPoint, 4> points = {WallPoint{0, top}, {128, top}, {128, bottom}, {0, bottom}};
      emit_wall_polygon(mesh, rect, points, WallMapping{tile->w, tile->h, chosen.mirror, top, bottom}, tile->number,
                        brightness);
    } else {
      if (auto r = cut_out_window(mesh, rect, frame, chosen, bottom, static_cast<std::int16_t>(band.height), brightness);
          !r) {
        return r;
      }
    }
  }
  return {};
}

// Builds a ground storey with an opening from s = 32 to 96 and 112 high, backed by a dark panel 32
// units deep. It reads ground bands 0 and 1 unchecked, so the caller must make sure the style has
// both.
EditResult<void> doorway(HouseMesh& mesh, const SideRect& rect, const HouseFrame& frame, unsigned mask,
                         std::uint8_t brightness) {
  const StyleDef& style = *frame.paints.style;
  const WallBand& b0 = style.ground_bands[0];
  const WallBand& b1 = style.ground_bands[1];
  const Chosen c0 = choose_texture(b0, mask), c1 = choose_texture(b1, mask);
  auto t0 = cut_ref_tile(mesh, *c0.ref, frame.paints);
  if (!t0) return std::unexpected(std::move(t0.error()));
  auto t1 = cut_ref_tile(mesh, *c1.ref, frame.paints);
  if (!t1) return std::unexpected(std::move(t1.error()));
  const auto h0 = static_cast<std::int16_t>(b0.height), h1 = static_cast<std::int16_t>(b1.height);
  // The lower band survives only as two strips, 32 wide, on either side of the opening.
  emit_wall_quad(mesh, rect, {WallPoint{0, h0}, {32, h0}, {0, 0}, {32, 0}}, h0, h0, *t0, c0.mirror, brightness);
  emit_wall_quad(mesh, rect, {WallPoint{96, h0}, {128, h0}, {96, 0}, {128, 0}}, h0, h0, *t0, c0.mirror, brightness);
  // The upper strips end on a slant from 128 at the wall's edge to 112 at the opening, which lets
  // the lintel piece below fill the rest as one four-sided shape with no gap.
  emit_wall_quad(mesh, rect, {WallPoint{0, 128}, {32, 112}, {0, h0}, {32, h0}}, 128, h1, *t1, c1.mirror, brightness);
  emit_wall_quad(mesh, rect, {WallPoint{96, 112}, {128, 128}, {96, h0}, {128, h0}}, 128, h1, *t1, c1.mirror,
                 brightness);
  emit_wall_quad(mesh, rect, {WallPoint{0, 128}, {128, 128}, {32, 112}, {96, 112}}, 128, h1, *t1, c1.mirror,
                 brightness);

  auto jamb = cut_ref_tile(mesh, style.door_jamb, frame.paints);
  if (!jamb) return std::unexpected(std::move(jamb.error()));
  const auto jw = static_cast<std::uint8_t>(jamb->w - 1), jh = static_cast<std::uint8_t>(jamb->h - 1);
  // Splitting the recess at h0 gives it vertices at the height where the wall strips have theirs.
  const std::array<std::array<std::int16_t, 2>, 2> ranges = {{{0, h0}, {h0, 112}}};
  for (const auto& [bottom, top] : ranges) {
    push_flat_quad(mesh, {at(rect, 32, top, 32), at(rect, 96, top, 32), at(rect, 32, bottom, 32),
                          at(rect, 96, bottom, 32)},
                   kDark);
    // The jamb at s = 32 is lit 16 steps brighter than the wall and the one at s = 96 is 16
    // darker. On both, u runs from 0 at the wall face to jw at the back, so the second lists its u
    // values the other way round.
    push_cut_quad(mesh, {at(rect, 32, top, 0), at(rect, 32, top, 32), at(rect, 32, bottom, 0), at(rect, 32, bottom, 32)},
                  jamb->number, {TexelUv{0, 0}, {jw, 0}, {0, jh}, {jw, jh}}, static_cast<std::uint8_t>(brightness + 16));
    push_cut_quad(mesh, {at(rect, 96, top, 32), at(rect, 96, top, 0), at(rect, 96, bottom, 32), at(rect, 96, bottom, 0)},
                  jamb->number, {TexelUv{jw, 0}, {0, 0}, {jw, jh}, {0, jh}}, static_cast<std::uint8_t>(brightness - 16));
  }
  push_flat_quad(mesh, {at(rect, 32, 112, 0), at(rect, 96, 112, 0), at(rect, 32, 112, 32), at(rect, 96, 112, 32)},
                 kDark);
  auto sill = cut_ref_tile(mesh, style.threshold, frame.paints);
  if (!sill) return std::unexpected(std::move(sill.error()));
  const auto sw = static_cast<std::uint8_t>(sill->w - 1), sh = static_cast<std::uint8_t>(sill->h - 1);
  // The threshold lies one unit above the floor and one unit clear of the jambs and back, so it
  // shares no plane with them.
  push_cut_quad(mesh, {at(rect, 33, 1, 31), at(rect, 95, 1, 31), at(rect, 33, 1, 0), at(rect, 95, 1, 0)}, sill->number,
                {TexelUv{0, 0}, {sw, 0}, {0, sh}, {sw, sh}}, 102);
  return {};
}

}  // namespace

WallSettings wall_setting_map(const HouseDesign& design) {
  WallSettings out;
  for (const WallSet& set : design.walls) {
    out[{set.at[0], set.at[1], set.storey, set.side}] = set.kind;
  }
  return out;
}

// The owner index is used directly on wing_storeys, which therefore has to stay in the order of
// design.wings.
std::uint8_t HouseFrame::storeys(Module m) const {
  const std::size_t owner = grid->owner(m);
  return owner == ModuleGrid::kNone ? 0 : wing_storeys[owner];
}

// The frame keeps the addresses of its first four arguments, so they must outlive it; passing a
// temporary would leave a dangling pointer.
HouseFrame make_house_frame(const HouseDesign& design, const ModuleGrid& grid, const RoofPlan& roof,
                            const WallSettings& settings, const HousePaints& paints) {
  HouseFrame frame{&design, &grid, &roof, &settings, paints, {}};
  for (const Wing& w : design.wings) frame.wing_storeys.push_back(effective_storeys(design, w));
  return frame;
}

// The next module must be house at this storey, and the module beyond it on `side` must not be. At
// an inner corner that second module is house, so its wall there is hidden and the wall of `m`
// counts as ending.
bool wall_continues(const HouseFrame& frame, Module m, Side direction, Side side, std::uint8_t storey) {
  const Module next = module_across(m, direction);
  if (!frame.grid->contains(next) || storey >= frame.storeys(next)) return false;
  const Module across = module_across(next, side);
  return !frame.grid->contains(across) || storey >= frame.storeys(across);
}

// Shows just the storeys that stand above the neighbour on this side. A module that isn't house
// has 0 storeys and adds nothing.
EditResult<void> build_side_walls(HouseMesh& mesh, const HouseFrame& frame, Module m, Side side,
                                  std::vector<OutsideDoor>& doors) {
  const std::uint8_t n = frame.storeys(m);
  const Module neighbour = module_across(m, side);
  const SideRect rect = module_side_rect(m.x, m.z, side);
  const std::uint8_t brightness = wall_brightness(side);
  std::uint8_t start = 0;
  ClipLine clip;
  if (frame.grid->contains(neighbour)) {
    const std::uint8_t k = frame.storeys(neighbour);
    // A neighbour as tall or taller hides the whole side, and the neighbour leaves its own side
    // out above only if it is the lower one, so a shared wall is never drawn twice.
    if (k >= n) return {};
    if (k > 0) {
      // With n = 3 and k = 1, storeys 1 and 2 are built. The clip line joins the neighbour's roof
      // heights at the two ends of this wall, because that roof covers the wall's lower part.
      start = k;
      clip = ClipLine{true, roof_height_at(frame, neighbour, side_point(rect, 0, 0, 0)),
                      roof_height_at(frame, neighbour, side_point(rect, 128, 0, 0))};
    }
  }
  const StyleDef& style = *frame.paints.style;
  for (unsigned t = start; t < n; ++t) {
    const auto storey = static_cast<std::uint8_t>(t);
    // The mask choose_texture reads, worked out per storey because a neighbour may run on below
    // and stop above.
    const unsigned mask = (wall_continues(frame, m, next_clockwise(side), side, storey) ? 0u : 1u) |
                          (wall_continues(frame, m, previous_side(side), side, storey) ? 0u : 2u);
    const auto found = frame.settings->find({m.x, m.z, storey, side});
    // A wall with no setting is logs. A door survives only on storey 0 of an unclipped side and
    // otherwise falls back to logs.
    WallKind kind = found == frame.settings->end() ? WallKind::Logs : found->second;
    // A style of fewer than two ground bands has no doorway to show.
    if (kind == WallKind::Door && (t != 0 || clip.on || style.ground_bands.size() < 2)) kind = WallKind::Logs;
    if (kind == WallKind::Door) {
      if (auto r = doorway(mesh, rect, frame, mask, brightness); !r) return r;
      doors.push_back(OutsideDoor{m, side});
    } else if (auto r = storey_bands(mesh, rect, frame, storey, mask, kind, clip, brightness); !r) {
      return r;
    }
    // The top courses sit above the last storey, starting at n · 128, and take no corner texture.
    // They get the same clip line, since a steep neighbouring roof may reach them.
    if (t + 1 == n) {
      std::int32_t y = std::int32_t{n} * 128;
      for (const TopCourse& course : style.top_courses) {
        if (auto r = emit_band_panel(mesh, rect, wrap16(y), wrap16(y + course.height), course.texture, false, clip,
                                     brightness, frame.paints);
            !r) {
          return r;
        }
        y += course.height;
      }
    }
  }
  return {};
}

// u measures across the module and v the distance from a line on the slope's axis, so v carries on
// from one module to the next while u starts again in each.
TexelUv roof_uv(std::int32_t px, std::int32_t pz, Module m, const RoofPlane& plane, std::uint16_t w,
                std::uint8_t v_scale) {
  const std::int32_t along = plane.axis == 0 ? px : pz;
  const std::int32_t across = plane.axis == 0 ? pz - m.z * 128 : px - m.x * 128;
  const std::int32_t wl = std::max<std::int32_t>(w, 1) - 1;
  // Adding 64 rounds to the nearest texel. With w = 64, an across of 128 gives (128 · 63 + 64) /
  // 128 = 63, the last texel. The max above keeps wl at 0 for a width of 0.
  const std::int32_t u = std::clamp((across * wl + 64) / 128, 0, wl);
  const std::int64_t ridge = std::int64_t{plane.offset} + 128 * std::int64_t{plane.sign};
  // v_scale is the texels per 128 units: 128 units from the line at scale 31 gives (3968 + 64) /
  // 128 = 31. Long slopes stop at 255, the most a texel byte holds.
  const std::int64_t v = (std::llabs(along - ridge) * v_scale + 64) / 128;
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255))};
}

EditResult<void> build_roof_faces(HouseMesh& mesh, const HouseFrame& frame, Module m, const ModuleRoof& roof) {
  const StyleDef& style = *frame.paints.style;
  auto tile = cut_ref_tile(mesh, style.roof_tile, frame.paints);
  if (!tile) return std::unexpected(std::move(tile.error()));
  // Corners in the order corner_at numbers them: x varies first, then z.
  const std::array<std::array<std::int32_t, 2>, 4> corners = {
      {{m.x * 128, m.z * 128}, {m.x * 128 + 128, m.z * 128}, {m.x * 128, m.z * 128 + 128},
       {m.x * 128 + 128, m.z * 128 + 128}}};
  auto vertex = [&](std::uint8_t k) {
    return Point3{wrap16(corners[k][0]), wrap16(std::int64_t{roof.eave} + roof.heights[k]), wrap16(corners[k][1])};
  };
  auto uv = [&](std::uint8_t k, const RoofPlane& plane) {
    return roof_uv(corners[k][0], corners[k][1], m, plane, tile->w, style.roof_v_scale);
  };
  for (const RoofFace& face : roof.faces) {
    const std::uint8_t brightness = roof_brightness(face.plane.side);
    if (face.corners.size() == 4) {
      // The first two corners lie on the edge away from the face's side and the last two on the
      // side's own edge, the same pair build_gable_ends uses for it. The order stored in
      // face.corners isn't used for four corners.
      std::array<std::uint8_t, 4> order{};
      switch (face.plane.side) {
        case Side::North: order = {1, 0, 3, 2}; break;
        case Side::East: order = {0, 2, 1, 3}; break;
        case Side::South: order = {2, 3, 0, 1}; break;
        case Side::West: order = {3, 1, 2, 0}; break;
      }
      push_cut_quad(mesh, {vertex(order[0]), vertex(order[1]), vertex(order[2]), vertex(order[3])}, tile->number,
                    {uv(order[0], face.plane), uv(order[1], face.plane), uv(order[2], face.plane),
                     uv(order[3], face.plane)},
                    brightness);
    } else if (face.corners.size() == 3) {
      // The mask keeps each index inside the four corners.
      const std::uint8_t a = face.corners[0] & 3, b = face.corners[1] & 3, c = face.corners[2] & 3;
      // The sign tells which way the triangle winds in plan, and a negative one swaps b and c.
      // Corners 0, 1, 2 give 0 · 0 - 128 · 128 = -16384 and become 0, 2, 1; given as 0, 2, 1 they
      // are positive and stay, so triangles all wind alike.
      const std::int64_t turn = std::int64_t{corners[c][0] - corners[a][0]} * (corners[b][1] - corners[a][1]) -
                                std::int64_t{corners[c][1] - corners[a][1]} * (corners[b][0] - corners[a][0]);
      const std::array<std::uint8_t, 3> order = turn < 0 ? std::array<std::uint8_t, 3>{a, c, b}
                                                         : std::array<std::uint8_t, 3>{a, b, c};
      push_tile_triangle(mesh, {vertex(order[0]), vertex(order[1]), vertex(order[2])}, tile->number,
                         {uv(order[0], face.plane), uv(order[1], face.plane), uv(order[2], face.plane)}, brightness);
    }
  }
  return {};
}

// Closes the upright gap between the eave and a sloping roof edge, on the sides where no neighbour
// of equal or greater height covers it.
EditResult<void> build_gable_ends(HouseMesh& mesh, const HouseFrame& frame, Module m, const ModuleRoof& roof) {
  const std::uint8_t own = frame.storeys(m);
  const std::array<std::array<std::int32_t, 2>, 4> corners = {
      {{m.x * 128, m.z * 128}, {m.x * 128 + 128, m.z * 128}, {m.x * 128, m.z * 128 + 128},
       {m.x * 128 + 128, m.z * 128 + 128}}};
  for (const Side side : {Side::North, Side::East, Side::South, Side::West}) {
    const Module n = module_across(m, side);
    if (frame.grid->contains(n) && frame.storeys(n) >= own) continue;
    // `edge` holds the two corners on this side and `out` its outward direction in (x, z); North
    // is towards +z.
    std::array<std::uint8_t, 2> edge{};
    std::array<std::int32_t, 2> out{};
    switch (side) {
      case Side::North: edge = {3, 2}, out = {0, 1}; break;
      case Side::East: edge = {1, 3}, out = {1, 0}; break;
      case Side::South: edge = {0, 1}, out = {0, -1}; break;
      case Side::West: edge = {2, 0}, out = {-1, 0}; break;
    }
    const std::int32_t h1 = roof.heights[edge[0]], h2 = roof.heights[edge[1]];
    if (h1 == 0 && h2 == 0) continue;
    // One triangle can't close an edge raised at both ends, so the build stops here.
    if (h1 != 0 && h2 != 0) {
      return edit_error("ROOF_JOIN", "The roof overhangs an outside wall at module {}, {}.", m.x, m.z);
    }
    const std::uint8_t raised = h1 > h2 ? edge[0] : edge[1];
    const std::uint8_t low = raised == edge[0] ? edge[1] : edge[0];
    const std::int32_t rise = h1 > h2 ? h1 : h2;
    // With an eave of 256 and heights 64 and 0, a stands at 320 over the raised corner, while b
    // and c lie at 256. The right angle is at c.
    const Point3 a{wrap16(corners[raised][0]), wrap16(std::int64_t{roof.eave} + rise), wrap16(corners[raised][1])};
    const Point3 b{wrap16(corners[low][0]), roof.eave, wrap16(corners[low][1])};
    const Point3 c{wrap16(corners[raised][0]), roof.eave, wrap16(corners[raised][1])};
    const auto normal = face_normal(a, b, c);
    // The raised corner may be at either end, which reverses the winding. A normal pointing
    // against `out` swaps b and c, and their texels go with them.
    const bool flip = std::int64_t{normal[0]} * out[0] + std::int64_t{normal[2]} * out[1] < 0;
    auto tile = cut_ref_tile(mesh, frame.paints.style->gable_tile, frame.paints);
    if (!tile) return std::unexpected(std::move(tile.error()));
    const auto w = static_cast<std::uint8_t>(tile->w - 1), h = static_cast<std::uint8_t>(tile->h - 1);
    // The texture's right edge follows the upright at the raised corner, whichever end of the wall
    // that is.
    const TexelUv ua{w, 0}, ub{0, h}, uc{w, h};
    if (flip) {
      push_tile_triangle(mesh, {a, c, b}, tile->number, {ua, uc, ub}, wall_brightness(side));
    } else {
      push_tile_triangle(mesh, {a, b, c}, tile->number, {ua, ub, uc}, wall_brightness(side));
    }
  }
  return {};
}

}  // namespace tw::core::house
