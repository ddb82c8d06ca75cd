#pragma once
// The seal pass: makes a captured prefab look solid. Openings of its surface
// that lie in a plane of constant x, y or z are closed with flat caps
// textured after a neighbouring polygon; polygons whose openings can't be
// closed, and folded quads, get a back face (a copy with reversed winding).
//
// A polygon with a corner past the end of `pool`, or with `n` other than 3
// or 4, takes no part: it gets no back face and gives no edges.

#include <cstddef>

#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

// Changes `prefab`'s pool and polygon list in place and answers the number
// of cap polygons added. With `open_top` (an open crate), openings facing up
// stay open and a floor is laid 2 units above the piece's lowest point.
std::size_t seal_prefab(Prefab& prefab, bool open_top);

}  // namespace tw::core::kit
