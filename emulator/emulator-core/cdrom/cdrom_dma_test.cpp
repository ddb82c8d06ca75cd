// DMA channel 3 draining the drive's data FIFO into RAM, and the bus routing
// the drive's interrupt.
#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/dma/dma.hpp"
#include "emulator-core/scheduler/scheduler.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kMadr3 = 0x1F8010B0;
constexpr std::uint32_t kBcr3 = 0x1F8010B4;
constexpr std::uint32_t kChcr3 = 0x1F8010B8;

void w32(Bus& bus, std::uint32_t addr, std::uint32_t v) { bus_write32(bus, addr, addr, v); }
std::uint32_t r32(Bus& bus, std::uint32_t addr) { return bus_read32(bus, addr, addr); }

// A bus whose drive holds a 2048-byte sector (byte i = i & 0xFF) in its data
// FIFO and a second one (all 0xEE) waiting in the sector queue.
Bus bus_with_sectors() {
    Bus bus = new_bus();
    std::vector<std::uint8_t> first(2048);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<std::uint8_t>(i);
    }
    bus.cdrom.data_fifo.assign(first.begin(), first.end());
    bus.cdrom.data_ready = true;
    bus.cdrom.sector_queue.push_back(QueuedSector{5, std::vector<std::uint8_t>(2048, 0xEE)});
    w32(bus, kDmaDpcr, 1u << 15);
    return bus;
}

TEST(CdromDma, WholeFifoWhenTheBlockSizeIsZero) {
    Bus bus = bus_with_sectors();
    w32(bus, kMadr3, 0x1000);
    w32(bus, kBcr3, 0);
    const Cycle before = bus.cycle;
    w32(bus, kChcr3, 0x11000000);
    EXPECT_EQ(peek_word(bus, 0x1000), 0x03020100u);
    EXPECT_EQ(peek_word(bus, 0x1000 + 2044), 0xFFFEFDFCu);
    EXPECT_EQ(peek_word(bus, 0x1000 + 2048), 0u);  // exactly 512 words
    // The next sector moved into the FIFO when the first ran dry.
    EXPECT_EQ(bus.cdrom.data_fifo.size(), 2048u);
    EXPECT_TRUE(bus.cdrom.sector_queue.empty());
    EXPECT_TRUE(bus.cdrom.data_ready);
    // Not the streaming control word: the CPU is charged 512 × 68.3 cycles and
    // the channel completes at once (bits 24 and 28 cleared).
    EXPECT_GE(bus.cycle - before, 34'969u);
    EXPECT_EQ(r32(bus, kChcr3) & 0x11000000u, 0u);
}

TEST(CdromDma, StreamingControlWordCompletesLater) {
    Bus bus = bus_with_sectors();
    w32(bus, kMadr3, 0x2000);
    w32(bus, kBcr3, 0x00010200);  // sync 0: 512 words
    const Cycle before = bus.cycle;
    w32(bus, kChcr3, 0x11400100);
    EXPECT_LT(bus.cycle - before, 1000u);
    EXPECT_EQ(peek_word(bus, 0x2000 + 4 * 511), 0xFFFEFDFCu);
    EXPECT_NE(r32(bus, kChcr3) & 0x01000000u, 0u);  // busy until the event
    const auto due = sched_deadline(bus.scheduler, EventKind::CdrDma);
    ASSERT_TRUE(due);
    EXPECT_EQ(*due, before + 128 + (bus.cycle - before));
}

TEST(CdromDma, WordsPastTheDataAreZero) {
    Bus bus = bus_with_sectors();
    poke_word(bus, 0x3000 + 4096, 0x12345678);
    w32(bus, kMadr3, 0x3000);
    w32(bus, kBcr3, 0x00080100);  // sync 1: 8 blocks of 256 words
    w32(bus, kChcr3, 0x11000200);
    EXPECT_EQ(peek_word(bus, 0x3000 + 2048), 0xEEEEEEEEu);
    EXPECT_EQ(peek_word(bus, 0x3000 + 4096), 0u);  // both sectors read
    EXPECT_EQ(peek_word(bus, 0x3000 + 8188), 0u);
    EXPECT_EQ(bus.cdrom.data_fifo.size(), 0u);
    EXPECT_FALSE(bus.cdrom.data_ready);
    EXPECT_EQ(r32(bus, kChcr3) & 0x01000000u, 0u);

    // A count of 65535 × 65535 words wraps over all of RAM with zeros; it
    // ends as quickly as one pass.
    Bus huge = bus_with_sectors();
    poke_word(huge, 0x100000, 0x12345678);
    w32(huge, kMadr3, 0x3000);
    w32(huge, kBcr3, 0xFFFFFFFF);
    w32(huge, kChcr3, 0x11000200);
    EXPECT_EQ(peek_word(huge, 0x100000), 0u);
    EXPECT_EQ(peek_word(huge, 0x3000), 0u);
    EXPECT_EQ(r32(huge, kChcr3) & 0x01000000u, 0u);
}

TEST(CdromBus, ResponsesRaiseTheInterruptThroughTheBus) {
    Bus bus = new_bus();
    bus_write8(bus, kCdromBase, kCdromBase, 0);
    bus_write8(bus, kCdromBase + 1, kCdromBase + 1, 0x01);  // Getstat
    EXPECT_EQ(bus.irq.irq_status & 4u, 0u);
    bus.cycle += 20'000;
    sync_devices(bus);
    EXPECT_EQ(bus.cdrom.interrupt_flag, 3);
    EXPECT_NE(bus.irq.irq_status & 4u, 0u);
}

}  // namespace
}  // namespace corvane
