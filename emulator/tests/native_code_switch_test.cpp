// Whole programs with and without the block runner's machine code
// (CORVANE_NO_NATIVE_CODE): both machines run blocks, one makes machine code
// for their stretches and the other runs every op through its handler, and
// after every frame they must agree on the registers, RAM, the cycle clock
// and the interrupt counts. A new machine follows the process's switch;
// ctest runs these cases once more with the switch set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "emulator-core/cpu/native_runs.hpp"
#include "harness/guest_harness.hpp"
#include "harness/side_by_side.hpp"

namespace corvane::testing {
namespace {

class MachineCodeSwitch : public ::testing::TestWithParam<const char*> {};

TEST(MachineCodeSwitch, NewMachinesFollowTheEnvironment) {
    const bool off = std::getenv("CORVANE_NO_NATIVE_CODE") != nullptr;
    EXPECT_EQ(make_machine().cpu.block_cache.native.enabled, !off);
    EXPECT_EQ(new_cpu().block_cache.native.enabled, !off);
}

TEST_P(MachineCodeSwitch, RunsTheSame) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / (std::string(GetParam()) + ".exe"));
    ASSERT_TRUE(image) << image.error();
    // `as_set` is built as the switch says; `other` the opposite way.
    GuestMachine as_set = make_machine();
    GuestMachine other = make_machine();
    other.cpu.block_cache.native.enabled = !as_set.cpu.block_cache.native.enabled;
    for (GuestMachine* m : {&as_set, &other}) {
        ASSERT_TRUE(load_psx_exe(*m, *image));
        m->cpu.cache_control = kCacheEnable;
        m->cpu.block_cache_enabled = true;
    }
    const bool done = run_pair(as_set, other, 300);
    if (std::string(GetParam()) != "bench_loop") {
        EXPECT_TRUE(done) << "did not finish";
    }
    for (const GuestMachine* m : {&as_set, &other}) {
        EXPECT_FALSE(m->cpu.block_cache.blocks.empty()) << "no block was used";
        const std::uint32_t stretches = m->cpu.block_cache.native.stretches();
        if (m->cpu.block_cache.native.enabled && kNativeRunsBuilt) {
            EXPECT_GT(stretches, 0u) << "no machine code was made";
        } else {
            EXPECT_EQ(stretches, 0u) << "machine code was made while it was off";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Guest, MachineCodeSwitch,
                         ::testing::Values("delay_slots", "exceptions", "timer_irq", "gte_pipeline", "c_checks",
                                           "bench_loop", "console_access_time", "console_gpustat",
                                           "gpu_dma_draw", "list_bus_share"));

}  // namespace
}  // namespace corvane::testing
