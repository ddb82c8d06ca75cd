#include "native/light/lamps.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <set>

#include "native/draw/transform.hpp"

namespace tw::remaster::light {
namespace {

float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Float3& a) { return std::sqrt(dot(a, a)); }

Float3 unit(const Float3& n) {
    const float l = length(n);
    if (!(l > 1e-12f)) return {0, 0, 0};
    return {n[0] / l, n[1] / l, n[2] / l};
}

bool same_key(const std::array<std::int32_t, 3>& a, const std::array<std::int32_t, 3>& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The position rounded half away from zero and held to 32 bits. Inside
// +-2^22 a float's difference from its truncation is exact, which decides
// the rounding as the library's would.
inline std::int32_t key_value(float v) {
    if (v > -4194304.0f && v < 4194304.0f) {
        const auto whole = static_cast<std::int32_t>(v);
        const float fraction = v - static_cast<float>(whole);
        return whole + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
    }
    return static_cast<std::int32_t>(draw::round_half_away_held(v, INT32_MIN, INT32_MAX));
}

}  // namespace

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

void CornerSmoothing::reset(std::span<const Float3> positions) {
    const std::size_t triangles = positions.size() / 3;
    raw_.resize(triangles);
    face_normals(positions, 0, triangles, raw_);
    units_.resize(triangles);
    for (std::size_t t = 0; t < triangles; ++t) units_[t] = unit(raw_[t]);

    // The corners grouped by rounded position, in corner order within one
    // position: each corner's run lists the triangles at its position in
    // corner order, so the sums add in that order. Positions get their group
    // from an open-addressed table, the groups their runs by counting.
    const std::size_t n = triangles * 3;
    corners_ = n;
    keys_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys_[i] = {key_value(positions[i][0]), key_value(positions[i][1]), key_value(positions[i][2])};
    }
    std::size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    constexpr std::uint32_t kEmpty = UINT32_MAX;
    slot_corner_.assign(slots, kEmpty);  // a corner of the slot's position
    group_.resize(n);
    group_size_.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::array<std::int32_t, 3>& k = keys_[i];
        std::uint64_t h = static_cast<std::uint32_t>(k[0]);
        h = h * 0x100000001B3ull ^ static_cast<std::uint32_t>(k[1]);
        h = h * 0x100000001B3ull ^ static_cast<std::uint32_t>(k[2]);
        std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & (slots - 1);
        while (slot_corner_[at] != kEmpty && !same_key(keys_[slot_corner_[at]], k)) at = (at + 1) & (slots - 1);
        if (slot_corner_[at] == kEmpty) {
            slot_corner_[at] = static_cast<std::uint32_t>(i);
            group_[i] = static_cast<std::uint32_t>(group_size_.size());
            group_size_.push_back(0);
        } else {
            group_[i] = group_[slot_corner_[at]];
        }
        ++group_size_[group_[i]];
    }
    group_start_.assign(group_size_.size() + 1, 0);
    for (std::size_t g = 0; g < group_size_.size(); ++g) group_start_[g + 1] = group_start_[g] + group_size_[g];
    order_.resize(n);
    fill_.assign(group_start_.begin(), group_start_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) order_[fill_[group_[i]]++] = static_cast<std::uint32_t>(i);
}

Float3 CornerSmoothing::normal(std::size_t i) const {
    if (i >= corners_) return {0, 0, 0};
    const std::size_t t = i / 3;
    Float3 sum{0, 0, 0};
    for (std::size_t r = group_start_[group_[i]]; r < group_start_[group_[i] + 1]; ++r) {
        const std::uint32_t s = order_[r] / 3;
        if (dot(units_[s], units_[t]) >= kSmoothingCosine) {
            for (std::size_t c = 0; c < 3; ++c) sum[c] += raw_[s][c];
        }
    }
    if (sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f) return units_[t];
    return unit(sum);
}

std::vector<Float3> smooth_corner_normals(std::span<const Float3> positions) {
    CornerSmoothing smoothing;
    smoothing.reset(positions);
    std::vector<Float3> out(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) out[i] = smoothing.normal(i);
    return out;
}

bool is_lamp_corner(const RenderCorner& c) {
    return (c.flags & 0x01) != 0 && (c.flags & 0x04) == 0 && c.colour[0] >= 200 && c.colour[1] >= 130 &&
           int{c.colour[0]} >= int{c.colour[2]} + 60;
}

std::vector<LampCluster> find_lamp_clusters(std::span<const RenderCorner> corners) {
    std::vector<LampCluster> clusters;
    std::set<std::array<std::int16_t, 3>> seen;
    for (const RenderCorner& c : corners) {
        if (!is_lamp_corner(c) || !seen.insert(c.position).second) continue;
        const Float3 p{float(c.position[0]), float(c.position[1]), float(c.position[2])};
        const Float3 colour{float(c.colour[0]), float(c.colour[1]), float(c.colour[2])};
        bool joined = false;
        for (LampCluster& k : clusters) {
            const float n = static_cast<float>(k.count);
            const Float3 d{p[0] - k.sum_x / n, p[1] - k.sum_y / n, p[2] - k.sum_z / n};
            const float squared = dot(d, d);
            if (!(squared <= kLampClusterReach * kLampClusterReach)) continue;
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
    const float brightest = std::max({k.sum_r, k.sum_g, k.sum_b, 1.0f});
    LampPoint lamp;
    lamp.x = k.sum_x / n;
    lamp.y = k.sum_y / n + -64.0f;
    lamp.z = k.sum_z / n;
    lamp.r = k.sum_r / brightest;
    lamp.g = k.sum_g / brightest;
    lamp.b = k.sum_b / brightest;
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
        if (corners[3 * t].flags & draw::kCornerCastsNoShadow) continue;
        for (std::size_t k = 0; k < 3; ++k) {
            const RenderCorner& c = corners[3 * t + k];
            for (const std::int16_t v : c.position) words.push_back(std::bit_cast<std::uint32_t>(float(v)));
            words.push_back(std::bit_cast<std::uint32_t>(float(c.u)));
            words.push_back(std::bit_cast<std::uint32_t>(float(c.v)));
            words.push_back(c.flags);
        }
    }
    return words;
}

std::vector<Float3> corner_positions(std::span<const RenderCorner> corners) {
    std::vector<Float3> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) out.push_back({float(c.position[0]), float(c.position[1]), float(c.position[2])});
    return out;
}

}  // namespace tw::remaster::light
