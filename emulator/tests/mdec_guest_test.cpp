// A guest program decodes a frame of four colour macroblocks through DMA
// channels 0 and 1 (tables uploaded by DMA and by register writes) and one
// monochrome block through the data register, checking every pixel itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

TEST(MdecGuest, DecodesAFrameByDma) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "mdec_frame.exe");
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    ASSERT_TRUE(load_psx_exe(m, *image));
    const RunResult r = run_frames_to_done(m, 60);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "program did not finish";
    std::string values;
    for (std::uint16_t id = 1; id <= 10; ++id) {
        values += " " + std::to_string(id) + "=" + std::to_string(result(m, id));
    }
    EXPECT_EQ(result(m, 0), 0u) << "last failing check " << result(m, 250) << ":" << values;
    EXPECT_EQ(m.bus.mdec.macroblocks, 5u);
    EXPECT_EQ(m.bus.dma.channels[0].chcr & (1u << 24), 0u);
    EXPECT_EQ(m.bus.dma.channels[1].chcr & (1u << 24), 0u);
}

}  // namespace
}  // namespace corvane::testing
