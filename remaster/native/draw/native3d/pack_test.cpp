/*
 * Checks the packing on the CPU alone, with no device. Each test builds small draw lists by hand,
 * packs them and compares vertices and ranges with values worked out from the placement formula.
 * The lit packer is checked against the plain one for the fields they share, then by itself for
 * water levels and shore slots.
 */
#include "native/draw/native3d/pack.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tw::remaster::draw {
namespace {

// Sets the screen position alone; a test that needs other fields fills them in afterwards.
SceneCorner corner(float x, float y, float depth) {
    SceneCorner c;
    c.screen = {x, y, depth};
    return c;
}

// At width 320 the pixel x = 0 lands on 2 x 0.5 / 320 - 1 = -0.996875, and x = 319.5 is exactly
// the right edge, 1. The last two cases show zero sizes taken as 1: with margin 1 the width
// becomes 3, and 2 x 1.5 / 3 - 1 is 0.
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
        // Stops the test here on a wrong size, since the checks below index the first vertex.
        ASSERT_EQ(packed.vertices.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[0], c.want_x) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[1], c.want_y) << c.name;
        EXPECT_FLOAT_EQ(packed.vertices[0].pos[2], c.want_z) << c.name;
    }
}

// Whole numbers this small are exact in a float, so plain equality is enough here.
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

// The empty object keeps its range, with the first index of the object after it, so ranges and
// objects stay matched by position. The two objects of atlas 5 are not merged, even though their
// vertices are neighbours.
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
    // Vertex 3 is the third object's first corner, at x = 2, which proves that the empty object
    // took up no vertices.
    EXPECT_FLOAT_EQ(packed.vertices[3].pos[0], 2.0f * 2.5f / 320.0f - 1.0f);
}

TEST(PackCasterVertices, CopiesAndWidens) {
    // 65,535 is the largest 16-bit value and still exact in a float.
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

// The lit look's vertex: the native fields, then world, normal, (fog,
// water, shore distance) and the triangle's shore slot; a water triangle's
// first corner opens a slot, water near a drawn reflection's level is 2.
TEST(PackLitVertices, NativeFieldsThenLightAndWater) {
    SceneDrawLists lists;
    lists.width = 320;
    lists.height = 224;
    // Gives one corner whose world height and water value vary; the rest is the same for all nine,
    // so the loop below can check it with constants.
    const auto lit = [](float x, float height, std::uint8_t water) {
        SceneCorner c = corner(x, 0, 100);
        c.world = {x, height, 7};
        c.normal = {0, -1, 0};
        c.fog = 0.25f;
        c.shore_distance = 12;
        c.water = water;
        c.shore[0] = {1, 2, 3, 4};
        return c;
    };
    // Three triangles in one object: a dry one, water at height 10 and water at height 3.
    lists.objects.push_back({{lit(0, 0, 0), lit(1, 0, 0), lit(2, 0, 0), lit(3, 10, 1), lit(4, 10, 1), lit(5, 10, 1),
                              lit(6, 3, 1), lit(7, 3, 1), lit(8, 3, 1)},
                             9,
                             0});
    // With the level at 10.5, height 10 is 0.5 away and becomes 2, while height 3 is 7.5 away and
    // stays 1.
    const LitScene packed = pack_lit_vertices(lists, 10.5f);
    const PackedScene native = pack_native_vertices(lists);
    ASSERT_EQ(packed.vertices.size(), 9u);
    EXPECT_EQ(packed.ranges, native.ranges);
    for (std::size_t k = 0; k < 9; ++k) {
        // `NativeVertex` has no padding (12 + 8 + 4 + 4 = 28 bytes), so comparing the bytes
        // compares just the fields.
        EXPECT_EQ(std::memcmp(&packed.vertices[k].native, &native.vertices[k], sizeof(NativeVertex)), 0) << k;
        EXPECT_EQ(packed.vertices[k].normal[1], -1.0f);
        EXPECT_EQ(packed.vertices[k].extra[0], 0.25f);
        EXPECT_EQ(packed.vertices[k].extra[2], 12.0f);
    }
    EXPECT_EQ(packed.vertices[0].extra[1], 0.0f);
    EXPECT_EQ(packed.vertices[3].extra[1], 2.0f);  // within 1.5 of the level
    EXPECT_EQ(packed.vertices[6].extra[1], 1.0f);
    // Two water triangles open two slots, one per triangle and not one per corner.
    ASSERT_EQ(packed.shores.size(), 2u);
    EXPECT_EQ(packed.shores[1][0], (std::array<float, 4>{1, 2, 3, 4}));
    // The dry triangle and the first water triangle both name slot 0.
    const std::uint32_t want_slots[] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(packed.vertices[k].shore_slot, want_slots[k]) << k;
    // Without a level the same water corner falls back to 1.
    EXPECT_EQ(pack_lit_vertices(lists, std::nullopt).vertices[3].extra[1], 1.0f);
}

}  // namespace
}  // namespace tw::remaster::draw
