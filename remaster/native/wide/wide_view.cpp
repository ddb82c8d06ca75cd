/*
 * Finds the chunks and objects that come into view once the picture is wider or deeper. An aspect
 * and a distance are clamped into a ViewShape, which yields a screen margin and a far limit, and
 * view_point_visible tests single points against both. extra_chunk_ids runs that test over posts
 * of the grid chunks near the camera's, wide_view_point_visible over one object. wide_view_world
 * builds the input from a capture record, and no state is kept between calls.
 */
#include "native/wide/wide_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tw::remaster::wide {

namespace {

// Avoids the undefined behaviour of an out-of-range cast: NaN gives 0, and a value past either end
// gives that end. The largest int64 turns into 2^63 as a double, one above the type's range, so
// the upper test has to be >= and not >.
template <typename T>
T saturate(double v) {
    if (std::isnan(v)) return T{};
    if (v <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (v >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

bool fits16(std::int32_t v) { return v >= -32768 && v <= 32767; }

// Post coordinates from -2048 to 2048 in steps of 512.
constexpr std::int32_t kPostStep = 512;
constexpr std::int32_t kPostTop = -768;
constexpr std::int32_t kPostFoot = 64;

}  // namespace

ViewShape clamp_view_shape(double aspect, double distance) {
    // Clamping alone would send +infinity to the upper bound and let NaN through.
    if (!std::isfinite(aspect)) aspect = kMinAspect;
    if (!std::isfinite(distance)) distance = kMinDistance;
    return {std::clamp(aspect, kMinAspect, kMaxAspect), std::clamp(distance, kMinDistance, kMaxDistance)};
}

std::uint32_t margin_for_width(double aspect, std::uint32_t width) {
    const double a = clamp_view_shape(aspect, kMinDistance).aspect;
    // At 16:9 and width 320 this is (1.3333 - 1) x 320 x 0.5 = 53.3, so 53.
    return saturate<std::uint32_t>(std::round((a * 0.75 - 1.0) * double(width) * 0.5));
}

std::uint32_t margin_width(double aspect, bool wide_display) { return margin_for_width(aspect, wide_display ? 512 : 320); }

std::int64_t object_far_limit(double distance) {
    return saturate<std::int64_t>(std::round(4096.0 * clamp_view_shape(kMinAspect, distance).distance));
}

std::int64_t chunk_far_limit(double distance) {
    const std::int64_t far = object_far_limit(distance);
    return far > std::numeric_limits<std::int64_t>::max() - 1024 ? std::numeric_limits<std::int64_t>::max()
                                                                 : far + 1024;
}

bool view_point_visible(const scene::FixedTransform& t, std::uint16_t h, std::uint32_t half_width, std::int64_t far,
                        const scene::FixedPoint3& point) {
    const scene::FixedPoint3 v = scene::transform_point_fixed(t, point);
    const auto [x, y, z] = v;
    if (!fits16(x) || !fits16(y) || !fits16(z)) return false;
    if (z < -512 || z > far) return false;
    const std::uint64_t divisor = h < 2 ? 1 : h;
    // The half-width grows with depth: 100 pixels at z 2560 with h 256 give 1000 units. Points
    // behind the eye count as depth 0 and keep only the fixed allowance. The product needs 64
    // bits, as half_width may use all 32.
    const std::int64_t half = static_cast<std::int64_t>(std::uint64_t{half_width} * std::uint64_t(std::max(z, 0)) / divisor);
    if (x < -half - 2048 || x > half + 2048) return false;
    // A point at depth 4096 or nearer passes at any height that fits 16 bits.
    if (z >= 4097) {
        const std::int64_t limit = static_cast<std::int64_t>(std::uint64_t(z) * 112 / divisor) + 2048;
        if (std::abs(std::int64_t{y}) > limit) return false;
    }
    return true;
}

// Each block of 36 ids covers two rows, even ids in the even row and odd ids in the odd one: id 37
// is row 2 x 1 + 1 = 3, column 1.
std::uint32_t chunk_row(std::uint16_t id) { return 2u * (id / 36u) + (id & 1u); }
std::uint32_t chunk_column(std::uint16_t id) { return id % 36u; }

// Only the translation changes; the rotation stays the camera's.
scene::FixedTransform chunk_view_transform(const scene::FixedTransform& camera, const scene::FixedPoint3& offset) {
    scene::FixedTransform t = camera;
    t.translation = scene::transform_point_fixed(camera, offset);
    return t;
}

const LoadedChunk* wide_view_camera_chunk(const WideViewWorld& world) {
    for (const LoadedChunk& c : world.loaded) {
        if (c.offset == scene::FixedPoint3{0, 0, 0}) return &c;
    }
    return nullptr;
}

const scene::FixedTransform& wide_view_camera(const WideViewWorld& world) {
    const LoadedChunk* c = wide_view_camera_chunk(world);
    return c ? c->transform : world.camera;
}

std::vector<ExtraChunk> extra_chunk_ids(const WideViewWorld& world, double aspect, double distance) {
    const ViewShape shape = clamp_view_shape(aspect, distance);
    const std::uint32_t margin = margin_width(shape.aspect, (world.display_mode & 1) != 0);
    if (world.display_mode == 2 || world.no_world) return {};
    if (shape.distance <= 1.0 && margin_width(shape.aspect, true) == 0) return {};

    const LoadedChunk* camera_chunk = wide_view_camera_chunk(world);
    const std::uint16_t current = camera_chunk ? camera_chunk->id : world.default_chunk;
    if (current >= kWorldChunkCount) return {};
    const scene::FixedTransform& camera = wide_view_camera(world);

    const std::int64_t far = chunk_far_limit(shape.distance);
    const std::uint32_t half_width = margin > std::numeric_limits<std::uint32_t>::max() - 64
                                         ? std::numeric_limits<std::uint32_t>::max()
                                         : margin + 64;
    // Distance 4 gives u = 5, so 5 rows and 13 columns are tried each way; a column step is 2048
    // units, a row step 4096.
    const std::int64_t u = saturate<std::int64_t>(std::ceil(shape.distance)) + 1;
    const std::int64_t r0 = chunk_row(current);
    const std::int64_t c0 = chunk_column(current);
    std::vector<ExtraChunk> out;
    for (std::int64_t row = r0 - u; row <= r0 + u; ++row) {
        for (std::int64_t column = c0 - (2 * u + 3); column <= c0 + (2 * u + 3); ++column) {
            // Ids exist only where row and column share their parity. The formula below inverts
            // chunk_row and chunk_column: row 3, column 1 gives 36 + 1 = 37.
            if (row < 0 || row > 17 || column < 0 || column > 35 || (row & 1) != (column & 1)) continue;
            const auto id = static_cast<std::uint16_t>(36 * (row / 2) + column);
            if (std::ranges::any_of(world.loaded, [&](const LoadedChunk& c) { return c.id == id; })) continue;
            // Rows count against z: seen from row 4, row 0 lies at 4 x 4096 = 16384.
            const scene::FixedPoint3 offset{static_cast<std::int32_t>((column - c0) * 2048), 0,
                                            static_cast<std::int32_t>((r0 - row) * 4096)};
            const scene::FixedTransform t = chunk_view_transform(camera, offset);
            bool visible = false;
            // One post with its top or foot in view is enough, and both loops stop there.
            for (std::int32_t px = -2048; px <= 2048 && !visible; px += kPostStep) {
                for (std::int32_t pz = -2048; pz <= 2048 && !visible; pz += kPostStep) {
                    visible = view_point_visible(t, world.h, half_width, far, {px, kPostTop, pz}) ||
                              view_point_visible(t, world.h, half_width, far, {px, kPostFoot, pz});
                }
            }
            if (visible) out.push_back({id, offset});
        }
    }
    return out;
}

bool wide_view_point_visible(std::span<const std::uint32_t> listed, const scene::FixedTransform& t, std::uint16_t h,
                             std::uint32_t margin, std::int64_t far, const ChunkObject& object) {
    if (std::ranges::find(listed, object.id) != listed.end()) return false;
    return view_point_visible(t, h, margin, far, {object.x, object.y, object.z});
}

WideViewWorld wide_view_world(const scene::CaptureRecord& record) {
    return {.display_mode = record.display_mode,
            .no_world = scene::camera_chunk_state(record) == 2,
            .h = record.projection_distance,
            .camera = record.camera,
            .default_chunk = record.area_word,
            .loaded = scene::loaded_chunks(record)};
}

}  // namespace tw::remaster::wide
