#include "native/composite/frame_copies.hpp"

#include <gtest/gtest.h>

#include "emulator-core/gpu/raster/raster_test_support.hpp"
#include "native/composite/compositor.hpp"
#include "native/layer2d/frame/build.hpp"
#include "testing/validated_device.hpp"

namespace tw::remaster::composite::frame_copies_test {
namespace {

using corvane::raster_testing::command;
using corvane::raster_testing::uv;
using corvane::raster_testing::xy;

constexpr std::uint16_t kWidth = 32, kHeight = 16;

// A fresh frame of tick `tick` at display origin (0, y) that clears to
// (r, g, b) and draws one raw 15-bit rectangle over the display from the
// page at x 512, whose texels are 0 (transparent) unless something replaces them.
takeover::TakeoverFrame frame(std::uint64_t tick, std::uint16_t y, std::array<std::uint8_t, 3> clear) {
    takeover::TakeoverFrame f;
    f.fresh = 1;
    f.capture_tick = tick;
    f.vram.assign(takeover::kVramPixels, 0);
    f.draw_top = y;
    f.display_width = kWidth;
    f.visible_height = kHeight;
    f.background = {1, clear[0], clear[1], clear[2]};
    f.draw_env = {0xE1000000 | 8u | 2u << 7, 0xE2000000, 0xE3000000 | std::uint32_t{y} << 10,
                  0xE4000000 | (y + 15u) << 10 | 31u, 0xE5000000 | std::uint32_t{y} << 11, 0xE6000000};
    f.packets.push_back({{command(0x65, 0), xy(0, 0), uv(0, 0), 0x00100020u}, 0x80180000, 10, 0});
    return f;
}

std::array<std::uint8_t, 3> centre(Compositor& c, const std::shared_ptr<gpu::Device>& d,
                                   const takeover::TakeoverFrame& f, std::uint32_t s) {
    const layer2d::Layer2dOutput layer = layer2d::build_layer2d(f, {}, s, 0);
    const RenderedFrame r = c.render(nullptr, f, &layer, s, 0);
    gpu::Buffer staging(d, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    const std::vector<std::uint8_t> px = r.picture->read_back(staging);
    const std::uint8_t* p = px.data() + 4 * (std::size_t{r.width} * (r.height / 2) + r.width / 2);
    return {p[0], p[1], p[2]};
}

constexpr std::array<std::uint8_t, 3> kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

TEST(FrameCopies, TheBattleTransitionSamplesItsNativeCopy) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    EXPECT_EQ(centre(c, g.device, frame(1, 0, kRed), 2), kRed);
    // The game copies the frame at (0, 0) to (512, 0) and draws from there.
    takeover::TakeoverFrame b = frame(2, 256, kBlue);
    b.fresh = 0;  // the key of a list of a frame that is not fresh is its first move
    b.loading_moves = {{{0, 0, kWidth, kHeight}, 512, 0}};
    EXPECT_EQ(centre(c, g.device, b, 2), kRed);
    ASSERT_TRUE(c.frame_copies().has_frame_copy());
    EXPECT_EQ(*c.frame_copies().frame_copy_rect(), (VramRect{512, 0, kWidth, kHeight}));
    // The same list again leaves the copy as it was, though (0, 0) now holds another picture.
    takeover::TakeoverFrame green = frame(3, 0, kGreen);
    green.fresh = 0;
    green.packets.clear();
    green.loading_moves = b.loading_moves;
    EXPECT_EQ(centre(c, g.device, green, 2), kGreen);
    takeover::TakeoverFrame again = b;
    EXPECT_EQ(centre(c, g.device, again, 2), kRed);
    // A frame without loading moves drops it: the VRAM texels (transparent) again.
    EXPECT_EQ(centre(c, g.device, frame(4, 256, kBlue), 2), kBlue);
    EXPECT_FALSE(c.frame_copies().has_frame_copy());
    // A made frame of another scale is skipped.
    takeover::TakeoverFrame other = frame(5, 256, kBlue);
    other.loading_moves = {{{0, 0, kWidth, kHeight}, 512, 0}};
    EXPECT_EQ(centre(c, g.device, other, 3), kBlue);
    EXPECT_FALSE(c.frame_copies().has_frame_copy());
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

// The game moves a strip of its copy about: the same strip of the native
// copy moves.
TEST(FrameCopies, AStripMovedWithinTheCopyMovesInTheNativeCopy) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    // A red frame whose left half the game fills green.
    takeover::TakeoverFrame a = frame(1, 0, kRed);
    a.packets.push_back({{command(0x02, corvane::raster_testing::rgb(0, 255, 0)), xy(0, 0), xy(16, 16)}, 0x80190000, 5, 0});
    (void)centre(c, g.device, a, 2);
    takeover::TakeoverFrame b = frame(2, 256, kBlue);
    b.loading_moves = {{{0, 0, kWidth, kHeight}, 512, 0}};
    EXPECT_EQ(centre(c, g.device, b, 2), kRed);  // the centre shows the right half
    // The left strip of the copy (512, 0, 16, 16) moved over its right half.
    takeover::TakeoverFrame strip = frame(3, 256, kBlue);
    strip.loading_moves = {{{512, 0, 16, 16}, 528, 0}};
    EXPECT_EQ(centre(c, g.device, strip, 2), kGreen);
    EXPECT_TRUE(c.frame_copies().has_frame_copy());
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(FrameCopies, TheFrozenFrameStaysUntilItsVramChanges) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    Compositor c(g.device);
    EXPECT_EQ(centre(c, g.device, frame(10, 0, kRed), 1), kRed);
    // The field copies (0, 0) to (0, 256) and draws the copy with a frozen quad.
    takeover::TakeoverFrame b = frame(12, 256, kBlue);
    b.streamer_moves = {{{0, 0, kWidth, kHeight}, 0, 256}};
    b.frozen_addresses = {0x80180000};
    EXPECT_EQ(centre(c, g.device, b, 1), kRed);
    EXPECT_TRUE(c.frame_copies().has_frozen_frame());
    // No streamer moves and the same VRAM: kept.
    takeover::TakeoverFrame still = b;
    still.streamer_moves.clear();
    still.capture_tick = 13;
    EXPECT_EQ(centre(c, g.device, still, 1), kRed);
    EXPECT_TRUE(c.frame_copies().has_frozen_frame());
    // A write into its VRAM rectangle drops it at the next frame.
    still.vram[260 * 1024 + 3] = 0x1234;
    EXPECT_EQ(centre(c, g.device, still, 1), kBlue);
    EXPECT_FALSE(c.frame_copies().has_frozen_frame());
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(FrameCopies, StaleOrOtherScaleMadeFramesGiveNoFrozenFrame) {
    testing::ValidatedDevice g;
    ASSERT_TRUE(g.device);
    struct Case {
        const char* name;
        std::uint64_t made_tick, tick;
        std::uint32_t made_scale, scale;
        bool frozen;
    } cases[] = {
        {"six ticks older", 10, 16, 1, 1, true},
        {"seven ticks older", 10, 17, 1, 1, false},
        {"another scale", 10, 12, 2, 1, false},
    };
    for (const Case& k : cases) {
        Compositor c(g.device);
        (void)centre(c, g.device, frame(k.made_tick, 0, kRed), k.made_scale);
        takeover::TakeoverFrame b = frame(k.tick, 256, kBlue);
        b.streamer_moves = {{{0, 0, kWidth, kHeight}, 0, 256}};
        (void)centre(c, g.device, b, k.scale);
        EXPECT_EQ(c.frame_copies().has_frozen_frame(), k.frozen) << k.name;
    }
    EXPECT_TRUE(g.validation.empty()) << g.validation.front();
}

TEST(FrameCopies, VramHashFollowsTheRectanglesWords) {
    std::vector<std::uint16_t> vram(takeover::kVramPixels, 0);
    const std::vector<VramRect> rects{{1020, 510, 8, 8}};
    const std::uint64_t empty = vram_rects_hash(vram, rects);
    vram[511 * 1024 + 1023] = 1;  // inside, at the VRAM's corner
    EXPECT_NE(vram_rects_hash(vram, rects), empty);
    vram[511 * 1024 + 1023] = 0;
    vram[0] = 1;  // the rows and columns past the VRAM are not wrapped round
    EXPECT_EQ(vram_rects_hash(vram, rects), empty);
}

}  // namespace
}  // namespace tw::remaster::composite::frame_copies_test
