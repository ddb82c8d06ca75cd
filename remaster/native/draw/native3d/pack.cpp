/*
 * Flattens a frame's draw lists into vertex arrays and, for the two scene packers, one range per
 * object that names its slice of the array. Both scene packers work out the picture's placement
 * once and send each corner through the same conversion, so the native part of a lit vertex equals
 * the plain vertex. Vertices are appended strictly in object and corner order, because the ranges
 * hold plain indices into them.
 */
#include "native/draw/native3d/pack.hpp"

#include <algorithm>
#include <cmath>

namespace tw::remaster::draw {

namespace {

struct Placement {
    float margin, w, h;
};

// The margin widens the picture on both sides and leaves the height alone. Raising a zero width or
// height to 1 keeps the divisions in `native_vertex` finite: width 0 with margin 1 gives w = 3.
Placement placement_of(const SceneDrawLists& lists) {
    const float width = static_cast<float>(std::max<std::uint32_t>(lists.width, 1));
    const float margin = static_cast<float>(lists.margin);
    return {margin, width + 2.0f * margin, static_cast<float>(std::max<std::uint32_t>(lists.height, 1))};
}

NativeVertex native_vertex(const SceneCorner& c, const Placement& p) {
    NativeVertex v{};
    // With width 320 and margin 53, screen x = 0 gives 2 x 53.5 / 426 - 1, about -0.749.
    v.pos[0] = 2.0f * (c.screen[0] + p.margin + 0.5f) / p.w - 1.0f;
    v.pos[1] = 1.0f - 2.0f * (c.screen[1] + 0.5f) / p.h;
    v.pos[2] = std::clamp(c.screen[2] * (1.0f / 65536.0f), 0.0f, 1.0f);
    v.uv[0] = static_cast<float>(c.texture[0]);
    v.uv[1] = static_cast<float>(c.texture[1]);
    v.rgbf[0] = c.colour[0];
    v.rgbf[1] = c.colour[1];
    v.rgbf[2] = c.colour[2];
    v.rgbf[3] = c.flags;
    v.bucket = static_cast<float>(c.bucket);
    return v;
}

}  // namespace

LitScene pack_lit_vertices(const SceneDrawLists& lists, std::optional<float> reflection_level) {
    const Placement p = placement_of(lists);
    LitScene out;
    for (const DrawObject& object : lists.objects) {
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        std::uint32_t slot = 0;
        for (std::size_t k = 0; k < object.corners.size(); ++k) {
            const SceneCorner& c = object.corners[k];
            // Corners come in threes; a triangle's first corner alone decides whether a slot is
            // opened, and the next two reuse `slot`. A dry triangle names slot 0, which can also
            // be a real one, so the water value must tell them apart.
            if (k % 3 == 0) {
                slot = 0;
                if (c.water != 0) {
                    out.shores.push_back(c.shore);
                    slot = static_cast<std::uint32_t>(out.shores.size() - 1);
                }
            }
            float water = c.water != 0 ? 1.0f : 0.0f;
            // The bound is strict: with the level at 10.5, height 10 gives 2, while 12 stays at 1.
            if (water > 0.0f && reflection_level && std::abs(c.world[1] - *reflection_level) < 1.5f) water = 2.0f;
            out.vertices.push_back({native_vertex(c, p),
                                    {c.world[0], c.world[1], c.world[2]},
                                    {c.normal[0], c.normal[1], c.normal[2]},
                                    {c.fog, water, c.shore_distance},
                                    slot});
        }
        out.ranges.push_back({object.atlas, first, static_cast<std::uint32_t>(object.corners.size())});
    }
    return out;
}

PackedScene pack_native_vertices(const SceneDrawLists& lists) {
    const Placement p = placement_of(lists);
    PackedScene out;
    std::size_t total = 0;
    for (const DrawObject& object : lists.objects) total += object.corners.size();
    out.vertices.reserve(total);
    out.ranges.reserve(lists.objects.size());
    for (const DrawObject& object : lists.objects) {
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        for (const SceneCorner& c : object.corners) out.vertices.push_back(native_vertex(c, p));
        out.ranges.push_back({object.atlas, first, static_cast<std::uint32_t>(object.corners.size())});
    }
    return out;
}

std::vector<CasterVertex> pack_caster_vertices(std::span<const CasterCorner> corners) {
    std::vector<CasterVertex> out;
    out.reserve(corners.size());
    for (const CasterCorner& c : corners)
        out.push_back({{c.world[0], c.world[1], c.world[2]},
                       {static_cast<float>(c.u), static_cast<float>(c.v)},
                       static_cast<std::uint32_t>(c.flags)});
    return out;
}

}  // namespace tw::remaster::draw
