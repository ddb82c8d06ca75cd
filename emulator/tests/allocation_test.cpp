// Nothing in the per-instruction path allocates: once a machine is built and
// its code's blocks are built, whole frames run without a single heap
// allocation, in the block runner and on the exact step alike. (This program's operator new counts allocations.)

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include "emulator-core/cpu/step.hpp"
#include "harness/guest_harness.hpp"
#include "harness/word_programs.hpp"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n != 0 ? n : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace corvane::testing {
namespace {

std::size_t allocations_in_frames(GuestMachine& m, int frames) {
    const std::size_t before = g_allocations.load();
    for (int f = 0; f < frames; ++f) {
        auto n = cpu_run_frame(m.cpu, m.bus);
        EXPECT_TRUE(n) << n.error();
    }
    return g_allocations.load() - before;
}

TEST(Allocation, FramesAllocateNothing) {
    // The benchmark loop: cached RAM, the block runner. (Building the machine
    // does allocate: the count works.)
    const std::size_t at_start = g_allocations.load();
    GuestMachine cached = make_machine();
    EXPECT_GT(g_allocations.load(), at_start);
    load_words(cached, kBenchLoopProgram);
    // The first frame builds the blocks (the block cache allocates then);
    // from there on nothing does.
    allocations_in_frames(cached, 1);
    EXPECT_EQ(allocations_in_frames(cached, 3), 0u);
    EXPECT_FALSE(cached.cpu.block_cache.blocks.empty() && cached.cpu.block_cache_enabled);

    // Uncached code (KSEG1) reading I_STAT and running a GTE command: every
    // instruction takes the exact step.
    GuestMachine uncached = make_machine();
    const std::array<std::uint32_t, 6> words{
        0x3C021F80,  // lui v0, 0x1F80
        0x8C411070,  // lw at, 0x1070(v0)
        0x4A000006,  // a GTE command
        0x24630001,  // addiu v1, v1, 1
        0x1000FFFC,  // b -4 (to the lw)
        0x00000000,  // nop
    };
    load_words(uncached, words, 0xA0010000);
    EXPECT_EQ(allocations_in_frames(uncached, 2), 0u);
    EXPECT_GT(uncached.cpu.regs[3], 1000u);
}

}  // namespace
}  // namespace corvane::testing
