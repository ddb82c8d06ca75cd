/*
 * Checks the tick's picture steps, view numbers, layer flags, animation clock and fallback picture
 * against values worked out by hand. The picture tests build a tiny image whose pixels all differ,
 * enlarge it, and follow single pixels to their place in the target.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native/play/tick_view.hpp"

namespace tw::remaster::play {
namespace {

TEST(TickView, PicturesOfATick) {
    struct Case {
        std::uint32_t fps;
        bool page_changed;
        std::vector<double> steps;
    };
    // The steps are halves and quarters, which doubles hold exactly, so plain equality is enough.
    // A rate of 0 still yields one picture.
    const Case cases[] = {{30, false, {1.0}},
                          {60, false, {0.5, 1.0}},
                          {120, false, {0.25, 0.5, 0.75, 1.0}},
                          {120, true, {1.0}},
                          {0, false, {1.0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps);
        EXPECT_EQ(picture_steps(c.fps, c.page_changed), c.steps);
    }
}

TEST(TickView, MarginDistanceAndLayerFlags) {
    EXPECT_EQ(frame_margin(4.0 / 3, 320), 0u);
    // 16:9 is a third wider than 4:3: 320 / 3 is 106.7, or 53.3 on each side. For 512 the same sum
    // gives 85.3.
    EXPECT_EQ(frame_margin(16.0 / 9, 320), 53u);
    EXPECT_EQ(frame_margin(16.0 / 9, 512), 85u);
    EXPECT_EQ(frame_margin(std::numeric_limits<double>::quiet_NaN(), 512), 0u);
    EXPECT_EQ(draw_distance_units(1), 12288u);
    EXPECT_EQ(draw_distance_units(4), 49152u);
    // Infinity comes back as the distance 1 result, not as the saturated maximum.
    EXPECT_EQ(draw_distance_units(std::numeric_limits<double>::infinity()), 12288u);

    struct Flags {
        const char* what;
        std::uint8_t hide;
        bool shadows, scene;
        std::uint32_t scale;
        bool blended;
        std::uint32_t margin, want;
    };
    // The first three rows share the answer 0x3 and differ only in the two switches that let it
    // through. The later rows set it to 0, so the result shows the tested flag alone.
    const Flags cases[] = {
        {"scale 1 alone, 4:3", 0x3, true, true, 1, false, 0, 0x3},
        {"shadows off", 0x3, false, true, 1, false, 0, 0},
        {"no native scene", 0x3, true, false, 1, false, 0, 0},
        {"fine detail", 0, true, true, 2, false, 0, kLayerFineDetail},
        {"a blend is always fine", 0, true, true, 1, true, 0, kLayerFineDetail},
        {"margins", 0, true, true, 1, false, 53, kLayerMargins},
    };
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layer2d_flags(c.hide, c.shadows, c.scene, c.scale, c.blended, c.margin), c.want);
    }
}

// 60 ticks x 0.033732501 s make 2.02395 s, within the tolerance of 2.024.
TEST(TickView, AnimationClockRunsInGameTicks) {
    // A tick is two fields at 59.29 Hz: 60 ticks are 2.024 s, not 1.001.
    EXPECT_NEAR(animation_seconds(60, 60, 1.0), 2.024, 0.0005);
    // Both sides stand at tick 60: 59 + 1 x 1 on the left, and 60 + 0.25 x 0 on the right, where x
    // has no effect.
    EXPECT_FLOAT_EQ(animation_seconds(59, 60, 1.0), animation_seconds(60, 60, 0.25));
    EXPECT_FLOAT_EQ(animation_seconds(0, 2, 0.5), static_cast<float>(33'732'501e-9));
    EXPECT_EQ(animation_seconds(0, 0, 1.0), 0.0f);
}

// The first two bytes rise with the pixel index, so a 2 by 2 picture starts its pixels with 10,
// 11, 12 and 13 and a misplaced one shows.
RgbaPicture picture(std::uint32_t w, std::uint32_t h) {
    RgbaPicture p{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) {
        for (std::uint8_t c : {std::uint8_t(10 + i), std::uint8_t(100 + i), std::uint8_t(200), std::uint8_t(255)}) {
            p.rgba.push_back(c);
        }
    }
    return p;
}

TEST(TickView, SoftwarePicture) {
    const RgbaPicture p = picture(2, 2);
    const RgbaPicture s = scale_nearest(p, 2);
    ASSERT_EQ(s.width, 4u);
    ASSERT_EQ(s.height, 4u);
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            // Comparing the first byte is enough, as it differs for every source pixel.
            EXPECT_EQ(s.rgba[(y * 4 + x) * 4], p.rgba[((y / 2) * 2 + x / 2) * 4]) << x << "," << y;
        }
    }
    EXPECT_EQ(scale_nearest(p, 0), p);

    // Returns all four bytes, so the comparisons cover alpha too. The position must lie inside the
    // picture.
    auto pixel = [](const RgbaPicture& q, std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * q.width + x) * 4;
        return std::vector<std::uint8_t>(q.rgba.begin() + at, q.rgba.begin() + at + 4);
    };
    const std::vector<std::uint8_t> black{0, 0, 0, 255};
    {
        SCOPED_TRACE("offsets 1, 1 at scale 2: black above and left, the rest cut off");
        // Offset 1 at scale 2 moves the picture by two pixels, so only its upper left 2 by 2 block
        // still fits the 4 by 4 target.
        const RgbaPicture out = place_software_picture(s, 2, 2, 1, 1, 2);
        ASSERT_EQ(out.width, 4u);
        EXPECT_EQ(pixel(out, 0, 0), black);
        EXPECT_EQ(pixel(out, 1, 3), black);
        EXPECT_EQ(pixel(out, 2, 2), pixel(s, 0, 0));
        EXPECT_EQ(pixel(out, 3, 3), pixel(s, 1, 1));
    }
    {
        SCOPED_TRACE("a negative offset moves the picture left");
        // Two columns are cut off at the left, which leaves target columns 2 and 3 without a
        // source.
        const RgbaPicture out = place_software_picture(s, 2, 2, -1, 0, 2);
        EXPECT_EQ(pixel(out, 0, 0), pixel(s, 2, 0));
        EXPECT_EQ(pixel(out, 2, 0), black);
    }
    {
        SCOPED_TRACE("from a frame, whose horizontal offset is kept in 32 bits");
        takeover::TakeoverFrame f;
        f.picture = {2, 2, p.rgba};
        // Stored as 0xFFFFFFFF, which software_picture must read back as -1 to match the direct
        // call.
        f.display_x_offset = static_cast<std::uint32_t>(-1);
        f.top_offset = 0;
        EXPECT_EQ(software_picture(f, 2), place_software_picture(s, 2, 2, -1, 0, 2));
    }
}

}  // namespace
}  // namespace tw::remaster::play
