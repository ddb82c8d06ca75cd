/*
 * Checks the kernel set-up through guest memory alone, then by running it. booted_kernel builds a
 * prepared machine and chain reads one interrupt chain back as a list, so the tests compare words
 * and link order with fixed values. Later tests change the chains through the public calls,
 * include a looped chain, and finally step the processor through the installed handler to see an
 * interrupt become a delivered event.
 */
#include "emulator-core/hle/hle_kernel.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"

namespace corvane {
namespace {

// The default counts decide the expected sizes below: 4 thread blocks of 192 bytes and 16 event
// blocks of 28. The garbage at 0x3000 proves that the set-up writes the exit buffer and does not
// rely on zeroed RAM.
Bus booted_kernel(std::uint32_t tcbs = 4, std::uint32_t events = 16, std::uint32_t stack = 0x801FFFF0) {
    Bus bus = new_bus();
    poke_word(bus, 0x3000, 0xDEADBEEF);  // overwritten
    prepare_kernel_memory(bus, tcbs, events, stack);
    return bus;
}

// Follows the next links from the head, first element first. The limit of 16 keeps a looped chain
// from hanging the test.
std::vector<std::uint32_t> chain(const Bus& bus, std::uint32_t priority) {
    std::vector<std::uint32_t> out;
    std::uint32_t e = peek_word(bus, peek_word(bus, 0x100) + 8 * priority);
    for (int i = 0; e != 0 && i < 16; ++i) {
        out.push_back(e);
        e = peek_word(bus, e);
    }
    return out;
}

// Covers words that several steps write in turn, so it also catches a wrong order: 0x68C, for
// instance, first gets a stub address and then the exception handler. The stub at 0x14B4 is 0x1480
// + 4 x 0x0D, and its value is the base word with 2 << 14 and 0x0D << 6 added.
TEST(HleKernelMemory, TablesStubsAndFixedWords) {
    const Bus bus = booted_kernel();
    const struct {
        std::uint32_t address;
        std::uint32_t value;
    } words[] = {
        {0x60, 2}, {0x64, 0}, {0x68, 0xFF},
        {0x200, 0x1000}, {0x874, 0x1300}, {0x674, 0x1480},
        {0x1000, bios_stub_word(0, 0)}, {0x1300, bios_stub_word(1, 0)},
        {0x1480, bios_stub_word(2, 0)}, {0x1500, bios_stub_word(3, 0)},
        {0x14B4, 0x02C0834D},  // stub(C, 0Dh)
        {0x68C, 0xC80}, {0x9E0, 0x43D0}, {0x43D0, bios_stub_word(1, 0x5B)},
        {0x5D58, 0x24000000}, {0x47A8, 0x24000000}, {0x4B70, bios_stub_word(3, 2)},
        {0x4C54, bios_stub_word(3, 0)}, {0x4C64, bios_stub_word(3, 1)},
        {0xA1C, 1}, {0x140, 0x8648}, {0x144, 0x2C0}, {0x150, 0x6EE0}, {0x154, 0x320},
        {0x104, 32}, {0x10C, 4}, {0x114, 768}, {0x124, 448},
        {0xA10, 4}, {0xA14, 16}, {0xA18, 0x801FFFF0},
        // Installed kernel: table entries, exit buffer, stack top.
        {0x30C, 0x2960}, {0x474, 0x2A30}, {0x890, 0x26B0}, {0x8D0, 0x2600},
        {0xA44, 0x3000}, {0xA48, 0x2600}, {0x3000, 0x2600}, {0x3004, 0x25FC}, {0x3008, 0},
        {0xA50, 1}, {0xA5C, 1}, {0xA60, 0}, {0xC00, 0}, {0x3128, 0},
        // Vectors.
        {0x00, 3}, {0x04, 0x275A0C80}, {0x08, 0x03400008}, {0x0C, 0},
        {0x80, 0x3C1A0000}, {0x84, 0x275A0C80}, {0x88, 0x03400008}, {0x8C, 0},
        // Chain elements, the default-interrupt table with IRQ6's class.
        {0x3048, 0x150C}, {0x3054, 0x1510}, {0x3058, 0x276C}, {0x3088, 0x2850}, {0x3098, 0x289C},
        {0x30E8, 0x40}, {0x30EC, 0xF0000006}, {0x30F0, 0x0A78}, {0x3118, 0x100}, {0x311C, 0xF000000B},
        {0x3124, 0},
        // Pad and card elements.
        {0x3164, 0x15C4}, {0x3168, 0x15C0}, {0x3174, 0x15CC}, {0x3178, 0x15C8}, {0x3B10, 1}, {0x3B14, 1},
    };
    for (const auto& w : words) {
        EXPECT_EQ(peek_word(bus, w.address), w.value) << std::hex << "word 0x" << w.address;
    }
    EXPECT_EQ(peek_word(bus, 0x2600), hle_kernel_image_once().words[0]);
    EXPECT_EQ(peek_word(bus, 0xC90), 0x241A0100u);
}

// Walks the heap from header to header: 0xA000E000, then E024, E1E8 and E1F0. A header equal to
// the plain size also means that the block is allocated, since a free one has bit 0 set.
TEST(HleKernelMemory, KernelHeapHoldsTheControlBlocksInOrder) {
    const Bus bus = booted_kernel();
    EXPECT_EQ(peek_word(bus, 0xA08), 0xA000E000u);
    EXPECT_EQ(peek_word(bus, 0xA0C), 0xA0010000u);
    std::uint32_t h = 0xA000E000;
    const std::uint32_t sizes[] = {32, 448, 4, 768};
    // In allocation order, which is not the order of the table's addresses.
    const std::uint32_t table_words[] = {0x100, 0x120, 0x108, 0x110};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(peek_word(bus, h), sizes[i]) << i;
        EXPECT_EQ(peek_word(bus, table_words[i]), h + 4) << i;
        h += 4 + sizes[i];
    }
    const std::uint32_t tcb = peek_word(bus, 0x110);
    EXPECT_EQ(peek_word(bus, peek_word(bus, 0x108)), tcb);
    EXPECT_EQ(peek_word(bus, tcb), 0x4000u);
    for (std::uint32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(peek_word(bus, tcb + 192 * i), 0x1000u);
    }
    // No thread blocks: size 0, no status words, the process block still
    // holds what the heap gave for 0 bytes.
    const Bus none = booted_kernel(0, 16, 0);
    EXPECT_EQ(peek_word(none, 0x114), 0u);
    EXPECT_NE(peek_word(none, 0x110), 0u);
    EXPECT_EQ(peek_word(none, peek_word(none, 0x108)), peek_word(none, 0x110));
    // Counts too large for the heap leave the address 0 and keep the size.
    const Bus huge = booted_kernel(4, 0x10000000, 0);
    // 0x10000000 x 28 does not fit in 32 bits, so the request is clamped to 0xFFFFFFFF and the
    // heap refuses it.
    EXPECT_EQ(peek_word(huge, 0x120), 0u);
    EXPECT_EQ(peek_word(huge, 0x124), 0xFFFFFFFFu);
}

TEST(HleKernelInstall, InterruptChainsAfterInstallation) {
    Bus bus = booted_kernel();
    // The CD-ROM's two elements come first: the device set-up links them last.
    EXPECT_EQ(chain(bus, 0), (std::vector<std::uint32_t>{0x3150, 0x3140, 0x3040}));
    // Linked from 0x3050 upward, each at the front, hence the reversed order.
    EXPECT_EQ(chain(bus, 1), (std::vector<std::uint32_t>{0x3080, 0x3070, 0x3060, 0x3050}));
    EXPECT_TRUE(chain(bus, 2).empty());
    EXPECT_EQ(chain(bus, 3), (std::vector<std::uint32_t>{0x3090}));

    enqueue_timer_and_vblank_irqs(bus, 2, false);
    // Moving to a new priority must leave nothing behind on the old chain.
    EXPECT_TRUE(chain(bus, 1).empty());
    EXPECT_EQ(chain(bus, 2), (std::vector<std::uint32_t>{0x3080, 0x3070, 0x3060, 0x3050}));

    // Set by hand so that the check below can tell clearing from a word that was 0 anyway.
    // Priority 7 is above 3, so the element is unlinked and not linked again.
    poke_word(bus, 0xA60, 1);
    init_def_int(bus, 7);
    EXPECT_EQ(peek_word(bus, 0xA60), 0u);
    EXPECT_TRUE(chain(bus, 3).empty());
}

TEST(HleKernelInstall, EnqueueBeyondPriority3UnlinksAndResetsTimers) {
    Bus bus = booted_kernel();
    // Enables all eleven interrupts, so the later value 0x78E shows exactly which bits the reset
    // removed: 0, 4, 5 and 6.
    bus_write32(bus, 0x1F801074, 0x1F801074, 0x7FF);
    bus_write16(bus, 0x1F801118, 0x1F801118, 0x1234);  // timer 1 target
    enqueue_timer_and_vblank_irqs(bus, 4, true);
    for (std::uint32_t p = 0; p < 4; ++p) {
        for (std::uint32_t e : chain(bus, p)) {
            // The four root-counter elements occupy 0x3050 to 0x3080; other elements may stay
            // linked.
            EXPECT_TRUE(e < 0x3050 || e > 0x3080) << std::hex << e;
        }
    }
    EXPECT_EQ(bus_read32(bus, 0x1F801074, 0x1F801074) & 0x7FF, 0x78Eu);
    EXPECT_EQ(bus_read16(bus, 0x1F801118), 0u);
}

TEST(HleKernelInstall, UnlinkStopsOnALoopedChain) {
    Bus bus = booted_kernel();
    // Chain 2: an element pointing at itself; unlinking another element
    // gives up after 256 links and changes nothing.
    poke_word(bus, 0x5000, 0x5000);
    // The head of chain 2 is 8 x 2 bytes into the block.
    poke_word(bus, peek_word(bus, 0x100) + 16, 0x5000);
    unlink_from_all_chains(bus, 0x3090);
    EXPECT_EQ(peek_word(bus, 0x5000), 0x5000u);
    // Chain 3 comes after the looped one, so finding it empty proves that the search went on once
    // the limit was reached.
    EXPECT_TRUE(chain(bus, 3).empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Timer 2's interrupt reaches the default-interrupt element (its root-counter
// element's acknowledge turned off) and is delivered with the class of IRQ5,
// 0xF0000006, as the firmware does; its auto-acknowledge flag clears it.
TEST(HleKernelInstall, DefaultInterruptDeliversIrq6AsClassSix) {
    // The handler must deliver the event in both rounds; only the pending bit left in irq_status
    // may differ.
    for (const std::uint32_t auto_ack : {0u, 1u}) {
        Bus bus = booted_kernel();
        bus.hle_booted = true;
        Cpu cpu = new_cpu();
        const std::uint32_t ev = peek_word(bus, 0x120);
        // Event block 0 is filled by hand: the class to match, the enabled status 0x2000, then the
        // spec and mode words.
        poke_word(bus, ev, 0xF0000006);
        poke_word(bus, ev + 4, 0x2000);
        poke_word(bus, ev + 8, 0x1000);
        poke_word(bus, ev + 12, 0x2000);
        poke_word(bus, 0xA58, 0);         // timer 2's element does not acknowledge
        poke_word(bus, 0xA78, auto_ack);  // IRQ6 auto-acknowledge
        // Bit 6 is timer 2, both enabled and pending. The Cause register gets the matching
        // hardware bit, 0x400, because the test enters the vector directly and no exception entry
        // fills it in.
        bus.irq.irq_mask = 0x40;
        bus.irq.irq_status = 0x40;
        cpu.cop0[kCop0Cause] = 0x400;
        cpu.cop0[kCop0Epc] = 0x80010000;
        cpu.regs[29] = 0x801FF000;
        cpu.pc = 0x80000080;
        ::testing::internal::CaptureStderr();
        // Steps from the vector until pc reaches the return-from-exception code at 0x2600, and
        // stops before running it. The limit turns a handler that never gets there into a failed
        // check instead of an endless loop.
        for (int i = 0; i < 5000 && (cpu.pc & 0x1FFFFFFF) != 0x2600; ++i) {
            ASSERT_TRUE(cpu_step(cpu, bus).has_value());
        }
        (void)::testing::internal::GetCapturedStderr();
        ASSERT_EQ(cpu.pc & 0x1FFFFFFF, 0x2600u);
        // The status goes from enabled, 0x2000, to delivered, 0x4000, although the class belongs
        // to IRQ5.
        EXPECT_EQ(peek_word(bus, ev + 4), 0x4000u) << auto_ack;
        EXPECT_EQ(bus.irq.irq_status & 0x40, auto_ack ? 0u : 0x40u);
    }
}

}  // namespace
}  // namespace corvane
