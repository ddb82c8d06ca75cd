/*
 * Draws small synthetic frames through the compositor on a Vulkan device and compares the pictures
 * read back with ones computed on the CPU from the same VRAM. The tests share one patterned frame,
 * so a wrong offset, scale or margin shows as a wrong colour. Each test makes its own device and
 * ends by requiring an empty validation list, so API misuse fails a test even when its pixels are
 * right.
 */
#include "native/composite/compositor.hpp"

#include <gtest/gtest.h>

#include "native/play/tick_view.hpp"
#include "testing/validated_device.hpp"

#include <string>
#include <vector>

namespace tw::remaster::composite {
namespace {

constexpr std::uint16_t kWidth = 16, kHeight = 8;

using Gpu = testing::ValidatedDevice;

// A 16 x 8 display at (32, 16) whose every pixel differs.
takeover::TakeoverFrame pattern_frame() {
    takeover::TakeoverFrame f;
    f.vram.assign(takeover::kVramPixels, 0);
    // Five bits each of column, row and their sum. The display covers x & 31 from 0 to 15 and y &
    // 31 from 16 to 23, so no two of its 128 pixels match; its first, (32, 16), is 0 | 16 << 5 |
    // 16 << 10 = 16896.
    for (std::uint32_t y = 0; y < 512; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x)
            f.vram[y * 1024 + x] = static_cast<std::uint16_t>((x & 31) | (y & 31) << 5 | ((x + y) & 31) << 10);
    f.display_x = 32;
    f.draw_top = 16;
    f.display_width = kWidth;
    f.visible_height = kHeight;
    return f;
}

std::vector<std::uint8_t> read(const std::shared_ptr<gpu::Device>& d, gpu::Texture& t) {
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    return t.read_back(staging);
}

// The display picture written in place and uploaded through staging.
TEST(Compositor, DisplayPictureAtEveryScaleIsTheSoftwarePictureByBlocks) {
    Gpu g;
    ASSERT_TRUE(g.device);
    const takeover::TakeoverFrame f = pattern_frame();
    const takeover::DisplayPicture software =
        takeover::display_picture_rgba(f.vram.data(), 32, 16, kWidth, kHeight, false);
    for (const bool in_place : {true, false}) {
        Compositor c(g.device, in_place);
        // Both scales run on one compositor, so the second render also covers the change from 16 x
        // 8 targets to 64 x 32 ones.
        for (std::uint32_t s : {1u, 4u}) {
            const RenderedFrame r = c.render(nullptr, f, s, 0);
            ASSERT_EQ(r.width, kWidth * s);
            ASSERT_EQ(r.height, kHeight * s);
            EXPECT_EQ(r.scale, s);
            EXPECT_FALSE(r.scale_clamped);
            EXPECT_EQ(read(g.device, *r.picture), play::scale_nearest({kWidth, kHeight, software.rgba}, s).rgba)
                << "scale " << s << (in_place ? " in place" : " staged");
        }
    }
    // The streamed front() is evaluated only when the check fails, so it is not reached with an
    // empty list.
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(Compositor, MarginsAreBlackAndTheClearColourStandsAlone) {
    Gpu g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    takeover::TakeoverFrame f = pattern_frame();
    const takeover::DisplayPicture software =
        takeover::display_picture_rgba(f.vram.data(), 32, 16, kWidth, kHeight, false);
    // Scale 2 with margin 3 gives 2 * (16 + 2 * 3) = 44 columns: 6 black, 32 of picture, 6 black.
    // Rows get no margin.
    const RenderedFrame r = c.render(nullptr, f, 2, 3);
    ASSERT_EQ(r.width, 2u * (kWidth + 6));
    const std::vector<std::uint8_t> px = read(g.device, *r.picture);
    for (std::uint32_t x = 0; x < r.width; ++x) {
        const std::uint8_t* p = px.data() + 4 * (r.width * 5 + x);  // row 5 = display row 2
        const bool margin = x < 6 || x >= 6 + 2 * kWidth;
        // Columns 6 and 7 both map to display column 0, and column 37 to 15. The margins use index
        // 0 because x - 6 would wrap for x below 6.
        const std::uint8_t* want = software.rgba.data() + 4 * (kWidth * 2 + (margin ? 0 : (x - 6) / 2));
        const std::array<std::uint8_t, 4> got{p[0], p[1], p[2], p[3]};
        const std::array<std::uint8_t, 4> expected =
            margin ? std::array<std::uint8_t, 4>{0, 0, 0, 255} : std::array<std::uint8_t, 4>{want[0], want[1], want[2], 255};
        EXPECT_EQ(got, expected) << "column " << x;
    }

    // The leading 1 selects the clear colour over the display picture. Channels are expected cut
    // to 5 bits and widened again: 129 >> 3 = 16, then 16 << 3 | 16 >> 2 = 132, while 7 drops to
    // 0.
    f.background = {1, 255, 129, 7};
    const RenderedFrame cleared = c.render(nullptr, f, 1, 0);
    const std::vector<std::uint8_t> cp = read(g.device, *cleared.picture);
    for (std::size_t k = 0; k < cp.size(); k += 4) {
        ASSERT_EQ(cp[k], 255) << k;
        ASSERT_EQ(cp[k + 1], 132) << k;
        ASSERT_EQ(cp[k + 2], 0) << k;
        ASSERT_EQ(cp[k + 3], 255) << k;
    }
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(Compositor, NativeSceneOverTheBackgroundAndPicturesInTurn) {
    Gpu g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    const takeover::TakeoverFrame f = pattern_frame();
    // A red triangle over the left half's top: corners (0, 0), (8, 0), (0, 8) in display pixels.
    draw::SceneDrawLists lists;
    lists.width = kWidth;
    lists.height = kHeight;
    draw::DrawObject o;
    // The half pixel is taken off because a whole screen coordinate names a pixel's centre, not
    // its edge.
    for (const auto& [x, y] : {std::pair{-0.5f, -0.5f}, {7.5f, -0.5f}, {-0.5f, 7.5f}}) {
        draw::SceneCorner corner;
        corner.screen = {x, y, 100};
        corner.colour = {255, 0, 0};
        o.corners.push_back(corner);
    }
    lists.objects.push_back(o);
    const RenderedFrame first = c.render(&lists, f, 2, 0);
    const std::vector<std::uint8_t> px = read(g.device, *first.picture);
    const std::vector<std::uint8_t> mask = read(g.device, *first.mask);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return px.data() + 4 * (first.width * y + x); };
    EXPECT_EQ(at(1, 1)[0], 255);
    EXPECT_EQ(at(1, 1)[1], 0);
    EXPECT_EQ(at(1, 1)[2], 0);
    EXPECT_EQ(mask[2 * (first.width * 1 + 1)], 255);  // native coverage
    // Bottom right lies outside the triangle: the display picture.
    const takeover::DisplayPicture software =
        takeover::display_picture_rgba(f.vram.data(), 32, 16, kWidth, kHeight, false);
    const std::uint8_t* want = software.rgba.data() + 4 * (kWidth * 7 + 15);
    EXPECT_EQ(at(31, 15)[0], want[0]);
    EXPECT_EQ(at(31, 15)[1], want[1]);
    EXPECT_EQ(at(31, 15)[2], want[2]);
    EXPECT_EQ(mask[2 * (first.width * 15 + 31)], 0);

    const RenderedFrame second = c.render(&lists, f, 2, 0);
    const RenderedFrame third = c.render(nullptr, f, 2, 0);
    const RenderedFrame fourth = c.render(nullptr, f, 2, 0);
    // Three pictures take turns: the first three renders must differ, and the fourth comes back to
    // the first although its result is still held.
    EXPECT_NE(first.picture, second.picture);
    EXPECT_NE(second.picture, third.picture);
    EXPECT_NE(first.picture, third.picture);
    EXPECT_EQ(first.picture, fourth.picture);
    // With a replaced packet under a draw area of display rows 0 to 1, the
    // native 3D stays within target rows 0 to 3.
    takeover::TakeoverFrame replaced = f;
    replaced.has_replaced = 1;
    // The corners are inclusive VRAM positions: rows 16 and 17 are display rows 0 and 1. Target
    // row 4 is display row 2, where column 1 still lies inside the triangle, so only this limit
    // can bring the display picture back there.
    replaced.first_replaced_area = {32, 16, 47, 17};
    const RenderedFrame limited = c.render(&lists, replaced, 2, 0);
    const std::vector<std::uint8_t> lp = read(g.device, *limited.picture);
    EXPECT_EQ(lp[4 * (limited.width * 3 + 1)], 255);  // row 3: red
    EXPECT_EQ(lp[4 * (limited.width * 3 + 1) + 1], 0);
    const std::uint8_t* below = software.rgba.data() + 4 * (kWidth * 2);
    EXPECT_EQ(lp[4 * (limited.width * 4 + 1)], below[0]);  // row 4: the display picture
    EXPECT_EQ(lp[4 * (limited.width * 4 + 1) + 1], below[1]);
    const RenderedFrame rescaled = c.render(nullptr, f, 3, 0);
    EXPECT_EQ(rescaled.width, 3u * kWidth);
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(Compositor, ScaleFollowsTheDeviceLimit) {
    Gpu g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    ASSERT_GE(c.max_dimension(), 4096u);
    takeover::TakeoverFrame f = pattern_frame();
    f.display_width = 512;
    f.visible_height = 2;
    // A margin that puts scale 7 past the limit while a lower scale fits.
    const std::uint32_t margin = c.max_dimension() / 14;
    // With a limit of 4096 the margin is 292: scale 7 needs 7 * (512 + 584) = 7672 columns, scale
    // 3 only 3288. Two rows keep the height out of the choice.
    const ScaleChoice want = choose_scale(7, 512, 2, margin, c.max_dimension());
    ASSERT_TRUE(want.clamped);
    const RenderedFrame r = c.render(nullptr, f, 7, margin);
    EXPECT_EQ(r.scale, want.scale);
    EXPECT_TRUE(r.scale_clamped);
    EXPECT_LE(r.width, c.max_dimension());
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

}  // namespace
}  // namespace tw::remaster::composite
