// A guest program plays a looping voice through the reverb (DMA upload and
// read-back, key on, IRQ on the sample's address, key off) and the host
// checks what came out: the voice while it sounds, then the reverb tail
// alone after the voice is off.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "emulator-core/spu/spu.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

TEST(SpuGuest, PlaysAVoiceWithReverb) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "spu_voice_reverb.exe");
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    ASSERT_TRUE(load_psx_exe(m, *image));
    const RunResult r = run_frames_to_done(m, 120);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "program did not finish";
    std::string values;
    for (std::uint16_t id = 1; id <= 9; ++id) {
        values += " " + std::to_string(id) + "=" + std::to_string(result(m, id));
    }
    EXPECT_EQ(result(m, 0), 0u) << "last failing check " << result(m, 250) << ":" << values;

    const std::vector<SamplePair> out = spu_take_samples(m.bus.spu);
    ASSERT_GT(out.size(), 8000u);
    EXPECT_EQ(m.bus.spu.voices[0].phase, AdsrPhase::Off);
    // The last 1,024 frames come after the key-off: only the reverb sounds.
    std::int64_t tail = 0;
    for (std::size_t i = out.size() - 1024; i < out.size(); ++i) {
        tail += std::abs(out[i].left) + std::abs(out[i].right);
    }
    EXPECT_GT(tail, 1024 * 50) << "no reverb tail";
    // And the work area holds the reverb's delay lines.
    std::uint32_t written = 0;
    for (std::uint32_t a = 0xE128u * 8; a < 0x80000; a += 2) {
        written += (m.bus.spu.ram[a] | m.bus.spu.ram[a + 1]) != 0;
    }
    EXPECT_GT(written, 1000u);
}

}  // namespace
}  // namespace corvane::testing
