/*
 * Turns corner records into world-space positions, normals and per-corner colours, and composes
 * and inverts the transforms that do it. The posed path runs in two stages over one buffer:
 * posed_positions fills it with model-space floats, then points_to_world rewrites it in place. The
 * heavier batch methods take four corners or eight values at a step where the build and CPU allow,
 * then hand their index to a scalar loop that finishes the tail, so both halves must round alike.
 * Nothing is kept between calls; the one object changed besides the outputs is the GTE passed to
 * gte_normal_colours.
 */
#include "native/draw/transform.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>

#include "native/draw/corner_lanes.hpp"
#endif

namespace tw::remaster::draw {
namespace {

// Command words for gte_execute. The low six bits pick the operation, 0x1E for NCS and 0x1B for
// NCCS; the bits above them are its options, so both words must be passed whole.
constexpr std::uint32_t kNcs = 0x4AC8041E;
constexpr std::uint32_t kNccs = 0x4B08041B;

}  // namespace

Transform compose_transform(const Transform& a, const Transform& b) {
    Transform out{};
#if defined(__SSE2__)
    // Row i of the result, with its translation as a fourth column, is
    // a[i][0] b'0 + a[i][1] b'1 + a[i][2] b'2 with b'k row k of b's rotation
    // and b's translation k after it, each element summed in the order
    // written below; then a's translation i is added to the fourth column
    // (and -0, which changes nothing, to the others). Two lanes a step.
    __m128d low[3], high[3];
    // b is loaded once, outside the row loop, since all three result rows combine the same rows of
    // b.
    for (std::size_t k = 0; k < 3; ++k) {
        low[k] = _mm_loadu_pd(b.rotation[k].data());
        // _mm_set_pd takes its high lane first, so the rotation's third column sits low and the
        // translation high; the two stores at the end of the row loop rely on that.
        high[k] = _mm_set_pd(b.translation[k], b.rotation[k][2]);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const __m128d a0 = _mm_set1_pd(a.rotation[i][0]), a1 = _mm_set1_pd(a.rotation[i][1]),
                      a2 = _mm_set1_pd(a.rotation[i][2]);
        const __m128d lo =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, low[0]), _mm_mul_pd(a1, low[1])), _mm_mul_pd(a2, low[2]));
        // The added constant is -0.0 because adding +0.0 would turn a -0 in the third column into
        // +0 and differ from the scalar branch.
        const __m128d hi = _mm_add_pd(
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, high[0]), _mm_mul_pd(a1, high[1])), _mm_mul_pd(a2, high[2])),
            _mm_set_pd(a.translation[i], -0.0));
        _mm_storeu_pd(out.rotation[i].data(), lo);
        // The high vector is split here: its low lane completes the rotation row, its high lane is
        // the finished translation element.
        _mm_store_sd(&out.rotation[i][2], hi);
        _mm_storeh_pd(&out.translation[i], hi);
    }
#else
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            out.rotation[i][j] =
                a.rotation[i][0] * b.rotation[0][j] + a.rotation[i][1] * b.rotation[1][j] + a.rotation[i][2] * b.rotation[2][j];
        }
        out.translation[i] = a.rotation[i][0] * b.translation[0] + a.rotation[i][1] * b.translation[1] +
                             a.rotation[i][2] * b.translation[2] + a.translation[i];
    }
#endif
    return out;
}

// Inverts a general 3x3 rotation part, so scaled matrices work too, not just orthonormal ones. For
// 2 on the diagonal each diagonal cofactor is 4 and the determinant 8, giving 0.5 on the diagonal.
std::optional<Transform> camera_to_world(const Transform& m) {
    const Matrix3x3d& r = m.rotation;
    // Cofactors: the adjugate is their transpose.
    Matrix3x3d cof{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Taking the other two rows and columns in cyclic order builds the cofactor's sign in, so
        // no alternating -1 is needed. For i = 0, j = 1 it gives r[1][2] r[2][0] - r[1][0]
        // r[2][2], already negated.
        const std::size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1];
        }
    }
    // Expansion along the first row, reusing its cofactors.
    const double det = r[0][0] * cof[0][0] + r[0][1] * cof[0][1] + r[0][2] * cof[0][2];
    // Written as a negated >= so that a NaN determinant is refused as well; a plain < would let it
    // through to the division.
    if (!(std::fabs(det) >= 1e-9)) return std::nullopt;
    Transform out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The swapped indices do the transposing that makes the adjugate out of the cofactors.
        for (std::size_t j = 0; j < 3; ++j) out.rotation[i][j] = cof[j][i] / det;
    }
    // Needs the finished inverse rotation, so it must come after the loop above.
    out.translation = camera_translation_inverse(out.rotation, m.translation);
    return out;
}

std::vector<Float3> posed_corners_to_world(std::span<const RenderCorner> corners, const PosedVertices& posed,
                                           const Transform& m) {
    std::vector<Float3> out;
    posed_corners_to_world(corners, posed, m, out);
    return out;
}

void posed_corners_to_world(std::span<const RenderCorner> corners, const PosedVertices& posed, const Transform& m,
                            std::vector<Float3>& out) {
    // This resizes `out` to the corner count, so the spans made from it on the next line have
    // equal lengths and no point is left untransformed.
    posed_positions(corners, posed, out);
    points_to_world(out, m, out);
}

void posed_positions(std::span<const RenderCorner> corners, const PosedVertices& posed, std::vector<Float3>& out) {
    // Resizing keeps the capacity of a reused vector; whatever old values remain are overwritten
    // below, as both loops write each element.
    out.resize(corners.size());
    // posed_position with the choice of list made once.
    const auto as_floats = [](const ShortVector& v) { return Float3{float(v[0]), float(v[1]), float(v[2])}; };
    // The test is whether a blended list was given, not whether it has entries: with an empty one
    // each corner falls back to its own position, and `captured` is not consulted.
    if (posed.interpolated) {
        const std::span<const Float3> vertices = *posed.interpolated;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            const std::size_t index = corners[k].relative_vertex;
            out[k] = index < vertices.size() ? vertices[index] : as_floats(corners[k].position);
        }
        return;
    }
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const std::size_t index = corners[k].relative_vertex;
        out[k] = as_floats(index < posed.captured.size() ? posed.captured[index] : corners[k].position);
    }
}

#if defined(TW_CORNER_LANES_AVX)
namespace {

// Four points a step in 256-bit lanes, each row's products summed in
// transform_point's order; returns how many points it did (a multiple of four).
__attribute__((target("avx"))) std::size_t points_to_world_avx(const Float3* points, std::size_t n, const Transform& m,
                                                                Float3* out) {
    // Each matrix element is spread over four lanes once, so that a step handles the same
    // component of four points together.
    __m256d rows[3][3];
    __m256d moves[3];
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) rows[r][c] = _mm256_set1_pd(m.rotation[r][c]);
        moves[r] = _mm256_set1_pd(m.translation[r]);
    }
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // All four points are read before any is stored, which is what lets `out` be the same
        // array as `points`.
        const CornerLanes lanes = corner_lanes(points + i);
        const __m256d px = _mm256_cvtps_pd(lanes.x);
        const __m256d py = _mm256_cvtps_pd(lanes.y);
        const __m256d pz = _mm256_cvtps_pd(lanes.z);
        __m128 world[3];
        for (std::size_t r = 0; r < 3; ++r) {
            const __m256d sum =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rows[r][0], px), _mm256_mul_pd(rows[r][1], py)),
                              _mm256_mul_pd(rows[r][2], pz));
            // The translation is added last and still in doubles; narrowing to float happens once,
            // at the end, as in the scalar loop.
            world[r] = _mm256_cvtpd_ps(_mm256_add_pd(sum, moves[r]));
        }
        store_corner_lanes(world[0], world[1], world[2], out + i);
    }
    // For n = 10 this returns 8, leaving points 8 and 9 to the caller's scalar loop.
    return i;
}

}  // namespace
#endif

void points_to_world(std::span<const Float3> points, const Transform& m, std::span<Float3> out) {
    const std::size_t n = std::min(points.size(), out.size());
    std::size_t i = 0;
#if defined(TW_CORNER_LANES_AVX)
    // The callee is compiled for AVX whatever the rest of the build targets, so the CPU must be
    // asked first; without AVX its instructions would fault. `i` then stays 0 and the loop below
    // does all the points.
    if (cpu_has_avx()) i = points_to_world_avx(points.data(), n, m, out.data());
#endif
    for (; i < n; ++i) {
        const Float3& p = points[i];
        // The whole result is computed before out[i] is written, so transforming in place is sound
        // here too.
        const Double3 w = transform_point(m, {double(p[0]), double(p[1]), double(p[2])});
        out[i] = {float(w[0]), float(w[1]), float(w[2])};
    }
}

std::vector<Float3> part_corner_input(std::span<const std::size_t> indices, std::span<const RenderCorner> corners,
                                      const PosedVertices& posed) {
    // Sized rather than reserved: the span overload called next writes only as many elements as
    // `out` already holds. The indices are not checked against `corners`, so they must be in
    // range.
    std::vector<Float3> out(indices.size());
    part_corner_input(indices, corners, posed, out);
    return out;
}

// Uses the position stored in the corner record and ignores relative_vertex, unlike
// posed_corners_to_world.
std::vector<Float3> corners_to_world(std::span<const RenderCorner> corners, const Transform& m) {
    std::vector<Float3> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) {
        const Double3 w = transform_point(m, {double(c.position[0]), double(c.position[1]), double(c.position[2])});
        out.push_back({float(w[0]), float(w[1]), float(w[2])});
    }
    return out;
}

std::vector<Float3> primitive_corner_input(std::span<const RenderCorner> corners,
                                           std::span<const std::size_t> corner_map) {
    // One element per map entry, so the span overload fills it completely; each entry must be a
    // valid index into `corners`.
    std::vector<Float3> out(corner_map.size());
    primitive_corner_input(corners, corner_map, out);
    return out;
}

std::vector<Rgb8> tinted_colours(std::span<const RenderCorner> corners, const Float3& tint) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) out.push_back(tinted_colour(c, tint));
    return out;
}

#if defined(__SSE2__)
namespace {

// round_held(product, 0, 255) of four products: a NaN or a value below zero
// gives 0, one above 255 gives 255, and between them the whole value is
// exact, so its truncation and the fraction left decide the rounding.
inline __m128i rounded_bytes(__m128 product) {
    // The operand order matters: _mm_max_ps returns its second operand when either is NaN. With
    // the two swapped, the NaN would pass on to the minimum and come out as 255.
    const __m128 held = _mm_min_ps(_mm_max_ps(product, _mm_setzero_ps()), _mm_set1_ps(255.0f));  // max gives 0 for NaN
    const __m128i whole = _mm_cvttps_epi32(held);
    // Halves go up: 2.5 leaves 0.5 and becomes 3, where the default conversion rounds to even and
    // gives 2. Adding 0.5 before truncating would not do either, as the sum for a value just under
    // a half can round up to the next whole number.
    const __m128 fraction = _mm_sub_ps(held, _mm_cvtepi32_ps(whole));
    // A true comparison is -1: subtracting it adds one.
    return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
}

}  // namespace
#endif

void tinted_colours(std::span<const RenderCorner> corners, std::span<const std::uint32_t> listed, const Float3& tint,
                    std::span<Rgb8> out) {
    const std::size_t n = std::min(listed.size(), out.size());
    std::size_t i = 0;
#if defined(__SSE2__)
    // A corner's colour and flags in a 32-bit lane, widened to a lane each
    // and multiplied by the tint (its flags by zero); the words are put
    // together in registers, not written and read back.
    static_assert(offsetof(RenderCorner, flags) == offsetof(RenderCorner, colour) + 3);
    // The zero in the fourth lane clears the flags byte that travels with each colour.
    const __m128 factors = _mm_setr_ps(tint[0], tint[1], tint[2], 0.0f);
    // Fetches three colour bytes and the flags after them as one word, which is why the assertion
    // above pins their layout. memcpy avoids any alignment or aliasing demand on the record.
    const auto word = [&](std::size_t k) {
        std::uint32_t w = 0;
        const auto* record = reinterpret_cast<const unsigned char*>(&corners[listed[k]]);
        std::memcpy(&w, record + offsetof(RenderCorner, colour), 4);
        return static_cast<int>(w);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i raw = _mm_setr_epi32(word(i), word(i + 1), word(i + 2), word(i + 3));
        // Interleaving with zero widens unsigned bytes to 16 bits, and again to 32 below, so a
        // channel of 200 stays 200 and does not turn negative.
        const __m128i low = _mm_unpacklo_epi8(raw, _mm_setzero_si128());
        const __m128i high = _mm_unpackhi_epi8(raw, _mm_setzero_si128());
        const __m128i channels[4] = {_mm_unpacklo_epi16(low, _mm_setzero_si128()),
                                     _mm_unpackhi_epi16(low, _mm_setzero_si128()),
                                     _mm_unpacklo_epi16(high, _mm_setzero_si128()),
                                     _mm_unpackhi_epi16(high, _mm_setzero_si128())};
        __m128i rounded[4];
        for (std::size_t k = 0; k < 4; ++k) {
            rounded[k] = rounded_bytes(_mm_mul_ps(_mm_cvtepi32_ps(channels[k]), factors));
        }
        // Both packs saturate, but the values are already within 0 to 255, so they pass unchanged.
        // The result holds four bytes per corner, in the corners' order.
        __m128i packed =
            _mm_packus_epi16(_mm_packs_epi32(rounded[0], rounded[1]), _mm_packs_epi32(rounded[2], rounded[3]));
        // Shifting by four bytes brings the next corner's colour into the low word that
        // _mm_cvtsi128_si32 reads.
        for (std::size_t k = 0; k < 4; ++k, packed = _mm_srli_si128(packed, 4)) {
            const RenderCorner& c = corners[listed[i + k]];
            // All four corners were multiplied regardless; one without a normal discards the
            // product and keeps its stored colour.
            if ((c.flags & kCornerHasNormal) == 0) {
                out[i + k] = c.colour;
            } else {
                const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
                out[i + k] = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                              static_cast<std::uint8_t>(rgb >> 16)};
            }
        }
    }
#endif
    // Finishes the last zero to three corners, or all of them without SSE2. rounded_bytes has to
    // match the rounding in tinted_colour, or a corner's colour would depend on its place in the
    // list.
    for (; i < n; ++i) out[i] = tinted_colour(corners[listed[i]], tint);
}

// The result has as many vertices as the shorter list. `t` is not clamped, so values outside 0 to
// 1 extrapolate; 0 gives the previous position and 1 the current one exactly, since differences of
// 16-bit values are exact in a float.
std::vector<Float3> blend_vertices(std::span<const ShortVector> previous, std::span<const ShortVector> current,
                                   float t) {
    const std::size_t n = std::min(previous.size(), current.size());
    std::vector<Float3> out(n);
    // The values one after another, x y z of each vertex, eight a step.
    static_assert(sizeof(ShortVector) == 6 && sizeof(Float3) == 12);
    const std::int16_t* from = previous.data() != nullptr ? previous[0].data() : nullptr;
    const std::int16_t* to = current.data() != nullptr ? current[0].data() : nullptr;
    // An empty vector has no element 0 to take the address from; the pointer stays null and
    // neither loop runs.
    float* blended = n != 0 ? out[0].data() : nullptr;
    const std::size_t values = 3 * n;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 step = _mm_set1_ps(t);
    // Doubling each 16-bit value into both halves of a lane and shifting right arithmetically
    // extends its sign: -3 is 0xFFFD, becomes 0xFFFDFFFD, then 0xFFFFFFFD, still -3.
    const auto widened = [](__m128i v, bool high) {
        const __m128i halves = high ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
        return _mm_cvtepi32_ps(_mm_srai_epi32(halves, 16));
    };
    // Steps ignore vertex boundaries: three vertices are nine values, so one step does eight and
    // the scalar loop does the last z.
    for (; i + 8 <= values; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        for (const bool high : {false, true}) {
            const __m128 fa = widened(a, high);
            // Same order of operations as the scalar loop: from 100 to 200 at t = 0.25, the
            // difference 100 is scaled to 25 and added to give 125.
            _mm_storeu_ps(blended + i + (high ? 4 : 0),
                          _mm_add_ps(fa, _mm_mul_ps(_mm_sub_ps(widened(b, high), fa), step)));
        }
    }
#endif
    for (; i < values; ++i) {
        const float a = from[i];
        blended[i] = a + (float(to[i]) - a) * t;
    }
    return out;
}

std::vector<Float3> normals_to_world(std::span<const Float3> normals, const Matrix3x3d& rotation) {
    std::vector<Float3> out(normals.size());
    normals_to_world(normals, rotation, out);
    return out;
}

#if defined(TW_CORNER_LANES_AVX)
namespace {

// normal_to_world of four normals a step in 256-bit lanes; returns how many
// it did (a multiple of four).
__attribute__((target("avx"))) std::size_t normals_to_world_avx(const Float3* normals, std::size_t n,
                                                                 const Matrix3x3d& rotation, Float3* out) {
    __m256d rows[3][3];
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) rows[r][c] = _mm256_set1_pd(rotation[r][c]);
    }
    // The same threshold as in normal_to_world; the two must stay equal or results would differ
    // between a block and the tail.
    const __m256d least = _mm256_set1_pd(1e-12);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const CornerLanes lanes = corner_lanes(normals + i);
        const __m256d nx = _mm256_cvtps_pd(lanes.x);
        const __m256d ny = _mm256_cvtps_pd(lanes.y);
        const __m256d nz = _mm256_cvtps_pd(lanes.z);
        __m256d turned[3];
        for (std::size_t r = 0; r < 3; ++r) {
            turned[r] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rows[r][0], nx), _mm256_mul_pd(rows[r][1], ny)),
                                      _mm256_mul_pd(rows[r][2], nz));
        }
        const __m256d length = _mm256_sqrt_pd(_mm256_add_pd(
            _mm256_add_pd(_mm256_mul_pd(turned[0], turned[0]), _mm256_mul_pd(turned[1], turned[1])),
            _mm256_mul_pd(turned[2], turned[2])));
        // The comparison's 64-bit lanes narrowed to 32: their low halves.
        const __m256d above = _mm256_cmp_pd(length, least, _CMP_GT_OQ);  // false for NaN too
        // Each 64-bit mask is all ones or all zeros, so either half will do; picking the even
        // 32-bit lanes of both halves gives one float-wide mask per normal, in order.
        const __m128 keep = _mm_shuffle_ps(_mm_castpd_ps(_mm256_castpd256_pd128(above)),
                                           _mm_castpd_ps(_mm256_extractf128_pd(above, 1)), _MM_SHUFFLE(2, 0, 2, 0));
        __m128 unit[3];
        for (std::size_t r = 0; r < 3; ++r) {
            // The division runs for every lane, even by a zero length; the mask then turns
            // whatever infinity or NaN came out into plain 0.
            unit[r] = _mm_and_ps(_mm256_cvtpd_ps(_mm256_div_pd(turned[r], length)), keep);
        }
        store_corner_lanes(unit[0], unit[1], unit[2], out + i);
    }
    return i;
}

}  // namespace
#endif

void normals_to_world(std::span<const Float3> normals, const Matrix3x3d& rotation, std::span<Float3> out) {
    const std::size_t n = std::min(normals.size(), out.size());
    std::size_t i = 0;
#if defined(TW_CORNER_LANES_AVX)
    // As in points_to_world, the count done comes back in `i` and the scalar loop carries on from
    // there.
    if (cpu_has_avx()) i = normals_to_world_avx(normals.data(), n, rotation, out.data());
#endif
    for (; i < n; ++i) out[i] = normal_to_world(normals[i], rotation);
}

// Applies the matrix itself, not its inverse transpose, so the result stays perpendicular to a
// moved surface only if the matrix is a rotation or scales evenly. Even scaling drops out in the
// division: (0, 0, 2) under the identity gives (0, 0, 1).
Float3 normal_to_world(const Float3& n, const Matrix3x3d& rotation) {
    const auto row = [&](std::size_t i) {
        return rotation[i][0] * double(n[0]) + rotation[i][1] * double(n[1]) + rotation[i][2] * double(n[2]);
    };
    const double x = row(0), y = row(1), z = row(2);
    const double length = std::sqrt(x * x + y * y + z * z);
    // The negated comparison also catches a NaN length, so a bad normal yields zeros and not NaN.
    if (!(length > 1e-12)) return {0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
    // x and y divided in one instruction, as each alone would be.
    alignas(16) double xy[2];
    _mm_store_pd(xy, _mm_div_pd(_mm_set_pd(y, x), _mm_set1_pd(length)));
    return {float(xy[0]), float(xy[1]), float(z / length)};
#else
    return {float(x / length), float(y / length), float(z / length)};
#endif
}

// `normals` runs parallel to `corners`, one entry per corner and not per vertex, and must reach
// each corner that has the normal flag. The GTE's data registers are left changed afterwards.
std::vector<Rgb8> gte_normal_colours(std::span<const RenderCorner> corners, std::span<const ShortVector> normals,
                                     corvane::Gte& gte) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const RenderCorner& c = corners[k];
        Rgb8 colour = c.colour;
        if (c.flags & kCornerHasNormal) {
            const ShortVector& n = normals[k];
            // x goes in the low half and y in the high half. The cast to 16 unsigned bits stops a
            // negative x from spreading its sign over y: -1 must contribute 0x0000FFFF.
            corvane::gte_write_data(gte, 0, std::uint32_t{static_cast<std::uint16_t>(n[0])} |
                                                std::uint32_t{static_cast<std::uint16_t>(n[1])} << 16);
            corvane::gte_write_data(gte, 1, static_cast<std::uint32_t>(n[2]));
            corvane::gte_write_data(gte, 6, pack_rgb(c.colour));
            // Vector and colour must be loaded before this. NCCS multiplies the light by the
            // corner's colour, NCS leaves that colour out.
            corvane::gte_execute(gte, (c.flags & kCornerUnlit) ? kNcs : kNccs);
            // Register 22 is the newest entry of the GTE's colour queue, where the command just
            // run put its result; red is in the low byte.
            const std::uint32_t rgb = corvane::gte_read_data(gte, 22);
            colour = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb >> 16)};
        }
        out.push_back(colour);
    }
    return out;
}

std::vector<Rgb8> arena_light_colours(std::span<const RenderCorner> corners, std::span<const ShortVector> posed,
                                      const ArenaLight& light, const Rgb8& base) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) {
        const ShortVector& p = c.relative_vertex < posed.size() ? posed[c.relative_vertex] : c.position;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // The offset is added, so the light's centre is where the position equals the negated
            // offset. The sum is cut to 16 bits and wraps: 30000 + 10000 becomes -25536.
            const auto d = static_cast<std::int16_t>(light.offset[i] + p[i]);
            // Each square is at most 2^30 and fits a signed int, but three of them reach 3 x 2^30,
            // which only fits unsigned.
            sum += static_cast<std::uint32_t>(std::int32_t{d} * d);
        }
        // Shifted while unsigned, so the top bit is not taken for a sign; the result is at most
        // 3145728 and converts cleanly.
        const auto d = static_cast<std::int32_t>(sum >> 10);
        Rgb8 colour = light.colour;
        if (!(d < light.radius)) {
            // Subtracted as unsigned so that an extreme radius wraps instead of overflowing a
            // signed int.
            const std::int32_t k = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) -
                                                             static_cast<std::uint32_t>(light.radius));
            for (std::size_t i = 0; i < 3; ++i) {
                // Each channel loses one per unit past the radius and stops at `base`. With radius
                // 40 and d = 70, k is 30: a channel of 200 becomes 170, or 180 if that is its
                // base. Inside the radius `base` plays no part, even where it is brighter.
                colour[i] = static_cast<std::uint8_t>(std::max<std::int32_t>(std::int32_t{light.colour[i]} - k, base[i]));
            }
        }
        out.push_back(colour);
    }
    return out;
}

// The two vectors have equal length and matching indices; the third word of each triple is
// dropped.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_gte_words(
    std::span<const std::array<std::uint32_t, 3>> triples) {
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
    out.first.reserve(triples.size());
    out.second.reserve(triples.size());
    for (const auto& t : triples) {
        out.first.push_back(t[0]);
        out.second.push_back(t[1]);
    }
    return out;
}

}  // namespace tw::remaster::draw
