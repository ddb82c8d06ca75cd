/*
 * Turns a grid of rises into shifted y values; since smaller y is higher, each rise is subtracted.
 * Rigid pieces are recorded first, then the vertices that must bend are marked, then each used
 * vertex gets a single delta, and only then are positions written and group bounds refreshed. Walk
 * heights are shifted last, from the same grid but in steps of 16. All map checks come before the
 * first write, so an error leaves the model as it was.
 */
#include "tw-core/edit/area/sculpt.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/polygon_ops.hpp"

namespace tw::core::edit {

namespace {

// Clamps while still a float, because casting an out-of-range float to an integer is undefined.
std::int32_t round_delta(float v) {
  return static_cast<std::int32_t>(std::clamp(std::round(v), -32768.0f, 32767.0f));
}

}  // namespace

// Bilinear blend of the four grid points around (x, z), with points 128 units apart from -2048 to
// 2048. Positions beyond the grid take the value at its border. For x = 10, u is 16.078, so column
// 16 weighs 0.922 and column 17 weighs 0.078.
float sculpt_height_at(std::span<const std::int16_t> P, float x, float z) {
  const float u = std::clamp((x + 2048.0f) / 128.0f, 0.0f, 32.0f);
  const float w = std::clamp((z + 2048.0f) / 128.0f, 0.0f, 32.0f);
  // Capping the cell at 31 keeps c + 1 inside the 33 columns: at x = 2048, u is 32, so c is 31 and
  // fu is 1.
  const int c = std::min(static_cast<int>(std::floor(u)), 31);
  const int r = std::min(static_cast<int>(std::floor(w)), 31);
  const float fu = u - static_cast<float>(c), fw = w - static_cast<float>(r);
  auto p = [&](int rr, int cc) { return static_cast<float>(P[static_cast<std::size_t>(rr * 33 + cc)]); };
  const float south = p(r, c + 1) * fu + p(r, c) * (1.0f - fu);
  const float north = p(r + 1, c + 1) * fu + p(r + 1, c) * (1.0f - fu);
  return north * fw + (1.0f - fw) * south;
}

EditResult<SculptReport> apply_sculpt_map(ChunkModel& model, const SculptMap& map,
                                          std::span<const ChunkPiece> pieces) {
  if (map.points.size() != kSculptPoints) {
    return edit_error("SCULPT_SIZE", "A sculpt map has {} points ({} × {}); this one has {}.", kSculptPoints, 33, 33,
                      map.points.size());
  }
  for (auto v : map.points) {
    if (v < -2048 || v > 2048) return edit_error("SCULPT_RANGE", "A point rises {}; the most is ±{}.", v, 2048);
  }
  SculptReport report;
  if (std::all_of(map.points.begin(), map.points.end(), [](std::int16_t v) { return v == 0; })) return report;
  const std::span<const std::int16_t> P(map.points);

  // Rigid pieces: one delta at the box's centre.
  std::map<PolygonKey, std::int32_t> recorded;
  for (const auto& piece : pieces) {
    if (piece.fixed) continue;
    const float cx = static_cast<float>((piece.min[0] + piece.max[0]) / 2);
    const float cz = static_cast<float>((piece.min[2] + piece.max[2]) / 2);
    const std::int32_t delta = round_delta(sculpt_height_at(P, cx, cz));
    if (delta != 0) ++report.pieces;
    // A zero delta is recorded too: it keeps the piece's polygons out of the bending pass below. A
    // polygon listed by two pieces takes the later one's delta.
    for (const auto& key : piece.polygons) recorded[key] = delta;
  }
  const std::size_t nv = model.vertices.size();
  // A vertex used by even one polygon outside the rigid pieces must follow the surface, or a gap
  // would open there. This needs a full pass of its own, since that polygon may come after the
  // rigid one.
  std::vector<bool> bending(nv, false);
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const auto& polys = model.groups[g].polygons;
    for (std::size_t i = 0; i < polys.size(); ++i) {
      if (recorded.contains(PolygonKey{g, i})) continue;
      for (std::size_t k = 0; k < std::min<std::size_t>(polys[i].corners, 4); ++k) {
        if (polys[i].indices[k] < nv) bending[polys[i].indices[k]] = true;
      }
    }
  }
  std::vector<std::int32_t> delta(nv, 0);
  std::vector<bool> met(nv, false);
  std::vector<bool> touched(model.groups.size(), false);
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const auto& polys = model.groups[g].polygons;
    for (std::size_t i = 0; i < polys.size(); ++i) {
      const auto rec = recorded.find(PolygonKey{g, i});
      for (std::size_t k = 0; k < std::min<std::size_t>(polys[i].corners, 4); ++k) {
        const std::size_t v = polys[i].indices[k];
        if (v >= nv) continue;
        // The first polygon to reach a vertex settles its delta, so a vertex shared by two rigid
        // pieces follows the one met first.
        if (!met[v]) {
          met[v] = true;
          if (rec != recorded.end() && !bending[v]) {
            delta[v] = rec->second;
          } else {
            delta[v] = round_delta(sculpt_height_at(P, model.vertices[v].x, model.vertices[v].z));
          }
        }
        // Tested on each visit, not just the first, so that every group using a moved vertex gets
        // new bounds.
        if (delta[v] != 0) touched[g] = true;
      }
    }
  }
  for (std::size_t v = 0; v < nv; ++v) {
    if (delta[v] == 0) continue;
    model.vertices[v].y = static_cast<std::int16_t>(std::clamp(model.vertices[v].y - delta[v], -32768, 32767));
    ++report.vertices;
  }
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    if (touched[g]) refresh_group_bounds(model, g);
  }
  const std::size_t cells = std::min<std::size_t>(model.heights.size(), 16384);
  for (std::size_t k = 0; k < cells; ++k) {
    const std::int32_t h = static_cast<std::int16_t>(model.heights[k]);
    // Cells at -1 or above are not moved by sculpting.
    if (h > -2) continue;
    const float s = sculpt_height_at(P, static_cast<float>(static_cast<int>(k % 128) * 32 - 2032),
                                     static_cast<float>(static_cast<int>(k / 128) * 32 - 2032));
    // Rounds to whole steps of 16: a rise of 7 gives 0, 8 gives 16 and 24 gives 32.
    const std::int32_t d = 16 * static_cast<std::int32_t>(std::round(s / 16.0f));
    if (d == 0) continue;
    std::int32_t v = h - d;
    // A lowered cell stops at -2, because -1 would put it among the values skipped above. From
    // -129, a rise of -200 gives d = -208 and v = 79, which becomes -2.
    if (v >= -1) {
      ++report.clamped;
      v = -2;
    }
    v = std::max(v, -32768);
    // A cell already at -2 can count as clamped without counting as changed.
    if (v != h) {
      model.heights[k] = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
      ++report.cells;
    }
  }
  return report;
}

}  // namespace tw::core::edit
