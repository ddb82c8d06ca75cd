/*
 * Projects points through a register snapshot, either with the exact GTE arithmetic or in doubles,
 * and builds and multiplies 4.12 fixed-point rotations. Float points are first rounded to the
 * GTE's 16-bit input and then projected one by one, in order. The rotation helpers share
 * `fixed_unit`, which turns scaled sines and cosines into matrix entries.
 */
#include "native/gte/fixed_maths.hpp"

#include <cmath>
#include <numbers>

#include "native/gte/project.hpp"

namespace tw::remaster::gte {

std::vector<ScreenVertex> project_vertices(const GteSnapshot& snapshot, std::span<const Float3> points) {
    std::vector<ScreenVertex> out;
    out.reserve(points.size());
    for (const Float3& p : points) out.push_back(gte_project_exact(snapshot, gte_input_point(p)));
    return out;
}

PreciseScreenPoint project_point_precise(const GteSnapshot& snapshot, const Float3& point) {
    const Double3 c = camera_point(snapshot, {double(point[0]), double(point[1]), double(point[2])});
    const double z = std::max(c[2], 1.0);
    return {double(snapshot.h) * c[0] / z + double(snapshot.ofx) / 65536.0,
            double(snapshot.h) * c[1] / z + double(snapshot.ofy) / 65536.0, c[2]};
}

namespace {

std::int16_t fixed_unit(double value) {
    // A NaN would fail both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value)) return 0;
    // A product that falls a rounding error short of a whole value, such as 4095.9999999999, would
    // truncate to 4095; the nudge carries it to 4096. A plain 2896.3 still gives 2896.
    const double nudged = value + std::copysign(1e-9, value);
    const double truncated = std::trunc(nudged);
    if (truncated >= 32767.0) return 32767;
    if (truncated <= -32768.0) return -32768;
    return static_cast<std::int16_t>(truncated);
}

}  // namespace

scene::FixedTransform rotation_y(std::int32_t angle) {
    const double t = double(angle) * 2.0 * std::numbers::pi / 4096.0;
    const std::int16_t c = fixed_unit(4096.0 * std::cos(t));
    const std::int16_t s = fixed_unit(4096.0 * std::sin(t));
    scene::FixedTransform out;
    out.rotation = {c, 0, static_cast<std::int16_t>(-s), 0, 4096, 0, s, 0, c};
    return out;
}

scene::FixedTransform compose_rotation(const scene::FixedTransform& a, const scene::FixedTransform& b) {
    scene::FixedTransform out;
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            std::int32_t sum = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                // Wrapping 32-bit sums, as the game's own multiply does.
                sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                                static_cast<std::uint32_t>(std::int32_t{a.rotation[i * 3 + k]} *
                                                                           b.rotation[k * 3 + j]));
            }
            out.rotation[i * 3 + j] = static_cast<std::int16_t>(sum >> 12);
        }
    }
    // The product applies b first, so b's translation passes through the whole of a.
    out.translation = scene::transform_point_fixed(a, b.translation);
    return out;
}

}  // namespace tw::remaster::gte
