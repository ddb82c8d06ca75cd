/*
 * Replays the GTE's arithmetic for fog, vertex colours and projection, and holds the small
 * lighting, shore, matrix and quaternion helpers that go with it. Fog and colours run on the
 * register state inside a ReplayGte, which each call changes: the fog step leaves IR0 behind and
 * the colour step reads it, so their order matters. Projection instead goes through
 * ExactProjector, which is set up once from a transform, keeps nothing between points and returns
 * a FLAG word with each result. project_point pairs that exact result with the same projection in
 * doubles.
 */
#include "native/gte/replay.hpp"

#include <algorithm>
#include <cmath>

#include "psx-gte-core/divide.hpp"

namespace tw::remaster::gte {
namespace {

// A sum may run from -2^43 to 2^43 - 1; one step past the top, wrap44 turns 2^43 into -2^43.
constexpr std::int64_t kMacMax = (std::int64_t{1} << 43) - 1;
constexpr std::int64_t kMacMin = -(std::int64_t{1} << 43);
constexpr std::int64_t kMac0Max = 0x7FFFFFFF;
constexpr std::int64_t kMac0Min = -std::int64_t{0x80000000};
constexpr double kOffsetScale = 1.0 / 65536.0;  // 16.16 screen offsets to pixels

// The GTE's accumulators keep 44 bits, sign-extended.
std::int64_t wrap44(std::int64_t v) { return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << 20) >> 20; }

Double3 as_double(const ShortVector& p) { return {double(p[0]), double(p[1]), double(p[2])}; }

// The IR0 an RTPS of the point leaves: the depth cue (DQA, DQB) of its SZ3
// under the GTE's rotation, translation and H, in the GTE's own arithmetic.
// An RTPT leaves that of its third point: the depth cue reads nothing the
// points before it left.
std::int16_t rtps_ir0(const corvane::Gte& g, const VertexWords& point) {
    // The casts to 16 bits bring back the signs that the packed words lost: 0xFFFF is -1 again.
    const std::array<std::int64_t, 3> v{static_cast<std::int16_t>(point.xy), static_cast<std::int16_t>(point.xy >> 16),
                                        static_cast<std::int16_t>(point.z)};
    // Rotation entries have 12 fraction bits, so the translation is scaled by 4096 to match and
    // the sum is shifted back by 12 below.
    std::int64_t sum = std::int64_t{g.translation[2]} * 4096;
    // Wrapped after each product, not once at the end, as in ExactProjector's slow path.
    for (std::size_t j = 0; j < 3; ++j) sum = wrap44(sum + std::int64_t{g.rotation[2][j]} * v[j]);
    const auto sz = static_cast<std::uint16_t>(std::clamp<std::int64_t>(sum >> 12, 0, 0xFFFF));
    const std::int64_t dq = std::int64_t{corvane::gte_divide(g.h, sz).quotient} * g.dqa + g.dqb;
    // Held to 0 to 4096, the range fog_from_ir0 maps to 0 to 1.
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(dq >> 12, 0, 0x1000));
}

}  // namespace

// Each value goes through an unsigned 16-bit cast before it is widened; otherwise a negative x
// would spread its sign over y. (-1, 2) packs to 0x0002FFFF.
VertexWords vertex_words(const ShortVector& p) {
    return {static_cast<std::uint16_t>(p[0]) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(p[1])) << 16,
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(p[2]))};
}

// The sky vertex is only stored here; replay_primitive_colours loads it into the registers after
// the fog step.
ReplayGte replay_gte_from_capture(const std::array<std::uint32_t, 32>& gte_control, std::uint32_t sky_vertex_xy,
                                  std::uint16_t sky_vertex_z) {
    ReplayGte replay;
    for (std::uint32_t reg = 0; reg < 32; ++reg) corvane::gte_write_control(replay.gte, reg, gte_control[reg]);
    replay.sky_vertex_xy = sky_vertex_xy;
    replay.sky_vertex_z = sky_vertex_z;
    return replay;
}

// Starts from a zeroed GTE, so a register the lighting does not list stays as the zeroed state has
// it.
corvane::Gte replay_gte_from_lighting(const scene::GteLighting& lighting) {
    corvane::Gte gte{};
    for (const scene::GteRegisterWrite& w : scene::gte_lighting_registers(lighting)) {
        corvane::gte_write_control(gte, w.reg, w.value);
    }
    return gte;
}

// 4096 is full fog: 2048 gives 0.5, and values outside the range are held to 0 or 1.
float fog_from_ir0(std::int16_t ir0) {
    return static_cast<float>(std::clamp<std::int32_t>(ir0, 0, 4096)) * 0x1p-12f;
}

float replay_primitive_fog(ReplayGte& replay, std::span<const VertexWords> positions) {
    corvane::Gte& g = replay.gte;
    // Positions past the fourth are not looked at.
    const std::size_t corners = std::min<std::size_t>(positions.size(), 4);
    if (corners >= 3) {
        // The RTPT and RTPS leave the last corner's depth cue in IR0, where
        // the NCDS that may follow reads it; what else they leave nothing reads.
        const std::int16_t ir0 = rtps_ir0(g, positions[corners - 1]);
        // Data register 8 is IR0. Without this write the NCDS that follows would blend with an
        // older primitive's depth cue.
        corvane::gte_write_data(g, 8, static_cast<std::uint16_t>(ir0));
        return fog_from_ir0(ir0);
    }
    // Fewer than three corners: the vertex registers not written here keep what they held. RTPT
    // still projects all three, and the fog comes from the third.
    for (std::size_t k = 0; k < std::min<std::size_t>(corners, 3); ++k) {
        corvane::gte_write_data(g, static_cast<std::uint32_t>(2 * k), positions[k].xy);
        corvane::gte_write_data(g, static_cast<std::uint32_t>(2 * k + 1), positions[k].z);
    }
    corvane::gte_execute(g, kRtpt);
    if (corners == 4) {
        corvane::gte_write_data(g, 0, positions[3].xy);
        corvane::gte_write_data(g, 1, positions[3].z);
        corvane::gte_execute(g, kRtps);
    }
    return fog_from_ir0(static_cast<std::int16_t>(corvane::gte_read_data(g, 8)));
}

PrimitiveColours replay_primitive_colours(ReplayGte& replay, std::span<const VertexWords> positions,
                                          std::span<const std::uint32_t> colours) {
    corvane::Gte& g = replay.gte;
    PrimitiveColours out;
    // Must come before the sky vertex is loaded, since the fog step can overwrite the same vertex
    // registers, and before the first NCDS, which needs the new IR0.
    out.fog = replay_primitive_fog(replay, positions);

    corvane::gte_write_data(g, 0, replay.sky_vertex_xy);
    corvane::gte_write_data(g, 1, replay.sky_vertex_z);
    // The count follows the colours given, not the corners: a primitive with one colour gets one
    // result.
    out.count = std::min<std::size_t>(colours.size(), 4);
    for (std::size_t k = 0; k < out.count; ++k) {
        // The top byte of a colour word is not part of the colour and is cleared. The vertex and
        // IR0 are set once, before the loop, because NCDS leaves them as they are.
        corvane::gte_write_data(g, 6, colours[k] & 0xFFFFFFu);
        corvane::gte_execute(g, kNcds);
        // Register 22 is the newest entry of the colour FIFO, the one the NCDS has just pushed,
        // with red in its low byte.
        const std::uint32_t rgb = corvane::gte_read_data(g, 22);
        out.colours[k] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb >> 16)};
    }
    return out;
}

ShortMatrix fixed_transform_from_doubles(const draw::Transform& transform) {
    ShortMatrix out{};
    // Row by row, i = 5 being row 1, column 2. 1.0 becomes 4096; 8.0 would be 32768 and is held to
    // 32767.
    for (std::size_t i = 0; i < 9; ++i) {
        out[i] = static_cast<std::int16_t>(
            draw::round_half_away_held(transform.rotation[i / 3][i % 3] * 4096.0, -32768, 32767));
    }
    return out;
}

ExactProjection gte_project_exact(const ProjectionTransform& p, const ShortVector& point) {
    // Builds a projector for a single point; a caller with many points under one transform saves
    // the setup by keeping its own.
    return ExactProjector(p)(point);
}

// Decides for each row, once, whether the overflow checks can be skipped. An identity row with
// translation 1000 reaches 4,096,000 + 134,217,728, far below 2^43. Even with the largest rotation
// entries, a row fails only when its translation is within 786,432 of the 32-bit limits.
ExactProjector::ExactProjector(const ProjectionTransform& p) : ofx_(p.ofx), ofy_(p.ofy), h_(p.h) {
    for (std::size_t i = 0; i < 3; ++i) {
        start_[i] = std::int64_t{p.gte_translation[i]} * 4096;
        for (std::size_t j = 0; j < 3; ++j) rows_[i][j] = p.gte_rotation[i * 3 + j];
        // Every partial sum is within |start| + (|r0| + |r1| + |r2|) x 32768:
        // when that fits 44 bits, no step overflows or wraps.
        const auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
        const std::int64_t reach =
            magnitude(start_[i]) + (magnitude(rows_[i][0]) + magnitude(rows_[i][1]) + magnitude(rows_[i][2])) * 32768;
        fits_[i] = reach <= kMacMax;
    }
}

ExactProjection ExactProjector::operator()(const ShortVector& point) const {
    std::uint32_t flag = 0;
    std::array<std::int64_t, 3> sums{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::array<std::int64_t, 3>& r = rows_[i];
        // No step can leave 44 bits here, so the plain sum equals the wrapped one and no MAC flag
        // is due.
        if (fits_[i]) {
            sums[i] = start_[i] + r[0] * point[0] + r[1] * point[1] + r[2] * point[2];
            continue;
        }
        std::int64_t sum = start_[i];
        for (std::size_t j = 0; j < 3; ++j) {
            sum += r[j] * point[j];
            // Tested before the wrap, because a wrapped sum is always in range. The flag stays set
            // even if a later product brings the sum back.
            if (sum > kMacMax) flag |= corvane::kGteFlagMacPositive[i];
            else if (sum < kMacMin) flag |= corvane::kGteFlagMacNegative[i];
            sum = wrap44(sum);
        }
        sums[i] = sum;
    }
    auto ir = [&](std::size_t i) {
        // 44 bits less the 12 shifted out leave 32, so the narrowing loses nothing.
        const std::int64_t mac = static_cast<std::int32_t>(sums[i] >> 12);
        if (mac < -0x8000 || mac > 0x7FFF) flag |= corvane::kGteFlagIr[i];
        return std::clamp<std::int64_t>(mac, -0x8000, 0x7FFF);
    };
    const std::int64_t ir1 = ir(0);
    const std::int64_t ir2 = ir(1);
    const std::int64_t depth = sums[2] >> 12;
    // Two ranges are tested on one depth: 40000 sets the IR3 flag but fits SZ, while -1000 fits
    // IR3 but is held to 0 in SZ. IR3 itself is not needed, only its flag.
    if (depth < -0x8000 || depth > 0x7FFF) flag |= corvane::kGteFlagIr[2];
    if (depth < 0 || depth > 0xFFFF) flag |= corvane::kGteFlagSzOtz;
    const auto sz = static_cast<std::uint16_t>(std::clamp<std::int64_t>(depth, 0, 0xFFFF));

    const corvane::GteDivide d = corvane::gte_divide(h_, sz);
    if (d.overflow) flag |= corvane::kGteFlagDivide;
    const std::int64_t q = d.quotient;
    // The quotient has 16 fraction bits, like the offsets. With H 256, depth 1040 and IR1 100 it
    // is about 16132; 1,613,200 plus 160 x 65536, shifted by 16, gives 184. The shift rounds down,
    // for negative values too.
    auto screen = [&](std::int64_t value, std::uint32_t bit) {
        if (value > kMac0Max) flag |= corvane::kGteFlagMac0Positive;
        else if (value < kMac0Min) flag |= corvane::kGteFlagMac0Negative;
        const std::int64_t s = value >> 16;
        if (s < -0x400 || s > 0x3FF) flag |= bit;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, -0x400, 0x3FF));
    };
    ExactProjection out;
    out.sx = screen(q * ir1 + ofx_, corvane::kGteFlagSx2);
    out.sy = screen(q * ir2 + ofy_, corvane::kGteFlagSy2);
    out.sz = sz;
    // The summary bit is worked out from the others, so it has to come after both screen() calls,
    // which may still add flags.
    if (flag & corvane::kGteFlagErrorMask) flag |= corvane::kGteFlagError;
    out.flag = flag;
    return out;
}

ProjectedPoint project_point(const ProjectionTransform& p, const ShortVector& point, std::uint32_t& flags) {
    const ExactProjection exact = gte_project_exact(p, point);
    const Double3 c = camera_point(p, as_double(point));
    // Holding z to at least 1 avoids a division by zero and keeps points behind the eye from being
    // mirrored through the centre.
    const double z = std::max(c[2], 1.0);
    ProjectedPoint out;
    // Keeps the fraction the exact form drops: 100 units right at depth 1040 gives 184.615 where
    // sx is 184.
    out.x = static_cast<float>(double(p.h) * c[0] / z + double(p.ofx) * kOffsetScale);
    out.y = static_cast<float>(double(p.h) * c[1] / z + double(p.ofy) * kOffsetScale);
    out.sxy = static_cast<std::uint16_t>(exact.sx) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(exact.sy)) << 16;
    out.sz = exact.sz;
    // Flags are added, not replaced, so one word can gather several points; the caller has to
    // clear it first.
    flags |= exact.flag;
    return out;
}

std::array<ProjectedPoint, 4> project_quad(const ProjectionTransform& p, const std::array<ShortVector, 4>& points,
                                           std::uint32_t& flags) {
    std::array<ProjectedPoint, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = project_point(p, points[k], flags);
    return out;
}

// Stops before the division by depth: the results are camera-space positions, with z not held to
// 1.
std::array<Double3, 4> camera_quad(const ProjectionTransform& p, const std::array<ShortVector, 4>& points) {
    std::array<Double3, 4> out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = camera_point(p, as_double(points[k]));
    return out;
}

draw::Matrix4x4f matrix_to_single(const draw::Matrix4x4d& m) {
    draw::Matrix4x4f out{};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) out[i][j] = static_cast<float>(m[i][j]);
    }
    return out;
}

Float3 lighting_ratio(const scene::GteLighting& arena, const scene::GteLighting& part) {
    auto channel_sum = [](const scene::GteLighting& l, std::size_t c) {
        // Added in 64 bits, so that four large terms cannot overflow before the conversion to
        // float.
        return static_cast<float>(std::int64_t{l.background[c]} + l.light_colour[c * 3] + l.light_colour[c * 3 + 1] +
                                  l.light_colour[c * 3 + 2]);
    };
    Float3 out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float s = channel_sum(arena, c);
        // A channel whose arena sum is zero or negative gets 1, which leaves it unchanged.
        // Otherwise sums of 1000 and 5000 give 5, held to 4, and a negative part sum gives 0.
        out[c] = s > 0.0f ? std::clamp(channel_sum(part, c) / s, 0.0f, 4.0f) : 1.0f;
    }
    return out;
}

std::array<WorldStretch, 3> shore_stretches_world(const std::array<std::size_t, 3>& corners,
                                                  std::span<const water::ShoreRecord> records,
                                                  const draw::Transform& model_to_world) {
    std::array<WorldStretch, 3> out{};
    for (std::size_t k = 0; k < 3; ++k) {
        // The corner numbers index `records` unchecked and must lie inside it.
        const water::ShoreRecord& r = records[corners[k]];
        if (r.found != 1) {
            // Both ends at the same remote point: a stretch of no length, far from ordinary
            // coordinates.
            out[k] = {1000000.0f, 1000000.0f, 1000000.0f, 1000000.0f};
            continue;
        }
        const Double3 a = draw::transform_point(model_to_world, {double(r.stretch.start_x), 0.0, double(r.stretch.start_z)});
        const Double3 b = draw::transform_point(model_to_world, {double(r.stretch.end_x), 0.0, double(r.stretch.end_z)});
        // Stored as start x, start z, end x, end z; the height the transform may give is dropped.
        out[k] = {static_cast<float>(a[0]), static_cast<float>(a[2]), static_cast<float>(b[0]), static_cast<float>(b[2])};
    }
    return out;
}

Double3 rotate_vector(const Matrix3x3d& m, const Double3& v) {
    Double3 out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}

Double3 row_lengths(const Matrix3x3d& m) {
    Double3 out{};
    for (std::size_t i = 0; i < 3; ++i) out[i] = std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    return out;
}

// For a matrix applied as in rotate_vector, these are the lengths the three unit axes come out
// with.
Double3 column_lengths(const Matrix3x3d& m) {
    Double3 out{};
    for (std::size_t j = 0; j < 3; ++j) out[j] = std::sqrt(m[0][j] * m[0][j] + m[1][j] * m[1][j] + m[2][j] * m[2][j]);
    return out;
}

// The result is not brought back to unit length: (1, 0, 0) and (0, 1, 0) at t = 0.5 give (0.5,
// 0.5, 0), of length 0.707.
Double3 blend_rows(const Matrix3x3d& a, const Matrix3x3d& b, double t, std::size_t row) {
    Double3 out{};
    for (std::size_t j = 0; j < 3; ++j) out[j] = a[row][j] + (b[row][j] - a[row][j]) * t;
    return out;
}

// Adds back what rebuilding the two matrices lost, each loss weighted by its share of the blend.
// If `blended` equals rebuilt0 at t = 0, the result is m0's row again, up to rounding.
Double3 blend_residual_row(const Matrix3x3d& blended, const Matrix3x3d& m0, const Matrix3x3d& m1,
                           const Matrix3x3d& rebuilt0, const Matrix3x3d& rebuilt1, double t, std::size_t row) {
    Double3 out{};
    for (std::size_t j = 0; j < 3; ++j) {
        out[j] = blended[row][j] + (m0[row][j] - rebuilt0[row][j]) * (1.0 - t) + (m1[row][j] - rebuilt1[row][j]) * t;
    }
    return out;
}

// Signs are taken as given and the length is not restored: q and -q are the same rotation, yet
// halfway between them this gives all zeros.
Quaternion blend_quaternions_linear(const Quaternion& q0, const Quaternion& q1, double t) {
    Quaternion out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = q0[k] + (q1[k] - q0[k]) * t;
    return out;
}

// The caller works out the weights, and they are used unchecked; 1 and 0 give back q0.
Quaternion blend_quaternions_spherical(const Quaternion& q0, const Quaternion& q1, double w0, double w1) {
    Quaternion out{};
    for (std::size_t k = 0; k < 4; ++k) out[k] = q0[k] * w0 + q1[k] * w1;
    return out;
}

}  // namespace tw::remaster::gte
