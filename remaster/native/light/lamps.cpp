/*
 * Turns triangle corners into what the lit look needs: smoothed normals, lamps found from the
 * colours of painted corners, and the words of the shadow casters' mesh. Three corners in a row
 * form a triangle, so corner i belongs to triangle i / 3 throughout. `CornerSmoothing::reset` must
 * run first: it fills the normals, rounded positions and hash lists that `normal` and `normals`
 * then read. Lamps go from corners to clusters to `LampPoint`s. Where SSE2 is present, groups of
 * four take a vector path that repeats the scalar steps, so the two must be changed together.
 */
#include "native/light/lamps.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "native/draw/corner_lanes.hpp"
#include "native/draw/transform.hpp"

namespace tw::remaster::light {
namespace {

// `units4` adds the squares in this same order, x and y first, then z; another order here could
// change the last bits between the two paths.
float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Float3& a) { return std::sqrt(dot(a, a)); }

Float3 unit(const Float3& n) {
    const float l = length(n);
    // Written as a negation so that a NaN length also gives the zero vector, as a triangle without
    // area does.
    if (!(l > 1e-12f)) return {0, 0, 0};
    return {n[0] / l, n[1] / l, n[2] / l};
}

// The position rounded half away from zero and held to 32 bits. Inside
// +-2^22 a float's difference from its truncation is exact, which decides
// the rounding as the library's would.
inline std::int32_t key_value(float v) {
    // The range test comes before the cast, since casting a float outside the integer's range is
    // undefined; NaN fails it too. For 2.5 the whole part is 2 and the fraction 0.5, giving 3;
    // -2.5 gives -3.
    if (v > -4194304.0f && v < 4194304.0f) {
        const auto whole = static_cast<std::int32_t>(v);
        const float fraction = v - static_cast<float>(whole);
        return whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
    }
    return static_cast<std::int32_t>(draw::round_half_away_held(v, INT32_MIN, INT32_MAX));
}

#if defined(__SSE2__)
// key_value of four values at once; lanes outside +-2^22 (or NaN) are
// taken one at a time.
inline __m128i key_values(__m128 v) {
    const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(v, _mm_set1_ps(-4194304.0f)), _mm_cmplt_ps(v, _mm_set1_ps(4194304.0f)));
    // Lanes out of range or NaN get a meaningless value here, which the scalar pass below
    // replaces.
    const __m128i whole = _mm_cvttps_epi32(v);
    const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(whole));
    // A true comparison is -1: subtracting it adds one.
    __m128i key = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
    key = _mm_add_epi32(key, _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f))));
    // A single lane outside sends all four through `key_value`; the lanes inside come out the same
    // as before.
    if (_mm_movemask_ps(inside) != 0xF) {
        alignas(16) float values[4];
        alignas(16) std::int32_t keys[4];
        _mm_store_ps(values, v);
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), key);
        for (std::size_t k = 0; k < 4; ++k) keys[k] = key_value(values[k]);
        key = _mm_load_si128(reinterpret_cast<const __m128i*>(keys));
    }
    return key;
}
#endif

}  // namespace

// Fills `out[t]` for the triangles from `first` up to but not including `end`, at their own index,
// so separate ranges don't touch each other's results. The cross product is left unscaled: its
// length is twice the triangle's area, which later weighs the smoothing. Corners (0,0,0), (1,0,0),
// (0,1,0) give (0, 0, -1), so the winding decides the sign.
void face_normals(std::span<const Float3> positions, std::size_t first, std::size_t end, std::span<Float3> out) {
    for (std::size_t t = first; t < end; ++t) {
        const Float3& p0 = positions[3 * t];
        const Float3& p1 = positions[3 * t + 1];
        const Float3& p2 = positions[3 * t + 2];
        const Float3 a{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const Float3 b{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        out[t] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    }
}

#if defined(__SSE2__)
namespace {

// unit() of four vectors at once: the same operations in each lane.
inline void units4(const Float3* in, Float3* out) {
    const draw::CornerLanes v = draw::corner_lanes(in);
    const __m128 l = _mm_sqrt_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(v.x, v.x), _mm_mul_ps(v.y, v.y)), _mm_mul_ps(v.z, v.z)));
    const __m128 keep = _mm_cmpgt_ps(l, _mm_set1_ps(1e-12f));  // false for NaN too
    // Lanes of zero length have divided by zero by now; the mask turns their NaN into the zeros
    // that `unit` returns.
    draw::store_corner_lanes(_mm_and_ps(_mm_div_ps(v.x, l), keep), _mm_and_ps(_mm_div_ps(v.y, l), keep),
                             _mm_and_ps(_mm_div_ps(v.z, l), keep), out);
}

}  // namespace
#endif

// Rebuilds everything for a new mesh and drops the previous one; corner numbers given later refer
// to this list. Positions left over after the last whole triangle are ignored.
void CornerSmoothing::reset(std::span<const Float3> positions) {
    const std::size_t triangles = positions.size() / 3;
    raw_.resize(triangles);
    face_normals(positions, 0, triangles, raw_);
    // Every triangle's unit normal, four at a time.
    units_.resize(triangles);
    std::size_t t = 0;
#if defined(__SSE2__)
    for (; t + 4 <= triangles; t += 4) units4(raw_.data() + t, units_.data() + t);
#endif
    for (; t < triangles; ++t) units_[t] = unit(raw_[t]);
    const std::size_t n = triangles * 3;
    corners_ = n;
    // Four corners rounded at a time, each axis into its own list.
    for (auto& axis : keys_) axis.resize(n);
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const draw::CornerLanes lanes = draw::corner_lanes(positions.data() + i);
        const __m128 axes[3] = {lanes.x, lanes.y, lanes.z};
        for (std::size_t k = 0; k < 3; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(keys_[k].data() + i), key_values(axes[k]));
        }
    }
#endif
    for (; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) keys_[k][i] = key_value(positions[i][k]);
    }

    // The corners listed by a hash of their rounded position, in corner
    // order within a bucket (each put at the head of its bucket's list, last
    // corner first): a corner's bucket lists every corner at its position,
    // in corner order, and few others.
    std::size_t buckets = 16;
    while (buckets < n) buckets *= 2;
    // Keeps the top bits of the hash, as many as the bucket count needs: 100 corners give 128
    // buckets, a shift of 25 and numbers 0 to 127. The minimum of 16 buckets also keeps the shift
    // below 32, where it would be undefined.
    const int shift = 32 - std::countr_zero(buckets);
    bucket_.resize(n);
    next_.resize(n);
    head_.assign(buckets, kNoCorner);
    for (std::size_t c = n; c-- > 0;) {
        // The keys are made unsigned first so that the products wrap; signed overflow would be
        // undefined.
        const std::uint32_t h = static_cast<std::uint32_t>(keys_[0][c]) * 0x9E3779B1u ^
                                static_cast<std::uint32_t>(keys_[1][c]) * 0x85EBCA77u ^
                                static_cast<std::uint32_t>(keys_[2][c]) * 0xC2B2AE3Du;
        const std::uint32_t b = h >> shift;
        bucket_[c] = b;
        // The old head must be saved before it is replaced, or the rest of the bucket's list is
        // lost.
        next_[c] = head_[b];
        head_[b] = static_cast<std::uint32_t>(c);
    }
}

// Different positions can share a bucket, so every walk of a list needs this test.
bool CornerSmoothing::same_position(std::size_t a, std::size_t b) const {
    return keys_[0][a] == keys_[0][b] && keys_[1][a] == keys_[1][b] && keys_[2][a] == keys_[2][b];
}

// Needs `i` below `corners_`; both callers check. Adds the unscaled normals of the triangles that
// meet at this position and face nearly the same way as the corner's own, so large triangles count
// for more and sharp edges stay sharp. A triangle with two corners on the same rounded position is
// added twice.
Float3 CornerSmoothing::raw_sum(std::size_t i) const {
    const Float3& own = units_[i / 3];
    Float3 sum{0, 0, 0};
    for (std::uint32_t corner = head_[bucket_[i]]; corner != kNoCorner; corner = next_[corner]) {
        if (!same_position(corner, i)) continue;
        const std::size_t s = corner / 3;
        if (dot(units_[s], own) >= kSmoothingCosine) {
            for (std::size_t c = 0; c < 3; ++c) sum[c] += raw_[s][c];
        }
    }
    return sum;
}

Float3 CornerSmoothing::normal(std::size_t i) {
    if (i >= corners_) return {0, 0, 0};
    const Float3 sum = raw_sum(i);
    // Happens when no neighbour passed the angle test, as for a triangle without area, or when the
    // sum cancels out. The triangle's own normal can itself be zero.
    if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f) return units_[i / 3];
    return unit(sum);
}

// Gives what `normal` gives for each listed corner. The shorter span sets the count and the rest
// of `out` is left alone. `sums_` is scratch space kept in the object, so two calls on one object
// must not overlap.
void CornerSmoothing::normals(std::span<const std::uint32_t> corners, std::span<Float3> out) {
    const std::size_t n = std::min(corners.size(), out.size());
    // The sums first, then their units four at a time; a corner whose sum
    // is zero takes its triangle's unit normal, one past the triangles none.
    sums_.resize(n);
    for (std::size_t k = 0; k < n; ++k) sums_[k] = corners[k] < corners_ ? raw_sum(corners[k]) : Float3{0, 0, 0};
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= n; k += 4) units4(sums_.data() + k, out.data() + k);
#endif
    for (; k < n; ++k) out[k] = unit(sums_[k]);
    // Runs after the units, which left zero for these corners. A sum that is tiny but not zero
    // keeps its zero vector, just as in `normal`.
    for (k = 0; k < n; ++k) {
        const Float3& sum = sums_[k];
        if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f) {
            out[k] = corners[k] < corners_ ? units_[corners[k] / 3] : Float3{0, 0, 0};
        }
    }
}

std::vector<Float3> smooth_corner_normals(std::span<const Float3> positions) {
    CornerSmoothing smoothing;
    smoothing.reset(positions);
    std::vector<Float3> out(positions.size());
    // Positions past the last whole triangle get a zero normal from the bounds check in `normal`.
    for (std::size_t i = 0; i < positions.size(); ++i) out[i] = smoothing.normal(i);
    return out;
}

// Accepts bright, warm colours: (220, 160, 150) passes since 220 >= 150 + 60, while white fails
// because its blue is as high as its red.
bool is_lamp_corner(const RenderCorner& c) {
    return (c.flags & 0x01) != 0 && (c.flags & 0x04) == 0 && c.colour[0] >= 200 && c.colour[1] >= 130 &&
           int{c.colour[0]} >= int{c.colour[2]} + 60;
}

// One pass in corner order: a corner joins the first cluster whose present mean is within reach,
// not the nearest, and clusters are never merged later. The result therefore depends on the order
// of the corners.
std::vector<LampCluster> find_lamp_clusters(std::span<const RenderCorner> corners) {
    std::vector<LampCluster> clusters;
    std::set<std::array<std::int16_t, 3>> seen;
    for (const RenderCorner& c : corners) {
        // The position is recorded only once the corner counts as a lamp, so an unlit corner at
        // the same place doesn't block it. Repeated positions count once, with the first one's
        // colour.
        if (!is_lamp_corner(c) || !seen.insert(c.position).second) continue;
        const Float3 p{float(c.position[0]), float(c.position[1]), float(c.position[2])};
        const Float3 colour{float(c.colour[0]), float(c.colour[1]), float(c.colour[2])};
        bool joined = false;
        for (LampCluster& k : clusters) {
            const float n = static_cast<float>(k.count);
            const Float3 d{p[0] - k.sum_x / n, p[1] - k.sum_y / n, p[2] - k.sum_z / n};
            const float squared = dot(d, d);
            if (!(squared <= kLampClusterReach * kLampClusterReach)) continue;
            // Measured from the mean before this corner moves it, and never reduced. With one
            // corner at x 0, a second at 10 gives radius 10 and moves the mean to 5.
            k.radius = std::max(k.radius, std::sqrt(squared));
            k.sum_x += p[0];
            k.sum_y += p[1];
            k.sum_z += p[2];
            k.sum_r += colour[0];
            k.sum_g += colour[1];
            k.sum_b += colour[2];
            ++k.count;
            joined = true;
            break;
        }
        if (!joined) clusters.push_back({p[0], p[1], p[2], colour[0], colour[1], colour[2], 1, 0.0f});
    }
    return clusters;
}

LampPoint lamp_from_cluster(const LampCluster& k) {
    const float n = static_cast<float>(k.count);
    // The floor of 1 avoids dividing by zero for black. Sums do as well as means, since the count
    // cancels: (400, 300, 100) gives (1, 0.75, 0.25).
    const float brightest = std::max({k.sum_r, k.sum_g, k.sum_b, 1.0f});
    LampPoint lamp;
    lamp.x = k.sum_x / n;
    lamp.y = k.sum_y / n + -64.0f;
    lamp.z = k.sum_z / n;
    lamp.r = k.sum_r / brightest;
    lamp.g = k.sum_g / brightest;
    lamp.b = k.sum_b / brightest;
    // A cluster of one corner has radius 0 and takes the minimum reach.
    lamp.reach = std::max(k.radius * 1.5f, kLampMinReach);
    lamp.count = k.count;
    return lamp;
}

std::vector<LampPoint> find_painted_lamps(std::span<const RenderCorner> corners) {
    std::vector<LampPoint> lamps;
    for (const LampCluster& k : find_lamp_clusters(corners)) {
        if (k.count >= kLampMinCorners) lamps.push_back(lamp_from_cluster(k));
    }
    return lamps;
}

std::vector<std::uint32_t> caster_mesh_words(std::span<const RenderCorner> corners) {
    std::vector<std::uint32_t> words;
    const std::size_t triangles = corners.size() / 3;
    words.reserve(triangles * 3 * kCasterWordsPerVertex);
    for (std::size_t t = 0; t < triangles; ++t) {
        // The first corner's flag decides for the whole triangle. A skipped triangle leaves no
        // gap, so places in the result don't match triangle numbers.
        if (corners[3 * t].flags & draw::kCornerCastsNoShadow) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const RenderCorner& c = corners[3 * t + k];
            // Positions and texture coordinates are stored as the bits of floats, the flags as a
            // plain integer. These six words a vertex must agree with `kCasterWordsPerVertex` and
            // with whatever reads the buffer.
            for (const std::int16_t v : c.position) words.push_back(std::bit_cast<std::uint32_t>(float(v)));
            words.push_back(std::bit_cast<std::uint32_t>(float(c.u)));
            words.push_back(std::bit_cast<std::uint32_t>(float(c.v)));
            words.push_back(c.flags);
        }
    }
    return words;
}

// Keeps one position for each corner, in order, so indices match the input; a 16-bit integer fits
// a float exactly.
std::vector<Float3> corner_positions(std::span<const RenderCorner> corners) {
    std::vector<Float3> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) out.push_back({float(c.position[0]), float(c.position[1]), float(c.position[2])});
    return out;
}

}  // namespace tw::remaster::light
