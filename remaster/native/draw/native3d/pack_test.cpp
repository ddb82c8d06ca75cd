#include "native/draw/native3d/pack.hpp"

#include <gtest/gtest.h>

namespace tw::remaster::draw {
namespace {

SceneCorner corner(float x, float y, float depth) {
    SceneCorner c;
    c.screen = {x, y, depth};
    return c;
}

TEST(PackNativeVertices, PositionsDepthAndFields) {
    struct Case {
        const char* name;
        std::uint32_t width, height, margin;
        float x, y, depth;
        float want_x, want_y, want_z;
    } cases[] = {
        {"top left of a 320 x 224 picture", 320, 224, 0, 0, 0, 0, -0.996875f, 1.0f - 1.0f / 224.0f, 0},
        {"a margin moves the picture right", 320, 224, 53, 0, 0, 32768, 2.0f * 53.5f / 426.0f - 1.0f,
         1.0f - 1.0f / 224.0f, 0.5f},
        {"depth 65,536 is the far end", 320, 224, 0, 319.5f, 223.5f, 65536, 1, -1, 1},
        {"depth beyond the far end", 320, 224, 0, 0, 0, 1.0e6f, -0.996875f, 1.0f - 1.0f / 224.0f, 1},
        {"negative depth", 320, 224, 0, 0, 0, -5, -0.996875f, 1.0f - 1.0f / 224.0f, 0},
        {"width and height 0 are taken as 1", 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"width 0 with a margin", 0, 0, 1, 0, 0, 0, 2.0f * 1.5f / 3.0f - 1.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SceneDrawLists lists;
        lists.width = c.width;
        lists.height = c.height;
        lists.margin = c.margin;
        lists.objects.push_back({{corner(c.x, c.y, c.depth)}, 9, 0});
        const PackedScene packed = pack_native_vertices(lists);
        ASSERT_EQ(packed.vertices.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[0], c.want_x) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[1], c.want_y) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[2], c.want_z) << c.name;
    }
}

TEST(PackNativeVertices, CopiesTexelColourFlagsAndBucket) {
    SceneDrawLists lists;
    lists.width = 320;
    lists.height = 224;
    SceneCorner c = corner(10, 20, 100);
    c.texture = {511, 7};
    c.colour = {255, 128, 3};
    c.flags = 0x85;
    c.bucket = 1234;
    lists.objects.push_back({{c}, 1, 0});
    const NativeVertex v = pack_native_vertices(lists).vertices.at(0);
    EXPECT_EQ(v.uv[0], 511.0f);
    EXPECT_EQ(v.uv[1], 7.0f);
    EXPECT_EQ(v.rgbf[0], 255);
    EXPECT_EQ(v.rgbf[1], 128);
    EXPECT_EQ(v.rgbf[2], 3);
    EXPECT_EQ(v.rgbf[3], 0x85);
    EXPECT_EQ(v.bucket, 1234.0f);
}

TEST(PackNativeVertices, OneRangePerObjectInOrderEmptyOnesIncluded) {
    SceneDrawLists lists;
    lists.width = 320;
    lists.height = 224;
    lists.objects.push_back({{corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0)}, 5, 0});
    lists.objects.push_back({{}, 6, 0});
    lists.objects.push_back({{corner(2, 2, 0), corner(3, 2, 0), corner(2, 3, 0)}, 5, 1});
    const PackedScene packed = pack_native_vertices(lists);
    EXPECT_EQ(packed.vertices.size(), 6u);
    const std::vector<DrawRange> want{{5, 0, 3}, {6, 3, 0}, {5, 3, 3}};
    EXPECT_EQ(packed.ranges, want);
    EXPECT_FLOAT_EQ(packed.vertices[3].pos[0], 2.0f * 2.5f / 320.0f - 1.0f);
}

TEST(PackCasterVertices, CopiesAndWidens) {
    const std::vector<CasterCorner> corners{{{1.5f, -2, 3}, 65535, 9, 0xFF}, {{0, 0, 0}, 0, 0, 0}};
    const std::vector<CasterVertex> out = pack_caster_vertices(corners);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].world[0], 1.5f);
    EXPECT_EQ(out[0].world[1], -2.0f);
    EXPECT_EQ(out[0].world[2], 3.0f);
    EXPECT_EQ(out[0].uv[0], 65535.0f);
    EXPECT_EQ(out[0].uv[1], 9.0f);
    EXPECT_EQ(out[0].flags, 0xFFu);
    EXPECT_EQ(out[1].flags, 0u);
    EXPECT_TRUE(pack_caster_vertices({}).empty());
}

}  // namespace
}  // namespace tw::remaster::draw
