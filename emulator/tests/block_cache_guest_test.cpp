// Whole programs with and without the block cache (CORVANE_NO_BLOCK_CACHE):
// the cross-compiled guest programs with the instruction cache on, and the
// boot disc booted through the HLE BIOS. After every frame both machines must
// agree on the registers, RAM, the cycle clock and the interrupt counts.

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "harness/guest_harness.hpp"
#include "harness/side_by_side.hpp"

namespace corvane::testing {
namespace {

// The parameter is a guest program's file name without .exe. The fixture holds no state, so each
// program gets a fresh pair of machines.
class WithAndWithoutBlocks : public ::testing::TestWithParam<const char*> {};

TEST_P(WithAndWithoutBlocks, RunsTheSame) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / (std::string(GetParam()) + ".exe"));
    ASSERT_TRUE(image) << image.error();
    GuestMachine blocks = make_machine();
    GuestMachine plain = make_machine();
    // Both get the same image and cache setting, so any later disagreement comes from how the code
    // is run.
    for (GuestMachine* m : {&blocks, &plain}) {
        ASSERT_TRUE(load_psx_exe(*m, *image));
        m->cpu.cache_control = kCacheEnable;  // as a game runs: from the instruction cache
    }
    // The machines are alike until here; the argument order settles which one runs without blocks,
    // so the two must not be swapped.
    const bool done = run_side_by_side(blocks, plain, 300);
    // bench_loop may still be running at the limit; for it only the agreement along the way
    // counts.
    if (std::string(GetParam()) != "bench_loop") {
        EXPECT_TRUE(done) << "did not finish";
    }
    // Two machines that ran the same way would agree too, so these checks make sure that one built
    // blocks and the other none.
    EXPECT_FALSE(blocks.cpu.block_cache.blocks.empty()) << "no block was used";
    EXPECT_TRUE(plain.cpu.block_cache.blocks.empty());
}

INSTANTIATE_TEST_SUITE_P(Guest, WithAndWithoutBlocks,
                         ::testing::Values("delay_slots", "exceptions", "timer_irq", "gte_pipeline", "c_checks",
                                           "bench_loop", "console_io_width", "console_access_time",
                                           "console_code_in_io", "console_gpustat"));

// gtest registers the parameterised cases under Guest/WithAndWithoutBlocks, so this plain test can
// share the suite's name.
TEST(WithAndWithoutBlocks, BootDiscRunsTheSame) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto first = read_file(*dir / "boot_disc.exe");
    auto second = read_file(*dir / "hle_cd_second.exe");
    ASSERT_TRUE(first && second);
    ScratchDir scratch("block_cache_boot");
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 2048 * 7 is a multiple of 256, so without i >> 11 every 2048-byte sector would hold the
        // same bytes. With it bytes 0, 2048 and 4096 are 1, 2 and 3, and data from the wrong
        // sector shows.
        data[i] = static_cast<std::uint8_t>((i * 7 + 1 + (i >> 11)) & 0xFF);
    }
    const std::string cnf = "BOOT = cdrom:\\BOOT.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    const auto iso = make_iso(scratch, {{"SYSTEM.CNF", std::vector<std::uint8_t>(cnf.begin(), cnf.end())},
                                        {"BOOT.EXE", *first},
                                        {"SECOND.EXE", *second},
                                        {"DATA/FILE.BIN", data}});
    if (iso.empty()) {
        if (ci_requires_tools()) {
            FAIL() << "xorriso not found and CI=true";
        }
        GTEST_SKIP() << "xorriso not found";
    }
    const auto image = raw_mode2_image(iso, mode2(true));
    const Disc disc = disc_from_sector_source(memory_source(image));
    GuestMachine blocks{new_bus(), new_cpu()};
    GuestMachine plain{new_bus(), new_cpu()};
    std::string console;
    // Only one machine feeds the string; with both, the text would arrive twice.
    blocks.bus.hle.console = [&](std::string_view s) { console.append(s); };
    for (GuestMachine* m : {&blocks, &plain}) {
        ASSERT_TRUE(boot_from_disc(m->bus, m->cpu, disc).has_value());
        cdrom_insert_disc(m->bus.cdrom, disc);
    }
    EXPECT_TRUE(run_side_by_side(blocks, plain, 120)) << "console:\n" << console;
    // Shows that the run got past LoadExec, so the comparison covers a program loaded in mid-run
    // as well as the booted one.
    EXPECT_NE(console.find("second program, started by LoadExec"), std::string::npos) << console;
    EXPECT_FALSE(blocks.cpu.block_cache.blocks.empty()) << "no block was used";
}

}  // namespace
}  // namespace corvane::testing
