/*
 * Builds new chunk models, adjusts their texture page and group centres, and turns the polygon
 * mesh into one walk height per cell of a 128 by 128 grid. Baking goes in stages:
 * sample_cell_surfaces gathers what crosses each cell centre, bake_walk_heights reduces a cell's
 * samples to a single number, and rebake_changed_cells bakes two models and stores the
 * differences. A smaller y is higher up, so the topmost floor is the lowest value. Nothing is kept
 * between calls; results live in the models passed in or returned.
 */
#include "tw-core/edit/area/chunk_ops.hpp"

#include <algorithm>
#include <cmath>

namespace tw::core::edit {

using namespace tw::core::world;

ChunkModel new_blank_chunk(std::uint32_t id) {
  // The low two bits of the id pick one of four page slots, so ids 4 apart share a place: id 6
  // gets slot 2, palette x 96 and image x 768.
  const std::uint16_t s = static_cast<std::uint16_t>(id & 3);
  ChunkModel m;
  m.heights.assign(kCells, 0);
  m.zones.assign(kCells, 0);
  m.page.flags = 0x0A;
  m.page.clut = PageClut{{static_cast<std::uint16_t>(32 + 32 * s), 480, 16, 16}, std::vector<std::uint16_t>(256, 0)};
  m.page.image_rect = {static_cast<std::uint16_t>(640 + 64 * s), 0, 64, 256};
  // 64 * 256 units of two bytes each; the size has to follow image_rect.
  m.page.image.assign(32768, 0);
  m.raw.assign(kChunkBytes, 0);
  return m;
}

ChunkModel new_flat_ground_chunk(std::uint32_t id) {
  ChunkModel m = new_blank_chunk(id);
  normalise_texture_page(m);
  // Nine by nine vertices, x running fastest, so vertex (row i, column j) has index 9 * i + j. The
  // polygon indices below rely on this order.
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      m.vertices.push_back({static_cast<std::int16_t>(512 * j - 2048), -128, static_cast<std::int16_t>(512 * i - 2048)});
  for (int b = 0; b < 8; ++b) {
    for (int i = 0; i < 8; ++i) {
      ChunkPolygon p;
      p.kind = 2;
      p.code = 0x28;
      p.corners = 4;
      // The row with larger z comes first, which makes the normal's y positive, so sampling
      // reports underside as false. For b = 1, i = 1 the corners are 19, 20, 10, 11.
      p.indices = {static_cast<std::uint16_t>(9 * (b + 1) + i), static_cast<std::uint16_t>(9 * (b + 1) + i + 1),
                   static_cast<std::uint16_t>(9 * b + i), static_cast<std::uint16_t>(9 * b + i + 1)};
      p.colours.fill({84, 116, 70});
      DrawGroup g;
      g.polygons.push_back(p);
      g.centre = {static_cast<std::int16_t>(512 * i - 1792), -128, static_cast<std::int16_t>(512 * b - 1792)};
      m.groups.push_back(std::move(g));
    }
  }
  // 0xFF7F is -129 as int16, the same value bake_walk_heights gives for a floor at -128. The
  // outermost ring of cells stays 0 although the mesh covers it too.
  for (std::uint32_t r = 0; r < kGridSide; ++r)
    for (std::uint32_t c = 0; c < kGridSide; ++c)
      m.heights[r * kGridSide + c] = (r == 0 || r == 127 || c == 0 || c == 127) ? 0 : 0xFF7F;
  return m;
}

// Brings the page to a 512-row image and a 32-wide palette. Each half is tested on its own, and a
// page already in that shape matches neither test, so a second call changes nothing.
void normalise_texture_page(ChunkModel& model) {
  TexturePage& page = model.page;
  if (page.image_rect.y == 0 && page.image_rect.h == 256) {
    page.image_rect.h = 512;
    // The width stays the same, so existing rows keep their offsets and the added lower half is
    // zero.
    page.image.resize(std::size_t{page.image_rect.w} * 1024, 0);
  }
  if (page.clut && page.clut->rect.w == 16 && page.clut->rect.y == 480 && page.clut->rect.h <= 16) {
    std::vector<std::uint16_t> entries(512, 0);
    // Each 16-entry row moves to the start of a 32-entry row, so entry 17 becomes entry 33.
    // Entries missing from a short list stay 0, and the limit of 16 rows keeps every write inside
    // the 512 slots.
    for (std::size_t r = 0; r < page.clut->rect.h; ++r)
      for (std::size_t k = 0; k < 16; ++k)
        if (16 * r + k < page.clut->entries.size()) entries[32 * r + k] = page.clut->entries[16 * r + k];
    page.clut->rect.w = 32;
    page.clut->rect.h = 16;
    page.clut->entries = std::move(entries);
  }
}

void refresh_group_bounds(ChunkModel& model, std::size_t g) {
  // at() throws when g is out of range.
  DrawGroup& group = model.groups.at(g);
  std::int32_t lo[3] = {INT32_MAX, INT32_MAX, INT32_MAX};
  std::int32_t hi[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  bool any = false;
  for (const ChunkPolygon& p : group.polygons) {
    for (std::uint32_t k = 0; k < kind_corners(p.kind & 7); ++k) {
      // Indices outside the pool are skipped, so the box comes from the remaining corners.
      if (p.indices[k] >= model.vertices.size()) continue;
      const Vertex& v = model.vertices[p.indices[k]];
      const std::int32_t c[3] = {v.x, v.y, v.z};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], c[a]);
        hi[a] = std::max(hi[a], c[a]);
      }
      any = true;
    }
  }
  // With no usable corner lo and hi still hold their start values; the old centre is kept.
  if (!any) return;
  for (int a = 0; a < 3; ++a) {
    const std::int32_t sum = lo[a] + hi[a];
    // Plain division would round towards zero: a sum of -3 must give -2, not -1.
    const std::int32_t half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);  // floor
    group.centre[a] = static_cast<std::int16_t>(half);
  }
}

bool all_u16_zero(std::span<const std::uint16_t> values) {
  return std::all_of(values.begin(), values.end(), [](std::uint16_t v) { return v == 0; });
}

// Only the first byte of each entry decides, so {0, 9, 9, 9} counts as zero. An empty list gives
// true.
bool all_words_zero(std::span<const std::array<std::uint8_t, 4>> entries) {
  return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e[0] == 0; });
}

std::vector<std::uint32_t> clamped_height_cells(std::span<const std::uint16_t> heights, std::uint32_t a,
                                                std::uint32_t b) {
  std::vector<std::uint32_t> out;
  b = std::min<std::uint32_t>(b, static_cast<std::uint32_t>(heights.size()));
  for (std::uint32_t i = a; i < b; ++i) {
    const std::uint16_t v = heights[i];
    if (static_cast<std::int16_t>(v) <= 0) continue;
    const std::uint32_t col = i % kGridSide;
    const bool left_same = col > 0 && heights[i - 1] == v;
    // The column test stops the last cell of a row from pairing with the first cell of the next
    // row, which is adjacent in the list. Neighbours outside a..b still count.
    const bool right_same = col < kGridSide - 1 && i + 1 < heights.size() && heights[i + 1] == v;
    if (!left_same && !right_same) out.push_back(i);
  }
  return out;
}

namespace {

// Compared with |n.y| / |n|, the cosine of the slope, so surfaces steeper than about 45.6 degrees
// are not walkable.
constexpr float kWalkable = 0.7f;

bool indices_valid(const ChunkModel& model, const ChunkPolygon& p) {
  const std::uint32_t n = p.corners == 4 ? 4 : 3;
  for (std::uint32_t k = 0; k < n; ++k)
    if (p.indices[k] >= model.vertices.size()) return false;
  return true;
}

}  // namespace

std::vector<std::vector<SurfaceSample>> sample_chunk_surfaces(const ChunkModel& model) {
  return sample_cell_surfaces(model, 0, 0, 127, 127);
}

std::vector<std::vector<SurfaceSample>> sample_cell_surfaces(const ChunkModel& model, int first_col, int first_row,
                                                             int last_col, int last_row) {
  first_col = std::max(first_col, 0), first_row = std::max(first_row, 0);
  last_col = std::min(last_col, 127), last_row = std::min(last_row, 127);
  if (first_col > last_col || first_row > last_row) return {};
  // The window's width is also the row stride of the result, whose index 0 is (first_row,
  // first_col), not grid cell 0.
  const int side = last_col - first_col + 1;
  std::vector<std::vector<SurfaceSample>> cells(static_cast<std::size_t>(side) * (last_row - first_row + 1));
  for (const DrawGroup& g : model.groups) {
    for (const ChunkPolygon& p : g.polygons) {
      // A polygon naming a vertex outside the pool adds nothing.
      if (!indices_valid(model, p)) continue;
      const Vertex* v = model.vertices.data();
      // A polygon whose box holds no cell centre of the window adds nothing.
      int lo_x = INT32_MAX, hi_x = INT32_MIN, lo_z = INT32_MAX, hi_z = INT32_MIN;
      for (std::uint32_t k = 0; k < (p.corners == 4 ? 4u : 3u); ++k) {
        const Vertex& q = v[p.indices[k]];
        lo_x = std::min<int>(lo_x, q.x), hi_x = std::max<int>(hi_x, q.x);
        lo_z = std::min<int>(lo_z, q.z), hi_z = std::max<int>(hi_z, q.z);
      }
      // Cell centres lie at 32 * index - 2048 + 16, that is 32 * index - 2032.
      if (hi_x < 32 * first_col - 2032 || lo_x > 32 * last_col - 2032 || hi_z < 32 * first_row - 2032 ||
          lo_z > 32 * last_row - 2032)
        continue;
      auto triangle = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        const float ax = a.x, ay = a.y, az = a.z;
        const float minx = std::min({ax, float(b.x), float(c.x)}), maxx = std::max({ax, float(b.x), float(c.x)});
        const float minz = std::min({az, float(b.z), float(c.z)}), maxz = std::max({az, float(b.z), float(c.z)});
        // Inverts the centre formula and rounds inwards, so only centres within the triangle's box
        // are visited: x from -2048 to 2048 gives columns 0 to 127.
        const int c0 = std::max(first_col, static_cast<int>(std::ceil((minx + 2032.0f) / 32.0f)));
        const int c1 = std::min(last_col, static_cast<int>(std::floor((maxx + 2032.0f) / 32.0f)));
        const int r0 = std::max(first_row, static_cast<int>(std::ceil((minz + 2032.0f) / 32.0f)));
        const int r1 = std::min(last_row, static_cast<int>(std::floor((maxz + 2032.0f) / 32.0f)));
        if (c0 > c1 || r0 > r1) return;  // over no cell centre of the window
        const float ux = float(b.x) - ax, uy = float(b.y) - ay, uz = float(b.z) - az;
        const float vx = float(c.x) - ax, vy = float(c.y) - ay, vz = float(c.z) - az;
        const float area2 = ux * vz - uz * vx;
        // The area seen from above is zero for walls and collapsed triangles. Skipping them avoids
        // dividing by zero below, and as ny is -area2 it also keeps len above zero.
        if (std::fabs(area2) < 0.001f) return;
        const float nx = uy * vz - uz * vy;
        const float ny = uz * vx - ux * vz;
        const float nz = ux * vy - uy * vx;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        const float flatness = std::fabs(ny) / len;
        const bool underside = ny < 0;
        for (int r = r0; r <= r1; ++r) {
          const float pz = float(32 * r - 2048 + 16);
          for (int col = c0; col <= c1; ++col) {
            const float px = float(32 * col - 2048 + 16);
            const float wx = px - ax, wz = pz - az;
            // P - A = s u + t v in the x-z plane.
            const float s = (wx * vz - wz * vx) / area2;
            const float t = (ux * wz - uz * wx) / area2;
            const float w0 = 1.0f - s - t;
            // The small tolerance keeps centres lying on an edge. One on an edge shared by two
            // triangles therefore gets a sample from both.
            if (w0 < -0.0001f || s < -0.0001f || t < -0.0001f) continue;
            const float h = w0 * ay + s * float(b.y) + t * float(c.y);
            cells[static_cast<std::size_t>(r - first_row) * side + (col - first_col)].push_back({h, flatness, underside});
          }
        }
      };
      triangle(v[p.indices[0]], v[p.indices[1]], v[p.indices[2]]);
      // The quad is split along corners 1 and 2; the order 1, 3, 2 keeps the winding of the first
      // half, so both halves agree on underside.
      if (p.corners == 4) triangle(v[p.indices[1]], v[p.indices[3]], v[p.indices[2]]);
    }
  }
  return cells;
}

std::vector<std::int16_t> bake_walk_heights(const ChunkModel& model) {
  const auto cells = sample_chunk_surfaces(model);
  std::vector<std::int16_t> out(kCells, 0);
  for (std::size_t i = 0; i < kCells; ++i) {
    bool found = false;
    float floor = 0;
    for (const SurfaceSample& s : cells[i]) {
      // Written as a negated >= so that a NaN flatness is rejected too. The underside flag is not
      // consulted: winding does not affect walkability.
      if (std::isnan(s.height) || !(s.flatness >= kWalkable)) continue;
      if (!found || s.height < floor) floor = s.height;
      found = true;
    }
    // Cells without a walkable surface keep 0.
    if (!found) continue;
    const float v = std::round(floor) - 1.0f;  // halves away from zero
    // Clamping must come before the cast, since converting an out-of-range float to an integer is
    // undefined.
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
  }
  return out;
}

std::vector<std::uint32_t> rebake_changed_cells(const ChunkModel& old_model, ChunkModel& new_model) {
  const auto before = bake_walk_heights(old_model);
  const auto after = bake_walk_heights(new_model);
  std::vector<std::uint32_t> changed;
  for (std::uint32_t i = 0; i < kCells; ++i) {
    // Compares the two bakes, not the stored heights, so a stored value that differs from the bake
    // survives wherever the mesh gives the same result.
    if (before[i] == after[i]) continue;
    if (i < new_model.heights.size()) new_model.heights[i] = static_cast<std::uint16_t>(after[i]);
    changed.push_back(i);
  }
  return changed;
}

}  // namespace tw::core::edit
