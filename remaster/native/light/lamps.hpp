#pragma once
// Per-model data of the lit look, computed from a model's corner records
// alone: a normal per corner smoothed across triangles that meet at one
// rounded position and bend by at most 50 degrees; the lamps the artists
// painted into the vertex colours (bright warm corners, clustered); and the
// model's shadow-casting triangles packed into a flat vertex list. Single
// precision throughout, in the order written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "assets/render_mesh.hpp"
#include "native/draw/element_rules.hpp"

namespace tw::remaster::light {

using assets::RenderCorner;
using draw::Float3;

// The cosine of 50 degrees: the largest bend two triangles' normals are
// smoothed across.
inline constexpr float kSmoothingCosine = 0.6427876f;

struct LampPoint {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0;
    float reach = 0;
    std::uint32_t count = 0;  // corners that formed the lamp
    float inner_radius = 0;   // 0 for painted lamps
    friend bool operator==(const LampPoint&, const LampPoint&) = default;
};

// Bright warm corners gathered within kLampClusterReach of their mean.
struct LampCluster {
    float sum_x = 0, sum_y = 0, sum_z = 0;
    float sum_r = 0, sum_g = 0, sum_b = 0;
    std::uint32_t count = 0;
    float radius = 0;  // the farthest a joining corner lay from the mean
    friend bool operator==(const LampCluster&, const LampCluster&) = default;
};

inline constexpr float kLampClusterReach = 160.0f;
inline constexpr std::uint32_t kLampMinCorners = 4;
inline constexpr float kLampMinReach = 220.0f;
inline constexpr std::size_t kCasterWordsPerVertex = 6;

// The raw normal (p2 - p0) x (p1 - p0) of each triangle in [first, end) of
// `positions` (three corners a triangle), written to out[t].
void face_normals(std::span<const Float3> positions, std::size_t first, std::size_t end, std::span<Float3> out);

// One normal per position, in corner order; corners past the last whole
// triangle get (0, 0, 0).
[[nodiscard]] std::vector<Float3> smooth_corner_normals(std::span<const Float3> positions);

// The same one corner at a time, for callers that need some corners only:
// the triangles' normals (raw and unit), the corners' rounded positions and
// their sorting into buckets by position are made once per set of positions,
// a corner's normal when asked for. The tables keep their room from one set to the
// next.
class CornerSmoothing {
  public:
    void reset(std::span<const Float3> positions);
    // The corner's smoothed normal, as `smooth_corner_normals` gives it.
    [[nodiscard]] Float3 normal(std::size_t corner);
    // The same for each of `corners` into `out` (as many as both hold),
    // several at a time.
    void normals(std::span<const std::uint32_t> corners, std::span<Float3> out);

  private:
    // The raw normals of the corner's position's triangles bent by at most
    // 50 degrees from its own, summed.
    [[nodiscard]] Float3 raw_sum(std::size_t corner) const;
    [[nodiscard]] bool same_position(std::size_t a, std::size_t b) const;

    std::size_t corners_ = 0;  // of whole triangles
    std::vector<Float3> raw_, units_, sums_;
    std::array<std::vector<std::int32_t>, 3> keys_;  // each corner's rounded x, y and z
    static constexpr std::uint32_t kNoCorner = UINT32_MAX;
    std::vector<std::uint32_t> bucket_, head_, next_;  // each corner's bucket, each bucket's first corner, the next
};

// Whether a corner's colour and flags make it part of a painted lamp.
[[nodiscard]] bool is_lamp_corner(const RenderCorner& corner);

// The clusters of lamp corners, in creation order (each position once).
[[nodiscard]] std::vector<LampCluster> find_lamp_clusters(std::span<const RenderCorner> corners);

// The lamp of a cluster: its mean raised 64 units, its colour scaled so the
// brightest channel is 1, its reach 1.5 x its radius but at least 220.
[[nodiscard]] LampPoint lamp_from_cluster(const LampCluster& cluster);

// A lamp for each cluster of at least four corners, 64 units above its mean.
[[nodiscard]] std::vector<LampPoint> find_painted_lamps(std::span<const RenderCorner> corners);

// Six words per corner of every triangle whose first corner casts a shadow:
// x, y, z, u, v as float bits, then the flags byte.
[[nodiscard]] std::vector<std::uint32_t> caster_mesh_words(std::span<const RenderCorner> corners);

// The corners' positions as floats, in order.
[[nodiscard]] std::vector<Float3> corner_positions(std::span<const RenderCorner> corners);

}  // namespace tw::remaster::light
