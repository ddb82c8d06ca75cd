#include "native/gte/project.hpp"

#include <algorithm>

namespace tw::remaster::gte {

ShortVector gte_input_point(const Float3& p) {
    ShortVector out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A whole value inside the range is its own rounding.
        const float v = p[i];
        if (v >= -32768.0f && v <= 32767.0f) {
            const auto whole = static_cast<std::int32_t>(v);
            if (static_cast<float>(whole) == v) {
                out[i] = static_cast<std::int16_t>(whole);
                continue;
            }
        }
        out[i] = static_cast<std::int16_t>(draw::round_half_away_held(p[i], -32768, 32767));
    }
    return out;
}

ProjectedPrimitive project_primitive(std::span<const Float3> corners, ProjectorMode mode, bool fine_projection,
                                     const ProjectionTransform& transform, const ProjectionWindow& window) {
    ProjectedPrimitive out;
    out.count = std::min<std::size_t>(corners.size(), 4);
    if (out.count < 3) return out;
    const bool world = mode == ProjectorMode::World;

    ProjectionTransform t = transform;
    t.ofx = window.ofx;
    t.ofy = window.ofy;
    t.h = window.h;
    std::array<ExactProjection, 4> exact{};
    for (std::size_t k = 0; k < out.count; ++k) exact[k] = gte_project_exact(t, gte_input_point(corners[k]));

    const std::uint32_t mask = world ? kWorldFlagMask : kCharacterFlagMask;
    const std::uint32_t flags = exact[0].flag | exact[1].flag | exact[2].flag;
    if ((flags & mask) != 0 || (world && out.count == 4 && (exact[3].flag & kWorldFlagMask) != 0)) return out;

    const double ofx = static_cast<double>(window.ofx >> 16);
    const double ofy = static_cast<double>(window.ofy >> 16);
    for (std::size_t k = 0; k < out.count; ++k) {
        if (fine_projection) {
            const Double3 c = camera_point(t, {double(corners[k][0]), double(corners[k][1]), double(corners[k][2])});
            const double z = std::max(c[2], 1.0);
            out.corners[k] = {static_cast<float>(double(window.h) * c[0] / z + ofx),
                              static_cast<float>(double(window.h) * c[1] / z + ofy), static_cast<float>(c[2])};
        } else {
            out.corners[k] = {static_cast<float>(exact[k].sx), static_cast<float>(exact[k].sy),
                              static_cast<float>(exact[k].sz)};
        }
    }

    const ScreenCorner& a = out.corners[0];
    const ScreenCorner& b = out.corners[1];
    const ScreenCorner& c = out.corners[2];
    const double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
    if (!(area > 0.0)) {
        out.status = kProjectionFacingAway;
        return out;
    }

    std::uint16_t sz = exact[0].sz;
    for (std::size_t k = 1; k < out.count; ++k) {
        sz = mode == ProjectorMode::CharacterNear ? std::min(sz, exact[k].sz) : std::max(sz, exact[k].sz);
    }
    out.bucket = sz / 4u;
    if (std::uint64_t{out.bucket} * 4 >= window.far || (world && sz < 4)) {
        out.status = kProjectionDepth;
        return out;
    }

    if (world) {
        const auto all = [&](auto&& test) {
            return std::all_of(out.corners.begin(), out.corners.begin() + static_cast<std::ptrdiff_t>(out.count), test);
        };
        if (all([&](const ScreenCorner& k) { return k.x <= window.left; }) ||
            all([&](const ScreenCorner& k) { return k.x >= window.right; }) ||
            all([](const ScreenCorner& k) { return k.y <= 0.0f; }) ||
            all([](const ScreenCorner& k) { return k.y >= 224.0f; })) {
            out.status = kProjectionOffScreen;
            return out;
        }
    }
    out.status = kProjectionAccepted;
    return out;
}

}  // namespace tw::remaster::gte
