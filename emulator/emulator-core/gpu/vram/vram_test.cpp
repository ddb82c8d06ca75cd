// VRAM rectangle fill: clamped corners, inclusive.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator-core/gpu/vram/vram.hpp"

namespace corvane {
namespace {

// Scans the whole of VRAM, so a pixel written outside the expected rectangle fails the test just
// as a missing one does.
std::size_t count(const Vram& v, std::uint16_t value) {
    return static_cast<std::size_t>(std::count(v.get(), v.get() + kVramWords, value));
}

TEST(VramRect, FillClampsInsteadOfClipping) {
    struct Case {
        std::uint16_t x0, y0, x1, y1;
        std::size_t words;
        std::uint32_t probe_x, probe_y;  // a pixel that must be filled, when words > 0
    };
    // Clamping comes before the order check: 2000 to 1500 is reversed, yet both ends clamp to 1023
    // and one word is filled, while 10 to 5 stays reversed and fills nothing.
    for (const Case c : {Case{3, 4, 3, 4, 1, 3, 4}, Case{1020, 0, 2000, 0, 4, 1023, 0},
                         Case{1500, 7, 1600, 7, 1, 1023, 7}, Case{10, 0, 5, 0, 0, 0, 0},
                         Case{2000, 9, 1500, 9, 1, 1023, 9}, Case{0, 600, 0, 550, 1, 0, 511},
                         Case{0, 0, 1023, 511, kVramWords, 1023, 511}}) {
        Vram v = new_vram();
        vram_fill_rect(v, c.x0, c.y0, c.x1, c.y1, 0x1234);
        EXPECT_EQ(count(v, 0x1234), c.words) << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
        if (c.words > 0) {
            EXPECT_EQ(v.at(c.probe_x, c.probe_y), 0x1234);
        }
    }
}

}  // namespace
}  // namespace corvane
