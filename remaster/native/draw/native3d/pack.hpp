#pragma once
// The native 3D's vertex formats and the packing of a frame's draw lists
// into them: one `NativeVertex` per corner (position already projected to
// normalised device coordinates, depth 0..1, texel coordinates, colour and
// flags, the ordering-table bucket) and one `DrawRange` per drawn object;
// the shadow casters' corners as `CasterVertex`es.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "native/draw/lists/scene_lists.hpp"

namespace tw::remaster::draw {

// 28 bytes: pos (3 x f32) at 0, uv (2 x f32) at 12, rgbf (4 x u8) at 20, bucket (f32) at 24.
struct NativeVertex {
    float pos[3];
    float uv[2];
    std::uint8_t rgbf[4];
    float bucket;
};
static_assert(sizeof(NativeVertex) == 28);
static_assert(offsetof(NativeVertex, uv) == 12 && offsetof(NativeVertex, rgbf) == 20 &&
              offsetof(NativeVertex, bucket) == 24);

// 24 bytes: world (3 x f32) at 0, uv (2 x f32) at 12, flags (u32) at 20.
struct CasterVertex {
    float world[3];
    float uv[2];
    std::uint32_t flags;
};
static_assert(sizeof(CasterVertex) == 24);

struct DrawRange {
    std::uint64_t atlas = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const DrawRange&, const DrawRange&) = default;
};

struct PackedScene {
    std::vector<NativeVertex> vertices;
    std::vector<DrawRange> ranges;  // one per object, in order; an empty object gives a count of 0
};

// The frame's objects in order, corners in order. With W = width + 2 x
// margin and H = height (a zero width or height taken as 1): x = 2 (screen
// x + margin + 0.5) / W - 1, y = 1 - 2 (screen y + 0.5) / H, z = depth /
// 65,536 within 0..1; all in f32.
[[nodiscard]] PackedScene pack_native_vertices(const SceneDrawLists& lists);

// The corners in order: position copied, u and v and the flags widened.
[[nodiscard]] std::vector<CasterVertex> pack_caster_vertices(std::span<const CasterCorner> corners);

}  // namespace tw::remaster::draw
