/*
 * Renders small scenes into 4 x 4 targets on a real device and checks the pixel they leave, then
 * tests the splitting into draws and the buffer sizes without one. The pixel tests build objects
 * from triangles that cover the whole picture, so that one pixel, (1, 1), is enough to tell which
 * triangle won. `draw` packs, uploads, records and reads back, and `check_pixels` runs a table of
 * scenes through it with one shared pass. The device tests also expect the validation list to stay
 * empty.
 */
#include "native/draw/native3d/pass.hpp"

#include <gtest/gtest.h>

#include "testing/validated_device.hpp"

#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tw::remaster::draw {
namespace {

constexpr std::uint32_t kSize = 4;

using Gpu = testing::ValidatedDevice;

// What one pixel holds in the three targets. Order is the bucket plus 1, so 0 means that nothing
// was drawn there.
struct Pixel {
    std::array<std::uint8_t, 4> colour{};
    std::array<std::uint8_t, 2> mask{};
    float order = 0;
};

// A triangle over the whole 4 x 4 picture at `depth`.
DrawObject cover(std::uint64_t atlas, float depth, Rgb8 colour, std::uint8_t flags, std::uint32_t bucket,
                 std::array<std::uint16_t, 2> uv = {0, 0}) {
    // With size 4, -0.5 maps to the left or top edge (-1 or 1) and 7.5 to 2 x 8 / 4 - 1 = 3, or -3
    // going down. The triangle reaches past the picture, and its slanted side stays outside.
    DrawObject o;
    o.atlas = atlas;
    for (const auto& [x, y] : {std::pair{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}}) {
        SceneCorner c;
        c.screen = {x, y, depth};
        c.colour = colour;
        c.flags = flags;
        c.bucket = bucket;
        c.texture = uv;
        o.corners.push_back(c);
    }
    return o;
}

// `count` covers in one object, the k-th of colour `colour(k)`.
DrawObject run(std::uint32_t count, std::uint64_t atlas, float depth, Rgb8 (*colour)(std::uint32_t),
               std::uint8_t flags, std::uint32_t bucket) {
    // All the covers share one depth, so the last one should show: the depth test lets equal
    // values through.
    DrawObject o;
    o.atlas = atlas;
    for (std::uint32_t k = 0; k < count; ++k) {
        const DrawObject one = cover(atlas, depth, colour(k), flags, bucket);
        o.corners.insert(o.corners.end(), one.corners.begin(), one.corners.end());
    }
    return o;
}

// Draws the objects into targets cleared to grey (colour), 0 (mask, order)
// and 1.0 (depth); gives pixel (1, 1).
Pixel draw(const std::shared_ptr<gpu::Device>& d, NativeScenePass& pass, std::vector<DrawObject> objects) {
    SceneDrawLists lists;
    lists.width = kSize;
    lists.height = kSize;
    lists.objects = std::move(objects);
    // Comes before the commands are recorded, because `record` replays the draws that this call
    // makes.
    pass.upload(pack_native_vertices(lists));
    const VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    gpu::Texture colour(d, kSize, kSize, kColourFormat, usage);
    gpu::Texture mask(d, kSize, kSize, kMaskFormat, usage);
    gpu::Texture order(d, kSize, kSize, kOrderFormat, usage);
    gpu::Texture depth(d, kSize, kSize, kDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    d->run_commands([&](VkCommandBuffer cb) {
        for (gpu::Texture* t : {&colour, &mask, &order}) t->transition(cb, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        depth.transition(cb, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
        VkRenderingAttachmentInfo targets[3]{};
        // The order must match the formats the pipelines were built with: colour, mask, order.
        const gpu::Texture* colours[3] = {&colour, &mask, &order};
        for (int k = 0; k < 3; ++k) {
            targets[k].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            targets[k].imageView = colours[k]->view();
            targets[k].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            targets[k].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            targets[k].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        }
        // Grey 0.5 is stored as 127 or 128, which sets an untouched pixel apart from black and
        // from the drawn colours. The other two targets keep the zeroed clear value.
        for (int k = 0; k < 3; ++k) targets[0].clearValue.color.float32[k] = 0.5f;
        targets[0].clearValue.color.float32[3] = 1.0f;
        VkRenderingAttachmentInfo depth_target{.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
        depth_target.imageView = depth.view();
        depth_target.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
        depth_target.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        depth_target.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The far end, so a triangle at any depth within 0..1 passes against an empty picture.
        depth_target.clearValue.depthStencil.depth = 1.0f;
        VkRenderingInfo ri{.sType = VK_STRUCTURE_TYPE_RENDERING_INFO};
        ri.renderArea = {{0, 0}, {kSize, kSize}};
        ri.layerCount = 1;
        ri.colorAttachmentCount = 3;
        ri.pColorAttachments = targets;
        ri.pDepthAttachment = &depth_target;
        vkCmdBeginRendering(cb, &ri);
        gpu::set_viewport(cb, kSize, kSize);
        pass.record(cb);
        vkCmdEndRendering(cb);
    });
    // After the commands the images are in this layout, and the field is set to agree before
    // `read_back`.
    for (gpu::Texture* t : {&colour, &mask, &order}) t->layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    // A row is 4 texels of 4 bytes, so texel (1, 1) starts at byte 16 + 4 = 20. The order target
    // also has 4 bytes a texel; the mask has 2, so its texel starts at 10.
    const std::size_t at = 4 * kSize + 4;  // texel (1, 1), four bytes a texel
    Pixel out;
    std::memcpy(out.colour.data(), colour.read_back(staging).data() + at, 4);
    std::memcpy(out.mask.data(), mask.read_back(staging).data() + at / 2, 2);
    std::memcpy(&out.order, order.read_back(staging).data() + at, 4);
    return out;
}

// A scene drawn and the pixel it leaves at (1, 1).
struct PixelCase {
    const char* name;
    std::vector<DrawObject> objects;
    std::array<int, 3> colour;
    std::array<int, 2> mask;
    float order;
};

void check_pixels(const std::shared_ptr<gpu::Device>& d, NativeScenePass& pass, std::span<PixelCase> cases) {
    for (PixelCase& c : cases) {
        // The objects are moved out, so a table of cases can be run just once.
        const Pixel p = draw(d, pass, std::move(c.objects));
        // One step of tolerance allows for rounding, as in 50 x 255 / 128 = 99.6 or the grey of
        // 127.5.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.colour[k], c.colour[k], 1) << c.name << " channel " << k;
        // Holds even where nothing is drawn, because the colour target is cleared with alpha 1.
        EXPECT_EQ(p.colour[3], 255) << c.name;
        EXPECT_EQ(p.mask[0], c.mask[0]) << c.name;
        EXPECT_EQ(p.mask[1], c.mask[1]) << c.name;
        EXPECT_EQ(p.order, c.order) << c.name;
    }
}

TEST(NativeScenePass, WritesColourCoverageAndOrder) {
    Gpu g;
    // Leaves the test before a pass is built on a missing device.
    ASSERT_TRUE(g.device);
    NativeScenePass pass(g.device);
    // Atlas 1: two texels, (200, 100, 50) and (10, 220, 30); atlas 2: a texel of alpha 0.
    const std::vector<std::uint8_t> two{200, 100, 50, 255, 10, 220, 30, 255};
    pass.add_atlas(1, 2, 1, two);
    pass.add_atlas(2, 1, 1, std::vector<std::uint8_t>{90, 90, 90, 0});
    EXPECT_TRUE(pass.has_atlas(1));
    EXPECT_FALSE(pass.has_atlas(3));
    constexpr std::uint8_t kTextured = 1, kRaw = 4;
    // The expected order is the case's bucket plus 1 wherever something is drawn. In the modulated
    // case (200, 100, 50) times (64, 128, 255) / 128 gives about 100 in each channel. A texel
    // coordinate of (50, 9) in the 2 x 1 atlas reads its last texel. The two depth cases hold the
    // same pair of triangles in both orders, so the result can't come from drawing order.
    PixelCase cases[] = {
        {"untextured red is pure red; bucket 0 writes 1", {cover(0, 100, {255, 0, 0}, 0, 0)}, {255, 0, 0}, {255, 0}, 1},
        {"a raw texture shows the texel whatever the colour",
         {cover(1, 100, {7, 9, 11}, kTextured | kRaw, 41)}, {200, 100, 50}, {255, 0}, 42},
        {"texel x colour / 128, at most 1", {cover(1, 100, {64, 128, 255}, kTextured, 3)}, {100, 100, 100}, {255, 0}, 4},
        {"uv beyond the atlas reads the edge texel",
         {cover(1, 100, {128, 128, 128}, kTextured, 3, {50, 9})}, {10, 220, 30}, {255, 0}, 4},
        {"alpha 0 leaves no colour, mask or order", {cover(2, 100, {128, 128, 128}, kTextured, 3)}, {128, 128, 128},
         {0, 0}, 0},
        {"an atlas never uploaded samples the blank one",
         {cover(3, 100, {1, 2, 3}, kTextured | kRaw, 3)}, {255, 255, 255}, {255, 0}, 4},
        {"the nearer polygon wins drawn last",
         {cover(0, 30000, {255, 0, 0}, 0, 5), cover(0, 1000, {0, 255, 0}, 0, 9)}, {0, 255, 0}, {255, 0}, 10},
        {"the nearer polygon wins drawn first",
         {cover(0, 1000, {0, 255, 0}, 0, 9), cover(0, 30000, {255, 0, 0}, 0, 5)}, {0, 255, 0}, {255, 0}, 10},
        {"an empty object draws nothing", {DrawObject{}}, {128, 128, 128}, {0, 0}, 0},
    };
    check_pixels(g.device, pass, cases);
    // The largest scene has two triangles, 6 x 28 = 168 bytes, which fits the minimum of 256.
    EXPECT_EQ(pass.vertex_capacity(), 256u);
    // The message after `<<` is evaluated just on failure, so `front` is not called on an empty
    // list.
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(NativeScenePass, LongUntexturedRunsDrawTheSamePixels) {
    Gpu g;
    ASSERT_TRUE(g.device);
    NativeScenePass pass(g.device);
    pass.add_atlas(1, 2, 1, std::vector<std::uint8_t>{200, 100, 50, 255, 10, 220, 30, 255});
    pass.add_atlas(2, 1, 1, std::vector<std::uint8_t>{90, 90, 90, 0});
    constexpr std::uint8_t kTextured = 1, kRaw = 4;
    // The first case has 19 triangles, the last with k = 18 and red 180; any other red means the
    // order was lost. The second has exactly 16, the shortest run drawn apart, followed by a
    // nearer texel of alpha 0 that must leave the blue.
    PixelCase cases[] = {
        // Runs long enough for the untextured pipeline: at equal depth the
        // last polygon still wins, and a textured one after it still reads
        // its atlas and discards.
        {"a long untextured run keeps its order",
         {run(kPlainRunTriangles + 3, 0, 100, [](std::uint32_t k) { return Rgb8{std::uint8_t(10 * k), 7, 9}; }, 0,
              6)},
         {10 * (kPlainRunTriangles + 2), 7, 9}, {255, 0}, 7},
        {"a texel of alpha 0 after a long untextured run leaves it",
         {run(kPlainRunTriangles, 0, 100, [](std::uint32_t) { return Rgb8{0, 0, 255}; }, 0, 6),
          cover(2, 50, {128, 128, 128}, kTextured, 3)},
         {0, 0, 255}, {255, 0}, 7},
        {"a textured polygon after a long untextured run in one object",
         {[] {
             // The run carries atlas 1 although it samples nothing, so that one object, and thus
             // one range, holds both the run and the textured triangle and has to be split.
             DrawObject o = run(kPlainRunTriangles, 1, 100, [](std::uint32_t) { return Rgb8{0, 0, 255}; }, 0, 6);
             const DrawObject t = cover(1, 50, {7, 9, 11}, kTextured | kRaw, 41);
             o.corners.insert(o.corners.end(), t.corners.begin(), t.corners.end());
             return o;
         }()},
         {200, 100, 50}, {255, 0}, 42},
    };
    check_pixels(g.device, pass, cases);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(NativeScenePass, RunsOfUntexturedTrianglesDrawApartInOrder) {
    // Triangles as a string: 'u' untextured, 't' textured by the first
    // corner, 'l' untextured first corner with textured later ones.
    const auto range = [](PackedScene& scene, std::uint64_t atlas, const std::string& triangles,
                          std::uint32_t extra_vertices = 0) {
        // Taken before the vertices are added, so several calls on one scene give ranges that
        // follow each other.
        const auto first = static_cast<std::uint32_t>(scene.vertices.size());
        for (char c : triangles)
            for (int k = 0; k < 3; ++k) {
                NativeVertex v{};
                // Only the flags matter to the split, so positions and colours stay zero.
                v.rgbf[3] = c == 't' || (c == 'l' && k > 0) ? 1 : 0;
                scene.vertices.push_back(v);
            }
        for (std::uint32_t k = 0; k < extra_vertices; ++k) scene.vertices.push_back(NativeVertex{});
        scene.ranges.push_back({atlas, first, static_cast<std::uint32_t>(3 * triangles.size()) + extra_vertices});
    };
    // One string is just long enough to be drawn apart, the other a triangle short of it.
    const std::string run(kPlainRunTriangles, 'u'), short_run(kPlainRunTriangles - 1, 'u');
    const std::uint32_t n = 3 * kPlainRunTriangles;
    struct Case {
        const char* name;
        PackedScene scene;
        std::vector<NativeDraw> want;
    };
    std::vector<Case> cases;
    // `build` fills the scene inside the case, so each case starts from an empty one.
    const auto add = [&](const char* name, auto build, std::vector<NativeDraw> want) {
        Case c{name, {}, std::move(want)};
        build(c.scene);
        cases.push_back(std::move(c));
    };
    // Here n is 48, the vertices of the shortest run that gets its own draw.
    add("a whole untextured range", [&](PackedScene& s) { range(s, 5, run); }, {{5, 0, n, true}});
    add("a run too short stays whole", [&](PackedScene& s) { range(s, 5, short_run); }, {{5, 0, n - 3, false}});
    // Two textured triangles take vertices 0 to 5, so the run starts at 6 and the last triangle at
    // 54.
    add("textured around a run", [&](PackedScene& s) { range(s, 5, "tt" + run + "t"); },
        {{5, 0, 6, false}, {5, 6, n, true}, {5, 6 + n, 3, false}});
    add("the first corner decides", [&](PackedScene& s) { range(s, 5, std::string(kPlainRunTriangles, 'l')); },
        {{5, 0, n, true}});
    add("vertices short of a triangle go to the textured pipeline",
        [&](PackedScene& s) { range(s, 5, run, 2); }, {{5, 0, n, true}, {5, n, 2, false}});
    // 15 + 1 + 15 = 31 triangles stay in one draw of 93 vertices: the short runs are not added
    // together across the textured one.
    add("two short runs split by a textured triangle stay whole",
        [&](PackedScene& s) { range(s, 5, short_run + "t" + short_run); },
        {{5, 0, 3 * (2 * kPlainRunTriangles - 1), false}});
    // The empty range starts at 48 like the one after it and gives no draw.
    add("ranges stay apart and empty ones go",
        [&](PackedScene& s) {
            range(s, 5, run);
            range(s, 6, "");
            range(s, 7, "t");
        },
        {{5, 0, n, true}, {7, n, 3, false}});
    // The scene has no vertices at all, so no flags can be read and the range passes through
    // unsplit.
    add("a range past the vertices is drawn as given",
        [&](PackedScene& s) { s.ranges.push_back({5, 0, 9}); }, {{5, 0, 9, false}});
    for (const Case& c : cases) EXPECT_EQ(native_draws(c.scene), c.want) << c.name;
}

TEST(NativeScenePass, GrowCapacityIsAPowerOfTwoOfAtLeast256) {
    // Covers both sides of the minimum and an exact power of two, which must not be doubled. 3,000
    // vertices take 84,000 bytes, between 65,536 and 131,072.
    struct Case {
        VkDeviceSize bytes, want;
    } cases[] = {{0, 256}, {1, 256}, {256, 256}, {257, 512}, {28 * 3000, 131072}};
    for (const Case& c : cases) EXPECT_EQ(grow_capacity(c.bytes), c.want) << c.bytes;
}

}  // namespace
}  // namespace tw::remaster::draw
