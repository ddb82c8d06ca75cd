#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <random>

#include "native/light/lamps.hpp"
#include "native/light/model_cache.hpp"

namespace tw::remaster::light {
namespace {

float dot(const Float3& a, const Float3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Two triangles sharing the edge (0,0,0)-(100,0,0), the second bent away
// from the first's plane by `degrees`. A's corner 0 lies at `a0`, B's corner
// 1 at `b1` (both at the origin unless moved).
std::vector<Float3> bent_pair(double degrees, Float3 a0 = {0, 0, 0}, Float3 b1 = {0, 0, 0}) {
    const double r = degrees * std::numbers::pi / 180.0;
    return {a0, {100, 0, 0}, {50, 0, 100},
            {100, 0, 0}, b1, {50, static_cast<float>(100 * std::sin(r)), static_cast<float>(-100 * std::cos(r))}};
}

TEST(LightNormals, SmoothingFollowsTheBend) {
    struct Case {
        double degrees;
        bool shared;
    };
    for (const Case c : {Case{0, true}, Case{40, true}, Case{49, true}, Case{51, false}, Case{60, false}}) {
        const std::vector<Float3> n = smooth_corner_normals(bent_pair(c.degrees));
        ASSERT_EQ(n.size(), 6u);
        // Corner 0 of A and corner 1 of B lie at the origin; A's far corner is A's alone.
        EXPECT_EQ(n[2], (Float3{0, 1, 0})) << c.degrees;
        EXPECT_EQ(n[0] == n[4], c.shared) << c.degrees;
        if (c.shared) {
            const double half = c.degrees / 2 * std::numbers::pi / 180.0;
            EXPECT_NEAR(dot(n[0], {0, 1, 0}), std::cos(half), 1e-6) << c.degrees;
        } else {
            EXPECT_NEAR(dot(n[0], {0, 1, 0}), 1.0, 1e-6) << c.degrees;
        }
    }
}

TEST(LightNormals, PositionsMeetWhenTheyRoundAlike) {
    struct Case {
        float a, b;
        bool meet;
    };
    const Case cases[] = {{10.5f, 11.0f, true}, {-10.5f, -11.0f, true}, {10.49f, 11.0f, false},
                          {10.5f, 10.0f, false}, {-10.5f, -10.0f, false}};
    for (const Case& c : cases) {
        const std::vector<Float3> n = smooth_corner_normals(bent_pair(30, {c.a, 0, 0}, {c.b, 0, 0}));
        EXPECT_EQ(n[0] == n[4], c.meet) << c.a << " " << c.b;
    }
}

// The smoothing by its definition: each corner sums, in corner order, the
// face normals of the triangles with a corner at its rounded position whose
// unit normals lie within 50 degrees of its own triangle's.
std::vector<Float3> plain_smoothing(const std::vector<Float3>& p) {
    const auto face = [&](std::size_t t) {
        const Float3 &p0 = p[3 * t], &p1 = p[3 * t + 1], &p2 = p[3 * t + 2];
        const Float3 a{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const Float3 b{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        return Float3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto unit = [](const Float3& n) {
        const float l = std::sqrt(dot(n, n));
        return l > 1e-12f ? Float3{n[0] / l, n[1] / l, n[2] / l} : Float3{0, 0, 0};
    };
    const auto key = [&](std::size_t i) {
        return std::array<long, 3>{std::lround(p[i][0]), std::lround(p[i][1]), std::lround(p[i][2])};
    };
    std::vector<Float3> out(p.size(), Float3{0, 0, 0});
    const std::size_t n = p.size() / 3 * 3;
    for (std::size_t i = 0; i < n; ++i) {
        const Float3 own = unit(face(i / 3));
        Float3 sum{0, 0, 0};
        for (std::size_t j = 0; j < n; ++j) {
            if (key(j) != key(i) || dot(unit(face(j / 3)), own) < kSmoothingCosine) continue;
            const Float3 f = face(j / 3);
            for (std::size_t c = 0; c < 3; ++c) sum[c] += f[c];
        }
        out[i] = sum[0] == 0.0f && sum[1] == 0.0f && sum[2] == 0.0f ? own : unit(sum);
    }
    return out;
}

TEST(LightNormals, GroupingMatchesThePlainSmoothingOnRandomMeshes) {
    std::mt19937 rng(58);
    for (int mesh = 0; mesh < 40; ++mesh) {
        // Corners picked from a few grid points (so that many meet) moved by
        // less than half a unit, and some anywhere.
        std::vector<Float3> p;
        const std::size_t corners = 3 * (1 + rng() % 60);
        for (std::size_t i = 0; i < corners; ++i) {
            const auto jitter = [&] { return static_cast<float>(static_cast<int>(rng() % 81) - 40) / 100.0f; };
            if (rng() % 8 == 0) {
                p.push_back({static_cast<float>(rng() % 2000) - 1000.5f, static_cast<float>(rng() % 7), 3.25f});
            } else {
                p.push_back({static_cast<float>(rng() % 4 * 50) + jitter(), static_cast<float>(rng() % 3 * 40) + jitter(),
                             static_cast<float>(rng() % 4 * 30) + jitter()});
            }
        }
        const std::vector<Float3> want = plain_smoothing(p);
        const std::vector<Float3> got = smooth_corner_normals(p);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i][c]), std::bit_cast<std::uint32_t>(want[i][c]))
                    << "mesh " << mesh << " corner " << i;
    }
}

// Asked a corner at a time or a list at a time, in any order, for some
// corners or all, the smoothing gives what the plain one gives, over one
// object reused for sets of several sizes, with positions inside and beyond
// the range rounded four at a time.
TEST(LightNormals, CornersAskedOneAtATimeMatchThePlainSmoothing) {
    std::mt19937 rng(5858);
    CornerSmoothing smoothing;
    for (int mesh = 0; mesh < 60; ++mesh) {
        std::vector<Float3> p;
        const std::size_t corners = 3 * (1 + rng() % (mesh % 3 == 0 ? 300 : 40)) + rng() % 3;
        // Some coordinates beyond 2^22, where floats step by halves, near
        // each other and near the limit.
        const float far[] = {4194304.5f, -4194304.5f, 4194303.5f, 4194305.0f, 5000000.5f, -5000001.0f};
        for (std::size_t i = 0; i < corners; ++i) {
            const auto jitter = [&] { return static_cast<float>(static_cast<int>(rng() % 81) - 40) / 100.0f; };
            p.push_back({static_cast<float>(rng() % 4 * 50) + jitter(), static_cast<float>(rng() % 3 * 40) + jitter(),
                         static_cast<float>(rng() % 4 * 30) + jitter()});
            if (mesh % 4 == 1 && rng() % 3 == 0) p.back()[rng() % 3] = far[rng() % 6];
        }
        const std::vector<Float3> want = plain_smoothing(p);
        smoothing.reset(p);
        const std::size_t asks = mesh % 2 == 0 ? 1 + rng() % 8 : corners * 2;
        for (std::size_t a = 0; a < asks; ++a) {
            const std::size_t i = rng() % (corners + 2);
            const Float3 got = smoothing.normal(i);
            const Float3 expected = i < want.size() ? want[i] : Float3{0, 0, 0};
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[c]), std::bit_cast<std::uint32_t>(expected[c]))
                    << "mesh " << mesh << " corner " << i << " ask " << a;
        }
        std::vector<std::uint32_t> listed(rng() % (corners + 3));
        for (auto& i : listed) i = static_cast<std::uint32_t>(rng() % (corners + 2));
        std::vector<Float3> got(listed.size());
        smoothing.normals(listed, got);
        for (std::size_t k = 0; k < listed.size(); ++k) {
            const Float3 expected = listed[k] < want.size() ? want[listed[k]] : Float3{0, 0, 0};
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[k][c]), std::bit_cast<std::uint32_t>(expected[c]))
                    << "mesh " << mesh << " listed " << k;
        }
    }
}

TEST(LightNormals, DegenerateAndLeftoverCorners) {
    std::vector<Float3> p{{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}, {1, 0, 0}};
    const std::vector<Float3> n = smooth_corner_normals(p);
    ASSERT_EQ(n.size(), 5u);
    for (const Float3& v : n) EXPECT_EQ(v, (Float3{0, 0, 0}));
    std::vector<Float3> raw(1);
    face_normals(bent_pair(0), 0, 1, raw);
    EXPECT_EQ(raw[0], (Float3{0, 10000, 0}));  // twice the area, not normalised
}

RenderCorner lamp_corner(std::int16_t x, std::int16_t y, std::int16_t z, draw::Rgb8 colour = {255, 160, 60},
                         std::uint8_t flags = 0x01) {
    RenderCorner c;
    c.position = {x, y, z};
    c.colour = colour;
    c.flags = flags;
    return c;
}

TEST(LightLamps, CandidateCorners) {
    struct Case {
        draw::Rgb8 colour;
        std::uint8_t flags;
        bool lamp;
    };
    const Case cases[] = {{{255, 140, 200}, 0x01, false}, {{210, 130, 150}, 0x01, true}, {{199, 200, 0}, 0x01, false},
                          {{200, 129, 0}, 0x01, false},   {{200, 130, 140}, 0x01, true}, {{255, 255, 0}, 0x00, false},
                          {{255, 255, 0}, 0x05, false},   {{255, 255, 0}, 0x0B, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(is_lamp_corner(lamp_corner(0, 0, 0, c.colour, c.flags)), c.lamp)
            << int(c.colour[0]) << "," << int(c.colour[1]) << "," << int(c.colour[2]) << " flags " << int(c.flags);
    }
}

TEST(LightLamps, ClustersBecomeLamps) {
    // Three corners make no lamp.
    const std::vector<RenderCorner> three{lamp_corner(0, 0, 0), lamp_corner(10, 0, 0), lamp_corner(0, 10, 0)};
    EXPECT_TRUE(find_painted_lamps(three).empty());
    EXPECT_EQ(find_lamp_clusters(three).size(), 1u);

    // Four within 160 make one, 64 units above their mean; a repeated
    // position counts once.
    std::vector<RenderCorner> four = three;
    four.push_back(lamp_corner(10, 10, 0));
    four.push_back(lamp_corner(10, 10, 0));
    const std::vector<LampPoint> lamps = find_painted_lamps(four);
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_EQ(lamps[0].x, 5.0f);
    EXPECT_EQ(lamps[0].y, 5.0f - 64.0f);
    EXPECT_EQ(lamps[0].count, 4u);
    EXPECT_EQ(lamps[0].r, 1.0f);
    EXPECT_EQ(lamps[0].g, 160.0f / 255.0f);
    EXPECT_EQ(lamps[0].b, 60.0f / 255.0f);
    EXPECT_EQ(lamps[0].inner_radius, 0.0f);
}

TEST(LightLamps, ClusterReachAndRadius) {
    // Exactly 160 from the mean joins; 161 starts a cluster of its own.
    const std::vector<RenderCorner> edge{lamp_corner(0, 0, 0), lamp_corner(160, 0, 0), lamp_corner(0, 0, 0),
                                         lamp_corner(-82, 0, 0)};
    const std::vector<LampCluster> k = find_lamp_clusters(edge);
    ASSERT_EQ(k.size(), 2u);  // mean after two is 80: -82 lies 162 away
    EXPECT_EQ(k[0].count, 2u);
    EXPECT_EQ(k[0].radius, 160.0f);
    EXPECT_EQ(find_lamp_clusters(std::vector<RenderCorner>{lamp_corner(0, 0, 0), lamp_corner(0, 0, 161)}).size(), 2u);

    struct Case {
        std::int16_t spread;
        float reach;
    };
    for (const Case c : {Case{100, 220.0f}, Case{146, 220.0f}, Case{147, 220.5f}, Case{150, 225.0f}}) {
        // The second corner sets the radius; the others join at the mean.
        const std::int16_t mid = c.spread / 2;
        const std::vector<RenderCorner> corners{lamp_corner(0, 0, 0), lamp_corner(c.spread, 0, 0),
                                                lamp_corner(mid, 0, 0), lamp_corner(mid, 1, 0)};
        const std::vector<LampPoint> lamps = find_painted_lamps(corners);
        ASSERT_EQ(lamps.size(), 1u) << c.spread;
        EXPECT_EQ(lamps[0].reach, c.reach) << c.spread;
    }
    // The reach of a cluster's radius (joining keeps radii within 160; the
    // rule itself goes on).
    for (const auto& [radius, reach] : {std::pair{100.0f, 220.0f}, std::pair{200.0f, 300.0f}}) {
        LampCluster k{0, 0, 0, 800, 400, 0, 4, radius};
        EXPECT_EQ(lamp_from_cluster(k).reach, reach) << radius;
        EXPECT_EQ(lamp_from_cluster(k).g, 0.5f);
    }
}

TEST(LightCasters, TrianglesThatCastShadows) {
    std::vector<RenderCorner> corners(7);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        corners[i].position = {static_cast<std::int16_t>(i), -1, 2};
        corners[i].u = static_cast<std::uint16_t>(10 + i);
        corners[i].v = 20;
        corners[i].flags = 0x08;
    }
    corners[1].flags = 0x02;  // not the first corner: the triangle stays
    corners[3].flags = 0x0A;  // the second triangle's first corner: left out
    const std::vector<std::uint32_t> words = caster_mesh_words(corners);
    ASSERT_EQ(words.size(), 3 * kCasterWordsPerVertex);  // the seventh corner is no triangle
    EXPECT_EQ(std::bit_cast<float>(words[6]), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(words[7]), -1.0f);
    EXPECT_EQ(std::bit_cast<float>(words[8]), 2.0f);
    EXPECT_EQ(std::bit_cast<float>(words[9]), 11.0f);
    EXPECT_EQ(std::bit_cast<float>(words[10]), 20.0f);
    EXPECT_EQ(words[11], 0x02u);
}

TEST(LightModelCache, EachResultIsBuiltOncePerAsset) {
    ModelCache cache;
    std::vector<RenderCorner> corners{lamp_corner(0, 0, 0), lamp_corner(10, 0, 0), lamp_corner(0, 0, 10)};
    const AssetRef chunk3 = assets::ChunkRef{3, 77};
    const AssetRef chunk4 = assets::ChunkRef{4, 77};
    const AssetRef model = assets::ModelRef{77};
    const AssetRef sky = assets::SkyCellRef{77};

    const Shared<Float3> a = model_corner_normals(cache, chunk3, corners);
    corners[2].position = {0, 0, -10};  // a second call must not rebuild
    const Shared<Float3> b = model_corner_normals(cache, chunk3, corners);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ((*a)[0], (Float3{0, 1, 0}));
    EXPECT_NE(model_corner_normals(cache, chunk4, corners).get(), a.get());
    EXPECT_NE(model_corner_normals(cache, model, corners).get(), a.get());
    EXPECT_NE(model_corner_normals(cache, sky, corners).get(), a.get());
    EXPECT_EQ(cache.normals_size(), 4u);

    int water_builds = 0, shore_builds = 0;
    const WaterBytesBuild water = [&](std::span<const RenderCorner> c) {
        ++water_builds;
        return std::vector<std::uint8_t>(c.size(), 1);
    };
    const ShoreRecordsBuild shore = [&](std::span<const RenderCorner> c, std::span<const std::uint8_t> w) {
        ++shore_builds;
        EXPECT_EQ(w.size(), c.size());
        return std::vector<water::ShoreRecord>(c.size());
    };
    for (int n = 0; n < 3; ++n) {
        const Shared<std::uint8_t> bytes = model_water_bytes(cache, model, corners, water);
        EXPECT_EQ(bytes->size(), 3u);
        EXPECT_EQ(model_shore_records(cache, model, corners, *bytes, shore)->size(), 3u);
        EXPECT_EQ(model_lamps(cache, model, corners)->size(), 0u);
        EXPECT_EQ(model_caster_mesh(cache, model, corners)->size(), 3 * kCasterWordsPerVertex);
    }
    EXPECT_EQ(water_builds, 1);
    EXPECT_EQ(shore_builds, 1);
    EXPECT_EQ(cache.water_size(), 1u);
    EXPECT_EQ(cache.shore_size(), 1u);
    EXPECT_EQ(cache.lamps_size(), 1u);
    EXPECT_EQ(cache.casters_size(), 1u);
}

}  // namespace
}  // namespace tw::remaster::light
