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

ProjectionTransform windowed_transform(const ProjectionTransform& transform, const ProjectionWindow& window) {
    ProjectionTransform t = transform;
    t.ofx = window.ofx;
    t.ofy = window.ofy;
    t.h = window.h;
    return t;
}

ExactProjection exact_corner(const Float3& corner, const ProjectionTransform& t) {
    return gte_project_exact(t, gte_input_point(corner));
}

ScreenCorner fine_screen_corner(const Float3& corner, const ProjectionTransform& t) {
    const double ofx = static_cast<double>(t.ofx >> 16);
    const double ofy = static_cast<double>(t.ofy >> 16);
    const Double3 c = camera_point(t, {double(corner[0]), double(corner[1]), double(corner[2])});
    const double z = std::max(c[2], 1.0);
    return {static_cast<float>(double(t.h) * c[0] / z + ofx), static_cast<float>(double(t.h) * c[1] / z + ofy),
            static_cast<float>(c[2])};
}

ProjectedCorner project_corner(const Float3& corner, bool fine_projection, const ProjectionTransform& t) {
    ProjectedCorner out;
    out.exact = exact_corner(corner, t);
    if (fine_projection) {
        out.screen = fine_screen_corner(corner, t);
    } else {
        out.screen = {static_cast<float>(out.exact.sx), static_cast<float>(out.exact.sy),
                      static_cast<float>(out.exact.sz)};
    }
    return out;
}

ProjectedPrimitive judge_primitive(std::span<const ProjectedCorner> corners, ProjectorMode mode,
                                   const ProjectionWindow& window) {
    ProjectedPrimitive out;
    out.count = std::min<std::size_t>(corners.size(), 4);
    if (out.count < 3) return out;
    const bool world = mode == ProjectorMode::World;

    const std::uint32_t mask = world ? kWorldFlagMask : kCharacterFlagMask;
    const std::uint32_t flags = corners[0].exact.flag | corners[1].exact.flag | corners[2].exact.flag;
    if ((flags & mask) != 0 || (world && out.count == 4 && (corners[3].exact.flag & kWorldFlagMask) != 0)) return out;

    for (std::size_t k = 0; k < out.count; ++k) out.corners[k] = corners[k].screen;

    const ScreenCorner& a = out.corners[0];
    const ScreenCorner& b = out.corners[1];
    const ScreenCorner& c = out.corners[2];
    if (!(screen_area(a, b, c) > 0.0)) {
        out.status = kProjectionFacingAway;
        return out;
    }

    std::uint16_t sz = corners[0].exact.sz;
    for (std::size_t k = 1; k < out.count; ++k) {
        sz = mode == ProjectorMode::CharacterNear ? std::min(sz, corners[k].exact.sz) : std::max(sz, corners[k].exact.sz);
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

ProjectedPrimitive project_primitive(std::span<const Float3> corners, ProjectorMode mode, bool fine_projection,
                                     const ProjectionTransform& transform, const ProjectionWindow& window) {
    const std::size_t count = std::min<std::size_t>(corners.size(), 4);
    if (count < 3) {
        ProjectedPrimitive out;
        out.count = count;
        return out;
    }
    const ProjectionTransform t = windowed_transform(transform, window);
    std::array<ProjectedCorner, 4> projected{};
    for (std::size_t k = 0; k < count; ++k) projected[k] = project_corner(corners[k], fine_projection, t);
    return judge_primitive(std::span<const ProjectedCorner>(projected.data(), count), mode, window);
}

}  // namespace tw::remaster::gte
