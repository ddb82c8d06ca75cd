/*
 * Answers questions about single points without changing anything. The search for the nearest
 * piece compares boxes in x and z, and the test for actors runs it on every spot of the actor to
 * see whether they all belong to the same piece. The ground query works on its own list of
 * triangles and returns the smallest y found at the point.
 */
#include "tw-core/edit/area/pieces_query.hpp"

#include <algorithm>
#include <cmath>

namespace tw::core::edit {

std::optional<std::uint64_t> nearest_piece_to_point(const std::vector<ChunkPiece>& pieces, std::int32_t x,
                                                    std::int32_t z) {
  std::optional<std::uint64_t> best;
  std::int64_t best_distance = 0, best_area = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const ChunkPiece& p = pieces[i];
    // Each gap is 0 inside the box's range, and the larger of the two is the distance: 30 beyond
    // in x and 20 in z gives 30. A distance of exactly 64 still counts. Boxes that overlap the
    // point tie at 0, so the smaller area decides, then the earlier piece.
    const std::int64_t dx = std::max<std::int64_t>({std::int64_t{p.min[0]} - x, std::int64_t{x} - p.max[0], 0});
    const std::int64_t dz = std::max<std::int64_t>({std::int64_t{p.min[2]} - z, std::int64_t{z} - p.max[2], 0});
    const std::int64_t distance = std::max(dx, dz);
    if (distance > 64) continue;
    const std::int64_t area = (std::int64_t{p.max[0]} - p.min[0]) * (std::int64_t{p.max[2]} - p.min[2]);
    if (!best || distance < best_distance || (distance == best_distance && area < best_area)) {
      best = i;
      best_distance = distance;
      best_area = area;
    }
  }
  return best;
}

StaysReason actor_stays_reason(const PairedActor& actor, const std::vector<ChunkPiece>& pieces, std::uint64_t piece,
                               const std::vector<ActorChoice>& choices) {
  const auto choice = std::find_if(choices.begin(), choices.end(), [&](const ActorChoice& c) {
    return c.slot == static_cast<std::uint32_t>(actor.slot);
  });
  // An entry in the list overrides the removed and edited states, but not the added one.
  if (choice != choices.end()) {
    if (actor.added) return StaysReason::Added;
    if (choice->let_go) return StaysReason::Kept;
  } else {
    if (actor.added) return StaysReason::Added;
    if (actor.removed) return StaysReason::Removed;
    if (!actor.same_as_base) return StaysReason::Edited;
  }
  if (actor.spots.empty()) return StaysReason::Spread;
  for (const auto& spot : actor.spots) {
    // A spot with no piece in reach yields an empty optional, which differs from any index and so
    // also counts as spread.
    if (nearest_piece_to_point(pieces, spot.x, spot.z) != piece) return StaysReason::Spread;
  }
  return StaysReason::Moves;
}

std::optional<std::int16_t> ground_height_at(const std::vector<GroundTriangle>& triangles, std::int32_t x,
                                             std::int32_t z) {
  const auto fx = static_cast<float>(x);
  const auto fz = static_cast<float>(z);
  std::optional<float> kept;
  for (const GroundTriangle& t : triangles) {
    if (!(t.min_x - 0.5f <= fx && fx <= t.max_x + 0.5f && t.min_z - 0.5f <= fz && fz <= t.max_z + 0.5f)) continue;
    const float d = (t.x1 - t.x0) * (t.z2 - t.z0) - (t.x2 - t.x0) * (t.z1 - t.z0);
    // d is twice the signed area. Slivers are skipped before the division, and the negated test
    // catches NaN too. Dividing by the signed value makes both windings work.
    if (!(std::fabs(d) >= 1.0f)) continue;
    const float b1 = ((fx - t.x0) * (t.z2 - t.z0) - (fz - t.z0) * (t.x2 - t.x0)) / d;
    const float b2 = ((t.x1 - t.x0) * (fz - t.z0) - (t.z1 - t.z0) * (fx - t.x0)) / d;
    const float b0 = 1.0f - b1 - b2;
    const float ex = t.max_x - t.min_x;
    float ez = t.max_z - t.min_z;
    if (std::isnan(ez)) ez = ex;
    // Allows about half a unit outside the edges, scaled to the triangle: a longest side of 128
    // gives -0.0039. Points on a common edge are thus not lost to rounding.
    const float e = -0.5f / std::max({ex, ez, 1.0f});
    if (b2 < e || b1 < e || b0 < e) continue;
    const float h = b1 * t.y1 + b0 * t.y0 + b2 * t.y2;
    if (!kept) {
      kept = h;
    } else if (!std::isnan(h) && (std::isnan(*kept) || h < *kept)) {
      kept = h;
    }
  }
  if (!kept) return std::nullopt;
  // Halves round away from zero, so -12.5 becomes -13. NaN becomes 0, since it could not be
  // converted to an integer.
  const double r = std::isnan(*kept) ? 0.0 : std::round(static_cast<double>(*kept));
  return static_cast<std::int16_t>(std::clamp(r, -32767.0, 32767.0));
}

}  // namespace tw::core::edit
