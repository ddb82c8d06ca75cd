#pragma once
// The seal pass: makes a captured prefab look solid. Openings of its surface
// that lie in a plane of constant x, y or z are closed with flat caps
// textured after a neighbouring polygon; polygons whose openings can't be
// closed, and folded quads, get a back face (a copy with reversed winding).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

// Changes `prefab`'s pool and polygon list in place and answers the number
// of cap polygons added. With `open_top` (an open crate), openings facing up
// stay open and a floor is laid 2 units above the piece's lowest point.
// PREFAB_BAD, with the prefab unchanged, when a polygon's corners don't
// match its list or lie past the pool.
EditResult<std::size_t> seal_prefab(Prefab& prefab, bool open_top);

using SealPoint = std::array<std::int16_t, 3>;
// The corner that joins a to b by an L in the plane of axes i and j (each 0
// to 2): a with b's coordinate on axis j, or a with b's on axis i, whichever
// lies farther from `reference` over those two axes (the first on a tie, the
// second when the distances don't compare). Nothing when a and b share a
// coordinate on either axis.
std::vector<SealPoint> outer_l_corner(int i, int j, const std::array<float, 3>& reference, const SealPoint& a,
                                      const SealPoint& b);

}  // namespace tw::core::kit
