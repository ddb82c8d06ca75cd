#include "native/draw/native3d/pack.hpp"

#include <algorithm>

namespace tw::remaster::draw {

PackedScene pack_native_vertices(const SceneDrawLists& lists) {
    const float width = static_cast<float>(std::max<std::uint32_t>(lists.width, 1));
    const float margin = static_cast<float>(lists.margin);
    const float w = width + 2.0f * margin;
    const float h = static_cast<float>(std::max<std::uint32_t>(lists.height, 1));
    PackedScene out;
    std::size_t total = 0;
    for (const DrawObject& object : lists.objects) total += object.corners.size();
    out.vertices.reserve(total);
    out.ranges.reserve(lists.objects.size());
    for (const DrawObject& object : lists.objects) {
        const auto first = static_cast<std::uint32_t>(out.vertices.size());
        for (const SceneCorner& c : object.corners) {
            NativeVertex v{};
            v.pos[0] = 2.0f * (c.screen[0] + margin + 0.5f) / w - 1.0f;
            v.pos[1] = 1.0f - 2.0f * (c.screen[1] + 0.5f) / h;
            v.pos[2] = std::clamp(c.screen[2] * (1.0f / 65536.0f), 0.0f, 1.0f);
            v.uv[0] = static_cast<float>(c.texture[0]);
            v.uv[1] = static_cast<float>(c.texture[1]);
            v.rgbf[0] = c.colour[0];
            v.rgbf[1] = c.colour[1];
            v.rgbf[2] = c.colour[2];
            v.rgbf[3] = c.flags;
            v.bucket = static_cast<float>(c.bucket);
            out.vertices.push_back(v);
        }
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
