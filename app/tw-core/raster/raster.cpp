/*
 * Draws a chunk mesh from above into an RGBA picture with a depth buffer. World x runs right, z
 * runs up the picture and y is the depth, the smaller value winning. A target and a fitted view go
 * into rasterize_chunk_mesh, which either traces polygon edges by group or fills triangles.
 * Filling draws opaque polygons first, which set the depth, then blended ones from far to near,
 * which test the depth but never write it.
 */
#include "tw-core/raster/raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw::core::raster {
namespace {

constexpr std::int32_t kFarDepth = std::numeric_limits<std::int32_t>::max();
// Bounds the walk in draw_line, since floor_pixel lets coordinates reach 1e15. Points outside the
// picture count too.
constexpr std::size_t kMaxLinePoints = 20002;
// Video memory of the indexed pages that the game never loads reads as this
// colour (rows 256–383, columns 544–575, index word 0).
constexpr world::Rgb kUnloadedTexel = {82, 143, 220};

// An index past the vertex list yields a zero vertex instead of an out-of-bounds read.
world::Vertex vertex_at(const world::ChunkGeometry& g, std::uint16_t index) {
  return index < g.vertices.size() ? g.vertices[index] : world::Vertex{};
}

// Repeating the top bits reaches the full range: 31 becomes 248 | 7 = 255, where a plain shift
// stops at 248.
std::uint8_t widen5(std::uint16_t c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); }

// The negated test sends NaN to 0 as well, because casting it would be undefined.
std::uint8_t to_channel(float v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

void put_pixel(RasterTarget& t, std::int64_t x, std::int64_t y, const world::Rgb& c) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
  std::uint8_t* p = &t.colour[(static_cast<std::size_t>(y) * t.width + static_cast<std::size_t>(x)) * 4];
  p[0] = c[0];
  p[1] = c[1];
  p[2] = c[2];
  p[3] = 255;
}

// Bresenham walk in any direction, with dy kept negative so that err balances both axes and one
// step may move along both. From (0,0) to (3,1) err starts at 2 and the points are (0,0), (1,0),
// (2,1), (3,1).
void draw_line(RasterTarget& t, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
               const world::Rgb& c) {
  const std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  const std::int64_t dy = -(y1 > y0 ? y1 - y0 : y0 - y1), sy = y0 < y1 ? 1 : -1;
  std::int64_t err = dx + dy;
  for (std::size_t n = 0; n < kMaxLinePoints; ++n) {
    put_pixel(t, x0, y0, c);
    if (x0 == x1 && y0 == y1) break;
    const std::int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Floor of a picture coordinate as a whole number (far values saturate).
std::int64_t floor_pixel(float v) {
  if (!(v == v)) return 0;
  const double f = std::floor(static_cast<double>(v));
  return static_cast<std::int64_t>(std::clamp(f, -1e15, 1e15));
}

}  // namespace

RasterTarget new_raster_target(std::uint32_t width, std::uint32_t height, std::uint32_t fill) {
  RasterTarget t;
  t.width = width;
  t.height = height;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  t.colour.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) t.colour[i * 4 + k] = static_cast<std::uint8_t>(fill >> (8 * k));
  }
  t.depth.assign(n, kFarDepth);
  return t;
}

TopDownView fit_topdown_view(const world::ChunkGeometry& geometry, std::uint32_t size) {
  float min_x = 0, max_x = 0, min_z = 0, max_z = 0;
  bool any = false;
  for (const auto& p : geometry.polygons) {
    for (std::uint8_t i = 0; i < p.corners && i < 4; ++i) {
      const auto v = vertex_at(geometry, p.indices[i]);
      const float x = v.x, z = v.z;
      if (!any) {
        min_x = max_x = x;
        min_z = max_z = z;
        any = true;
      }
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_z = std::min(min_z, z);
      max_z = std::max(max_z, z);
    }
  }
  const float fsize = static_cast<float>(size);
  if (!any) return {fsize * (1.0f / 4096.0f), -2048.0f, 2048.0f};
  // The 8% margin keeps the mesh off the border, and the 256-unit minimum prevents division by
  // zero for a mesh without extent. x 0..1000, z 0..500 and size 540 give side 1080, scale 0.5, x0
  // -40 and z0 790.
  const float side = std::max(std::max(max_x - min_x, max_z - min_z) * 1.08f, 256.0f);
  return {fsize / side, (min_x + max_x) * 0.5f - side * 0.5f, (min_z + max_z) * 0.5f + side * 0.5f};
}

// Steps the hue by the golden-ratio fraction so neighbouring groups differ clearly. t is the hue
// in sixths of the circle. Group 1 has t = 3.708 and x = 0.292, which scales to {64, 119, 255}.
world::Rgb outline_colour(std::size_t group) {
  const float g = static_cast<float>(group) * 0.618034f;
  const float t = (g - std::floor(g)) * 6.0f;
  const float x = 1.0f - std::fabs(std::fmod(t, 2.0f) - 1.0f);
  float rgb[3];
  switch (static_cast<int>(std::floor(t))) {
    case 0: rgb[0] = 1, rgb[1] = x, rgb[2] = 0; break;
    case 1: rgb[0] = x, rgb[1] = 1, rgb[2] = 0; break;
    case 2: rgb[0] = 0, rgb[1] = 1, rgb[2] = x; break;
    case 3: rgb[0] = 0, rgb[1] = x, rgb[2] = 1; break;
    case 4: rgb[0] = x, rgb[1] = 0, rgb[2] = 1; break;
    default: rgb[0] = 1, rgb[1] = 0, rgb[2] = x; break;
  }
  world::Rgb out{};
  for (int i = 0; i < 3; ++i) out[i] = to_channel(rgb[i] * 191.0f + 64.0f);
  return out;
}

void rasterize_chunk_mesh(RasterTarget& target, const world::ChunkGeometry& geometry, const vram::Vram* image,
                          const TopDownView& view, bool outline) {
  const auto& polys = geometry.polygons;
  if (outline) {
    for (std::size_t gi = 0; gi < geometry.groups.size(); ++gi) {
      const auto colour = outline_colour(gi);
      const auto& group = geometry.groups[gi];
      const std::size_t first = std::min<std::size_t>(group.first, polys.size());
      const std::size_t last = std::min<std::size_t>(first + group.count, polys.size());
      for (std::size_t pi = first; pi < last; ++pi) {
        const auto& p = polys[pi];
        std::int64_t px[4], py[4];
        for (int i = 0; i < 4; ++i) {
          const auto v = vertex_at(geometry, p.indices[i]);
          px[i] = floor_pixel((static_cast<float>(v.x) - view.x0) * view.scale);
          py[i] = floor_pixel((view.z0 - static_cast<float>(v.z)) * view.scale);
        }
        // Quad corners are stored in zigzag order; joining them as 0, 1, 2, 3 would draw both
        // diagonals.
        static constexpr int kQuad[] = {0, 1, 3, 2}, kTri[] = {0, 1, 2};
        const int* order = p.corners == 4 ? kQuad : kTri;
        const int n = p.corners == 4 ? 4 : 3;
        for (int e = 0; e < n; ++e) {
          const int a = order[e], b = order[(e + 1) % n];
          draw_line(target, px[a], py[a], px[b], py[b], colour);
        }
      }
    }
    return;
  }
  std::vector<std::pair<std::int32_t, std::size_t>> blended;
  for (std::size_t pi = 0; pi < polys.size(); ++pi) {
    const auto& p = polys[pi];
    if ((p.code & 2) == 0) {
      draw_raster_polygon(target, geometry, p, image, view, false);
      continue;
    }
    std::int32_t far = std::numeric_limits<std::int32_t>::min();
    for (std::uint8_t i = 0; i < p.corners && i < 4; ++i) far = std::max<std::int32_t>(far, vertex_at(geometry, p.indices[i]).y);
    blended.emplace_back(far, pi);
  }
  // Mixing depends on what is already drawn, so a polygon whose largest y is 300 goes before one
  // with 100. Equal keys keep mesh order.
  std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [y, pi] : blended) draw_raster_polygon(target, geometry, polys[pi], image, view, true);
}

void draw_raster_polygon(RasterTarget& target, const world::ChunkGeometry& geometry, const world::ChunkPolygon& polygon,
                         const vram::Vram* image, const TopDownView& view, bool blend) {
  RasterVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const auto w = vertex_at(geometry, polygon.indices[i]);
    v[i].x = (static_cast<float>(w.x) - view.x0) * view.scale;
    v[i].y = (view.z0 - static_cast<float>(w.z)) * view.scale;
    v[i].depth = w.y;
    v[i].r = polygon.colours[i][0];
    v[i].g = polygon.colours[i][1];
    v[i].b = polygon.colours[i][2];
    v[i].u = static_cast<float>(polygon.uv[i] & 0xFF);
    v[i].v = static_cast<float>(polygon.uv[i] >> 8);
  }
  draw_raster_triangle(target, v[0], v[1], v[2], polygon, image, blend);
  if (polygon.corners == 4) draw_raster_triangle(target, v[1], v[3], v[2], polygon, image, blend);
}

void draw_raster_triangle(RasterTarget& target, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                          const world::ChunkPolygon& polygon, const vram::Vram* image, bool blend) {
  // Twice the signed area. The sign cancels in the weights below, so both windings are drawn. The
  // negated test also rejects NaN.
  const float area = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
  if (!(std::fabs(area) >= 1e-6f)) return;
  if (target.width == 0 || target.height == 0) return;
  // Clips the bounding box to the target: -3.2 and 7.5 with size 6 give 0..5. A triangle past the
  // right or bottom edge gives an empty range.
  auto span = [](float lo, float hi, std::uint32_t size, std::int64_t& from, std::int64_t& to) {
    from = std::max<std::int64_t>(0, floor_pixel(lo));
    const double up = std::ceil(static_cast<double>(hi));
    to = std::min<std::int64_t>(static_cast<std::int64_t>(std::clamp(up, -1e15, 1e15)), static_cast<std::int64_t>(size) - 1);
  };
  std::int64_t x_from, x_to, y_from, y_to;
  span(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), target.width, x_from, x_to);
  span(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), target.height, y_from, y_to);
  const bool textured = world::kind_textured(polygon.kind) && image != nullptr;
  const std::uint16_t p = polygon.tpage, clut = polygon.clut;
  const int rate = (p >> 5) & 3;
  for (std::int64_t row = y_from; row <= y_to; ++row) {
    for (std::int64_t col = x_from; col <= x_to; ++col) {
      const float px = static_cast<float>(col) + 0.5f, py = static_cast<float>(row) + 0.5f;
      const float wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
      const float wb = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
      const float wc = 1.0f - wa - wb;
      // The slight tolerance lets pixels on an edge pass despite rounding, so no gap opens between
      // a quad's halves.
      if (!(wa >= -0.0001f) || !(wb >= -0.0001f) || !(wc >= -0.0001f)) continue;
      const float zf = wa * a.depth + wb * b.depth + wc * c.depth;
      // The limit is the largest float below 2^31; a depth beyond it would not fit 32 bits.
      if (!(std::fabs(zf) < 2147483520.0f)) continue;
      const auto depth = static_cast<std::int32_t>(std::lround(zf));
      const std::size_t at = static_cast<std::size_t>(row) * target.width + static_cast<std::size_t>(col);
      // Equal depth passes, so of two coplanar polygons the later one wins.
      if (target.depth[at] < depth) continue;
      const float cr = wa * a.r + wb * b.r + wc * c.r;
      const float cg = wa * a.g + wb * b.g + wc * c.g;
      const float cb = wa * a.b + wb * b.b + wc * c.b;
      world::Rgb out{};
      bool semi = false;
      if (textured) {
        const auto u = static_cast<std::uint32_t>(to_channel(wa * a.u + wb * b.u + wc * c.u));
        const auto v = static_cast<std::uint32_t>(to_channel(wa * a.v + wb * b.v + wc * c.v));
        // In tpage, bits 0-3 give the start column in steps of 64, bit 4 adds 256 rows, bits 5-6
        // select the blend rate and bits 7-8 the texel size.
        const std::uint32_t vram_row = (p & 16) ? v + 256 : v;
        const std::uint32_t base = (p & 15) * 64u;
        const std::uint32_t depth_bits = (p >> 7) & 3;
        std::uint16_t word = 0;
        bool unloaded = false;
        if (depth_bits >= 2) {
          word = image->at((base + u) % vram::kVramWidth, vram_row);
        } else {
          // Indices are packed two or four to a word. For 4-bit texels u = 6 reads column base + 1
          // and shifts by 8.
          const std::uint32_t column = (base + (depth_bits == 1 ? u / 2 : u / 4)) % vram::kVramWidth;
          const std::uint16_t index_word = image->at(column, vram_row);
          const std::uint32_t index =
              depth_bits == 1 ? (index_word >> (8 * (u % 2))) & 0xFF : (index_word >> (4 * (u % 4))) & 0xF;
          // Must come before the palette lookup, which would turn index 0 into the palette's first
          // colour.
          if (vram_row >= 256 && vram_row <= 383 && column >= 544 && column <= 575 && index_word == 0) {
            unloaded = true;
          } else {
            // The low six bits of clut give the column in steps of 16, the next nine the row: clut
            // 66 with index 5 reads column 37, row 1.
            word = image->at(((clut & 63) * 16u + index) % vram::kVramWidth, (clut >> 6) & 511);
          }
        }
        world::Rgb texel = kUnloadedTexel;
        if (!unloaded) {
          // A zero word is transparent: colour and depth stay as they were, so what lies behind
          // still shows.
          if (word == 0) continue;
          texel = {widen5(word & 31), widen5((word >> 5) & 31), widen5((word >> 10) & 31)};
          // Bit 15 asks for mixing, but only in the blended pass; a blended polygon's other texels
          // overwrite the picture.
          semi = (word & 0x8000) != 0 && blend;
        }
        if (polygon.code & 1) {
          out = texel;
        } else {
          // 128 is neutral: a texel of 200 tinted by 64 gives 100, tinted by 200 it gives 312, cut
          // to 255.
          out = {to_channel(cr * texel[0] / 128.0f), to_channel(cg * texel[1] / 128.0f), to_channel(cb * texel[2] / 128.0f)};
        }
      } else {
        out = {to_channel(cr), to_channel(cg), to_channel(cb)};
      }
      std::uint8_t* dst = &target.colour[at * 4];
      if (!blend) {
        dst[0] = out[0], dst[1] = out[1], dst[2] = out[2], dst[3] = 255;
        target.depth[at] = depth;
      } else if (textured && !semi) {
        dst[0] = out[0], dst[1] = out[1], dst[2] = out[2], dst[3] = 255;
      } else {
        for (int k = 0; k < 3; ++k) {
          const int d = dst[k], s = out[k];
          int r = 0;
          // With d = 100 and s = 80 the four rates give 90, 180, 20 and 120; the limits keep
          // results within a byte.
          switch (rate) {
            case 0: r = (d + s) / 2; break;
            case 1: r = std::min(d + s, 255); break;
            case 2: r = std::max(d - s, 0); break;
            default: r = std::min(d + s / 4, 255); break;
          }
          dst[k] = static_cast<std::uint8_t>(r);
        }
        dst[3] = 255;
      }
    }
  }
}

}  // namespace tw::core::raster
