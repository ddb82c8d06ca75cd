#include "native/play/frame/wide_draws.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tw::remaster::play {
namespace {

scene::FixedTransform at(std::int32_t x, std::int32_t y, std::int32_t z) {
    return {{x, y, z}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
}

// A chunk whose groups are small triangles around the given points.
assets::ChunkEntry chunk(std::uint16_t id, std::vector<std::array<std::int16_t, 3>> points) {
    assets::ChunkEntry e;
    e.chunk = id;
    e.atlas_key = 900 + id;
    e.file_key = 40 + id;
    for (const auto& p : points) {
        e.mesh.group_ranges.push_back({static_cast<std::uint32_t>(e.mesh.corners.size()), 3});
        for (const auto& [dx, dz] : {std::pair{-10, -10}, {10, -10}, {-10, 10}}) {
            assets::RenderCorner c;
            c.position = {static_cast<std::int16_t>(p[0] + dx), p[1], static_cast<std::int16_t>(p[2] + dz)};
            e.mesh.corners.push_back(c);
        }
    }
    return e;
}

TEST(WideDraws, CulledGroupsAndExtraChunks) {
    // Chunk 72 (row 4, column 0) holds the camera; its draw stands 3,000
    // ahead with group 0 listed. Group 1 lies in a 16:9 margin (x 2,569 at
    // depth 3,000 with H 256: 2,048 + 53 x 3,000 / 256 = 2,669), group 2 far
    // to the side, group 3 8,000 deep: beyond the game's own distance.
    assets::AssetSet set;
    set.chunks[72] = chunk(72, {{0, 0, 0}, {2569, 0, 0}, {6000, 0, 0}, {0, 0, 5000}});
    set.chunks[0] = chunk(0, {{0, 0, 0}});  // row 0, straight ahead 16,384 away
    scene::CaptureRecord capture;
    capture.display_mode = 0;
    capture.projection_distance = 256;
    capture.camera = at(0, 0, 0);
    scene::ChunkDraw loaded;
    loaded.transform = at(0, 0, 0);
    loaded.chunk_id = 72;
    capture.chunks.push_back(loaded);
    assets::ResolvedScene scene;
    assets::SceneDraw d;
    d.asset = assets::ChunkRef{72, 112};
    d.transform = at(0, 0, 3000);
    d.groups = {0};
    d.id = 72;
    scene.scene_draws.push_back(d);

    EXPECT_FALSE(widen_world_draws(capture, scene, set, 4.0 / 3, 1).has_value());  // the game's own view
    scene::CaptureRecord no_world = capture;
    no_world.display_mode = 2;
    EXPECT_FALSE(widen_world_draws(no_world, scene, set, 16.0 / 9, 4).has_value());

    struct Case {
        double aspect, distance;
        std::vector<std::uint32_t> groups;
    } cases[] = {
        {16.0 / 9, 1, {0, 1}},     // wider at the game's distance
        {4.0 / 3, 2, {0, 3}},      // deeper at 4:3
        {16.0 / 9, 2, {0, 1, 3}},  // both; group 0 is never listed twice
    };
    for (const Case& k : cases) {
        const auto widened = widen_world_draws(capture, scene, set, k.aspect, k.distance);
        ASSERT_TRUE(widened.has_value()) << k.aspect << " " << k.distance;
        ASSERT_FALSE(widened->scene_draws.empty());
        EXPECT_EQ(widened->scene_draws[0].groups, k.groups) << k.aspect << " " << k.distance;
    }

    // At 32:9 and four times the distance chunk 0, which the game has not
    // loaded, is drawn with its group in view; chunks missing from the
    // asset set are not.
    const auto far = widen_world_draws(capture, scene, set, 32.0 / 9, 4);
    ASSERT_TRUE(far.has_value());
    ASSERT_EQ(far->scene_draws.size(), 2u);
    const assets::SceneDraw& extra = far->scene_draws[1];
    EXPECT_EQ(extra.id, 0);
    EXPECT_EQ(extra.tag, 255);
    EXPECT_EQ(extra.groups, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(extra.asset, (assets::AssetRef{assets::ChunkRef{0, 40}}));
    EXPECT_EQ(extra.atlas, 900u);
    EXPECT_EQ(extra.origin, (scene::Vec3i{0, 0, 16384}));
    EXPECT_EQ(extra.transform, at(0, 0, 16384));
    EXPECT_EQ(scene.scene_draws[0].groups, (std::vector<std::uint32_t>{0}));  // the tick's own scene is kept

    // A set without a file source asks for no chunk it lacks.
    load_extra_chunks(capture, set, 32.0 / 9, 4);
    EXPECT_EQ(set.chunks.size(), 2u);
}

TEST(WideDraws, AGroupsPositionIsTheMiddleOfItsBox) {
    const assets::ChunkEntry e = chunk(1, {{100, -7, 40}});
    EXPECT_EQ(group_position(e.mesh, 0), (std::array<std::int16_t, 3>{100, -7, 40}));
    EXPECT_FALSE(group_position(e.mesh, 1).has_value());
    assets::RenderMesh empty;
    empty.group_ranges.push_back({0, 0});
    EXPECT_FALSE(group_position(empty, 0).has_value());
    empty.group_ranges[0] = {0, 3};  // past the corners
    EXPECT_FALSE(group_position(empty, 0).has_value());
}

}  // namespace
}  // namespace tw::remaster::play
