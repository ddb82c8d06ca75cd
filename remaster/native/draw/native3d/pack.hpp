#pragma once
// The native 3D's vertex formats and the packing of a frame's draw lists
// into them: one `NativeVertex` per corner (position already projected to
// normalised device coordinates, depth 0..1, texel coordinates, colour and
// flags, the ordering-table bucket) and one `DrawRange` per drawn object;
// the shadow casters' corners as `CasterVertex`es.

#include <cstddef>
#include <array>
#include <cstdint>
#include <optional>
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

// 68 bytes, the lit look's vertex: a `NativeVertex`'s fields, then world
// (3 x f32) at 28, normal (3 x f32) at 40, extra (fog, water, shore
// distance; f32) at 52 and the triangle's shore slot (u32) at 64.
struct LitVertex {
    NativeVertex native;
    float world[3];
    float normal[3];
    float extra[3];
    std::uint32_t shore_slot;
};
static_assert(sizeof(LitVertex) == 68);
static_assert(offsetof(LitVertex, world) == 28 && offsetof(LitVertex, normal) == 40 &&
              offsetof(LitVertex, extra) == 52 && offsetof(LitVertex, shore_slot) == 64);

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

struct LitScene {
    std::vector<LitVertex> vertices;
    std::vector<DrawRange> ranges;
    // Per shore slot the triangle's three corners' stretches (x0, z0, x1, z1).
    std::vector<std::array<std::array<float, 4>, 3>> shores;
};

// The lit look's vertices: each corner as `pack_native_vertices` places it,
// with its world position, normal, fog, water (1 on water, 2 on water
// within 1.5 units of `reflection_level` when one is drawn) and shore
// distance; a water triangle's first corner appends its stretches as a
// new shore slot, which its three corners name (others name slot 0).
[[nodiscard]] LitScene pack_lit_vertices(const SceneDrawLists& lists, std::optional<float> reflection_level);

// The corners in order: position copied, u and v and the flags widened.
[[nodiscard]] std::vector<CasterVertex> pack_caster_vertices(std::span<const CasterCorner> corners);

}  // namespace tw::remaster::draw
