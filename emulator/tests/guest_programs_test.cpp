// Guest programs run on a whole machine and check their own results; the
// harness reads the failure count (id 0) and the values they reported.

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "harness/word_programs.hpp"

namespace corvane::testing {
namespace {

// Lists the reported values in hex, then the printed text lines, each in the order the port holds
// them, for the failure messages of expect_passed. Markers of other codes are left out.
std::string describe(const GuestMachine& m) {
    std::string s;
    const DebugMarkerPort& port = *m.bus.debug_port;
    for (std::size_t i = 0; i < port.marker_count(); ++i) {
        const DebugMarker& mk = port.marker(i);
        if (mk.code == kMarkerValue) {
            s += "  id " + std::to_string(mk.id) + " = 0x" + [&] {
                char buf[16];
                std::snprintf(buf, sizeof buf, "%08x", mk.argument);
                return std::string(buf);
            }() + "\n";
        }
    }
    for (const std::string& line : text_lines(m)) {
        s += "  text: " + line + "\n";
    }
    return s;
}

void expect_passed(const GuestMachine& m, const RunResult& r) {
    // The checks go from cause to effect: an emulator error, then a run that used up its budget,
    // then a program that never reported id 0. A failure count of 0 is a pass only once that
    // report is known to exist.
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "program did not finish after " << r.instructions << " instructions\n" << describe(m);
    ASSERT_TRUE(reported(m, 0));
    EXPECT_EQ(result(m, 0), 0u) << "failed checks; last failing id " << result(m, 250) << "\n" << describe(m);
}

// Programs built by the cross toolchain, loaded as PS-X EXE images.
class AssembledProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(AssembledProgram, PassesItsOwnChecks) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / (std::string(GetParam()) + ".exe"));
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    ASSERT_TRUE(load_psx_exe(m, *image));
    // Runs whole frames through cpu_run_frame, while the word programs in
    // DelaySlotsPassWithoutTheToolchain go one cpu_step at a time through run_to_done.
    const RunResult r = run_frames_to_done(m);
    expect_passed(m, r);
}

INSTANTIATE_TEST_SUITE_P(Guest, AssembledProgram,
                         ::testing::Values("delay_slots", "exceptions", "timer_irq", "gte_pipeline", "c_checks"));

TEST(WordPrograms, DelaySlotsPassWithoutTheToolchain) {
    GuestMachine m = make_machine();
    load_words(m, kDelaySlotsProgram);
    const RunResult r = run_to_done(m);
    expect_passed(m, r);
    // Checks one reported value from the host side too, so the test does not rest on the program's
    // own failure count alone.
    EXPECT_EQ(result(m, 14), 0x12345678u);
}

TEST(WordPrograms, MatchTheAssembledPrograms) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    // An ASSERT in here returns from the lambda only, so a mismatch in the first program does not
    // keep the second from being compared.
    auto check = [&](const char* name, std::span<const std::uint32_t> words) {
        auto bin = read_file(*dir / (std::string(name) + ".bin"));
        ASSERT_TRUE(bin) << bin.error();
        // The sizes have to agree first, because the loop is bounded by words.size() and reads
        // four bytes of the file for each word.
        ASSERT_EQ(bin->size() / 4, words.size()) << name;
        for (std::size_t i = 0; i < words.size(); ++i) {
            ASSERT_EQ(load_le32(bin->data() + 4 * i), words[i]) << name << " word " << i;
        }
    };
    check("delay_slots", kDelaySlotsProgram);
    check("bench_loop", kBenchLoopProgram);
}

TEST(WordPrograms, BenchLoopRunsWholeFramesFromTheCache) {
    GuestMachine m = make_machine();
    load_words(m, kBenchLoopProgram);
    auto n = cpu_run_frame(m.cpu, m.bus);
    ASSERT_TRUE(n) << n.error();
    EXPECT_GT(*n, 100'000u);
    EXPECT_EQ(m.bus.irq.irq_raise_counts[kIrqVBlank], 1u);
    EXPECT_NE(m.cpu.cache_control & kCacheEnable, 0u);
}

TEST(Harness, RefusesBrokenExecutables) {
    GuestMachine m = make_machine();
    // Exactly one header of zeros: long enough for the length check, so the magic is what fails.
    // Each later step mends one fault, so that the next check in load_psx_exe is reached.
    std::vector<std::uint8_t> image(0x800, 0);
    EXPECT_FALSE(load_psx_exe(m, image));  // no magic
    std::copy_n("PS-X EXE", 8, image.begin());
    store_le32(&image[0x18], 0x80010000);
    store_le32(&image[0x1C], 0x1000);  // more payload than the image holds
    EXPECT_FALSE(load_psx_exe(m, image));
    // A size of 0 fits the empty payload, so the last refusal can only come from the load address.
    store_le32(&image[0x1C], 0);
    store_le32(&image[0x18], 0x1FC00000);  // not RAM
    EXPECT_FALSE(load_psx_exe(m, image));
}

TEST(Harness, UnimplementedInstructionEndsTheFrameWithItsText) {
    GuestMachine m = make_machine();
    const std::array<std::uint32_t, 1> words{0xFC000000};  // opcode 0x3F
    load_words(m, words);
    auto n = cpu_run_frame(m.cpu, m.bus);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(),
              "unimplemented primary opcode 0x3f at pc=0x80010000 (instr=0xfc000000) (pc=0x80010000)");
    // The failing instruction is not stepped over: pc still points at it, the program's only word.
    EXPECT_EQ(m.cpu.pc, 0x80010000u);
}

}  // namespace
}  // namespace corvane::testing
