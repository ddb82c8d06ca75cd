/*
 * Exercises a complete Bus through its read and write functions, which take a virtual address and,
 * for most accesses, a physical one, then checks the memory, device registers and clock behind
 * them. Time passes in a test only where it moves the clock itself, through charge_cycles or
 * bus.cycle, so expected cycle numbers are exact. Text on stderr and stdout is captured and
 * compared in full, which also proves that silent accesses stay silent.
 */
#include "emulator-core/bus/bus.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"

namespace corvane {
namespace {

TEST(Bus, ConstructionState) {
    Bus bus = new_bus();
    EXPECT_EQ(bus.cycle, 0u);
    // The first sample is due one whole sample period after power-on, not at cycle 0.
    EXPECT_EQ(bus.next_spu_sample, 768u);
    EXPECT_EQ(bus.next_refresh, 515u);
    EXPECT_EQ(bus.open_bus, 0xFFFFFFFFu);
    EXPECT_EQ(bus.mem_control.ram_size, 0xB88u);
    EXPECT_EQ(bus.video.frame_cycles, 571'236u);
    // The first event falls inside the first frame: 527,796 is 243 × 2,172, while the frame length
    // above is 263 × 2,172.
    EXPECT_EQ(bus.scheduler.next_due, 527'796u);
    EXPECT_EQ(bus_read32(bus, 0xBFC00000, 0x1FC00000), 0x3C080013u);
    Bus other = new_bus();
    EXPECT_NE(other.bus_id, bus.bus_id);
}

TEST(Bus, RefusesABiosOfTheWrongSize) {
    std::vector<std::uint8_t> small(1000);
    auto bus = new_bus_with_bios(small);
    // ASSERT rather than EXPECT, so error() is never reached on a result that holds a bus.
    ASSERT_FALSE(bus);
    EXPECT_EQ(bus.error().expected, 524'288u);
    EXPECT_EQ(bus.error().actual, 1000u);
}

TEST(Bus, MemoryMap) {
    Bus bus = new_bus();
    bus_write32(bus, 0x80000004, 0x00000004, 0x11223344);
    // These lie 2, 4 and 6 MiB above physical address 4, in KUSEG, KSEG0 and KSEG1, so the one
    // stored word must show through every 2 MiB repeat of RAM.
    for (std::uint32_t v : {0x00200004u, 0x80400004u, 0xA0600004u}) {
        EXPECT_EQ(bus_read32(bus, v, v & kPhysMask), 0x11223344u) << std::hex << v;
    }
    bus_write32(bus, 0x1F800010, 0x1F800010, 0xCAFE);
    EXPECT_EQ(bus_read32(bus, 0x9F800010, 0x1F800010), 0xCAFEu);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bus_read32(bus, 0xBF800010, 0x1F800010), 0xFFFFFFFFu);  // scratchpad through KSEG1
    // The same read again gives the same value but adds no second line to the log.
    EXPECT_EQ(bus_read32(bus, 0xBF800010, 0x1F800010), 0xFFFFFFFFu);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[bus] unmapped read32 @ virt=0xbf800010 phys=0x1f800010\n");

    // A store to the BIOS region leaves its contents as they were.
    bus_write32(bus, 0xBFC00000, 0x1FC00000, 0x12345678);
    EXPECT_EQ(bus_read32(bus, 0xBFC00000, 0x1FC00000), 0x3C080013u);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bus_read32(bus, 0x1F700000, 0x1F700000), 0xFFFFFFFFu);  // expansion 1: silent
    EXPECT_EQ(bus_read16(bus, 0x1F802F08), 0xFFFFu);                    // no cycle port for halfwords
    (void)bus_read32(bus, 0x1E000000, 0x1E000000);
    (void)bus_read32(bus, 0x1E000000, 0x1E000000);
    (void)bus_read32(bus, 0x3E000000, 0x1E000000);
    bus_write32(bus, 0x1F700000, 0x1F700000, 1);  // a write there is reported
    bus_write32(bus, 0x1F802000, 0x1F802000, 1);
    bus_write32(bus, 0x1FA00000, 0x1FA00000, 1);
    bus_write8(bus, 0x1E000001, 0x1E000001, 0x7);
    // Repeats are dropped by virtual address: 0x1E000000 read twice gives one line, while
    // 0x3E000000 gives its own although the physical address is the same. The writes to 0x1F802000
    // and 0x1FA00000 must leave no line, and the printed value is as wide as the access.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[bus] unmapped read32 @ virt=0x1e000000 phys=0x1e000000\n"
              "[bus] unmapped read32 @ virt=0x3e000000 phys=0x1e000000\n"
              "[bus] unmapped write32 @ virt=0x1f700000 phys=0x1f700000 value=0x00000001\n"
              "[bus] unmapped write8 @ virt=0x1e000001 phys=0x1e000001 value=0x07\n");
}

TEST(Bus, UnmappedReportsAreCapped) {
    Bus bus = new_bus();
    ::testing::internal::CaptureStderr();
    // Every step uses a new address, so the cap and not the dropping of repeats is what limits the
    // log.
    for (std::uint32_t i = 0; i < UnmappedLog::kCapacity + 100; ++i) {
        (void)bus_read32(bus, 0x20000000 + 4 * i, 0x20000000 + 4 * i);
    }
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bus.unmapped_reads.size(), UnmappedLog::kCapacity);
    EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), UnmappedLog::kCapacity);
}

TEST(Bus, DebugPorts) {
    Bus bus = new_bus();
    charge_cycles(bus, 1234);
    EXPECT_EQ(bus_read32(bus, 0x1F802F08, 0x1F802F08), 1234u);
    ::testing::internal::CaptureStdout();
    bus_write8(bus, 0x1F802080, 0x1F802080, 'h');
    bus_write8(bus, 0x1F802080, 0x1F802080, '\n');
    // A halfword store to the output port prints nothing; only the two byte stores appear below.
    bus_write16(bus, 0x1F802080, 0x1F802080, 'x');
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "h\n");

    // The argument has to be stored before the marker, which records whatever argument is current.
    bus_write32(bus, 0x1F802F04, 0x1F802F04, 77);
    // Code 4 in the top byte and id 5 in the low half; code 4 is stored as kind 3 and also updates
    // the statistics for id 5.
    bus_write32(bus, 0x1F802F00, 0x1F802F00, (4u << 24) | 5);
    for (char c : std::string("hi\x01\n")) {
        bus_write32(bus, 0x1F802F0C, 0x1F802F0C, static_cast<std::uint8_t>(c));
    }
    const DebugMarkerPort& port = *bus.debug_port;
    ASSERT_EQ(port.marker_count(), 1u);
    EXPECT_EQ(port.marker(0).argument, 77u);
    EXPECT_EQ(port.marker(0).kind, 3);
    // Still 1,234: none of the bus accesses since charge_cycles moved the clock.
    EXPECT_EQ(port.marker(0).cycle, 1234u);
    EXPECT_EQ(port.value_last(5), 77u);
    ASSERT_EQ(port.line_count(), 1u);
    EXPECT_EQ(port.line(0).text(), "hi.");
}

TEST(Bus, DebugMarkerRingsKeepTheNewest) {
    DebugMarkerPort port;
    // The cycle argument doubles as a serial number. Three markers more than the ring holds push
    // out cycles 0, 1 and 2, so the oldest left is 3, while the count of code 1 markers keeps
    // growing past the capacity.
    for (std::uint32_t i = 0; i < kDebugMarkerCapacity + 3; ++i) {
        port.write(kDebugMarkerAddress, (1u << 24) | (i & 0xFFFF), i);
    }
    EXPECT_EQ(port.marker_count(), kDebugMarkerCapacity);
    EXPECT_EQ(port.marker(0).cycle, 3u);
    EXPECT_EQ(port.code1_count(), kDebugMarkerCapacity + 3);
    for (std::size_t i = 0; i < kDebugLineMax + 10; ++i) {
        port.write(kDebugTextAddress, 'a', 0);
    }
    // The zero byte ends the line. The ten bytes beyond the limit were discarded and are marked by
    // three dots, giving 384 + 3 = 387 characters.
    port.write(kDebugTextAddress, 0, 0);
    EXPECT_EQ(port.line(0).text().size(), kDebugLineMax + 3);
    EXPECT_EQ(port.line(0).text().substr(kDebugLineMax), "...");
}

TEST(Bus, OpenBusShowsInIrqMaskAndTimerReads) {
    Bus bus = new_bus();
    bus_write32(bus, 0x1F801074, 0x1F801074, 0x5);
    // The CPU store leaves its value on the open bus, and the mask read below takes its upper half
    // from there: 0xABCD over the stored mask 0x0005.
    cpu_store32(bus, 0x80000100, 0xABCD0000);
    EXPECT_EQ(bus_read32(bus, 0x1F801074, 0x1F801074), 0xABCD0005u);
    bus.open_bus = 0x12340000;
    // The shift discards the lower half, which holds the timer's own value and is not under test.
    EXPECT_EQ(bus_read32(bus, 0x1F801108, 0x1F801108) >> 16, 0x1234u);
    // A narrow read merges into its lane.
    bus.open_bus = 0;
    (void)bus_read8(bus, 0x1FC00003);
    // Byte 3 of the BIOS word 0x3C080013 is 0x3C, and it lands in bits 24 to 31.
    EXPECT_EQ(bus.open_bus, 0x3C000000u);
}

TEST(Bus, Sio1Stub) {
    Bus bus = new_bus();
    EXPECT_EQ(bus_read32(bus, 0x1F801054, 0x1F801054), 5u);
    // Bit 7 is not kept, so 0x01FF becomes 0x017F. The byte store below replaces the whole
    // register, so bit 8 goes too.
    bus_write16(bus, 0x1F801058, 0x1F801058, 0x01FF);
    EXPECT_EQ(bus.sio1.mode, 0x017F);
    bus_write8(bus, 0x1F801058, 0x1F801058, 0xFF);
    EXPECT_EQ(bus.sio1.mode, 0x007F);
    bus_write16(bus, 0x1F80105E, 0x1F80105E, 0x1234);
    bus_write16(bus, 0x1F801050, 0x1F801050, 0x99);
    // Bit 6 of the control register resets the stub. The other registers were filled first so that
    // the zeros mean something, and the control value itself is not kept either.
    bus_write16(bus, 0x1F80105A, 0x1F80105A, 0x0040);
    EXPECT_EQ(bus.sio1.mode, 0u);
    EXPECT_EQ(bus.sio1.baud, 0u);
    EXPECT_EQ(bus.sio1.data, 0u);
    EXPECT_EQ(bus.sio1.ctrl, 0u);
}

TEST(Bus, GpuInterruptFlagsReachIStat) {
    // A CPU's GP0 0x1F and GP1 0x02 take effect 12 cycles after the store;
    // the next GPU register access hands the flags to I_STAT.
    Bus bus = new_bus();
    bus_write32(bus, 0x1F801810, 0x1F801810, 0x1F000000);
    EXPECT_EQ(bus.irq.irq_status & 2u, 0u);
    bus.cycle += 12;
    (void)bus_read32(bus, 0x1F801814, 0x1F801814);
    EXPECT_EQ(bus.irq.irq_status & 2u, 2u);
    EXPECT_EQ(bus.irq.irq_raise_counts[1], 1u);
    bus_write32(bus, 0x1F801814, 0x1F801814, 0x02000000);
    bus.cycle += 12;
    (void)bus_read32(bus, 0x1F801814, 0x1F801814);
    EXPECT_EQ(bus.irq.irq_status & 2u, 0u);
}

TEST(Bus, PalDisplayModeMovesTheVerticalBlank) {
    Bus bus = new_bus();
    // GP1 command 0x08 with bit 3 set selects PAL. The pending event moves at once, with no cycles
    // passing: 256 × 2,167 = 554,752 in a frame of 314 × 2,167.
    bus_write32(bus, 0x1F801814, 0x1F801814, 0x08000008);
    EXPECT_EQ(bus.video.frame_cycles, 680'438u);
    EXPECT_EQ(bus.scheduler.next_due, 554'752u);
}

TEST(Bus, PoisonFillsRamScratchpadAndVram) {
    ::setenv("CORVANE_POISON_MEM", "0x5", 1);
    ::testing::internal::CaptureStderr();
    // The variable must be set before this call, because construction does the fill and prints the
    // message. It is unset afterwards so that later tests in the process get ordinary memory.
    Bus bus = new_bus();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("CORVANE_POISON_MEM");
    EXPECT_EQ(err, "[poison] RAM + scratchpad + VRAM filled with 0x05\n");
    EXPECT_EQ(bus.ram[12345], 0x05);
    EXPECT_EQ(bus.scratchpad[1023], 0x05);
    EXPECT_EQ(bus.gpu.vram[99], 0x0505);
    EXPECT_EQ(bus.page_generations[7], 1u);
}

TEST(Bus, CdromSpuAndDeviceGlue) {
    EXPECT_EQ(cd_seek_cycles(0), 406'416u);
    EXPECT_EQ(cd_seek_cycles(1), 406'416u);
    EXPECT_EQ(cd_seek_cycles(16), 2'878'780u);
    EXPECT_EQ(cd_seek_cycles(512), 11'345'780u);
    // Lower than the value for 512 on purpose: the cost is not monotonic, and 0 and 1 cost the
    // same.
    EXPECT_EQ(cd_seek_cycles(513), 10'499'153u);
    EXPECT_EQ(cd_seek_cycles(400'000), 34'169'216u);

    Bus bus = new_bus();
    // The last halfword of the 512 KiB of sound RAM, so the second store wraps to address 0 and
    // the address ends at 2.
    bus.spu.transfer_address = 0x7FFFE;
    const std::uint16_t halves[2] = {0x1111, 0x2222};
    spu_dma_write(bus, halves);
    EXPECT_EQ(load_le16(&bus.spu.ram[0x7FFFE]), 0x1111);
    EXPECT_EQ(load_le16(&bus.spu.ram[0]), 0x2222);
    EXPECT_EQ(bus.spu.transfer_address, 2u);

    bus.dma.channels[2].chcr = 1u << 24;
    bus.dma.channels[6].chcr = 1u << 24;
    // Bit 24 is set in channels 2 and 6: 0x04 | 0x40 = 0x44.
    EXPECT_EQ(dma_busy_mask(bus), 0x44);
}

TEST(Bus, SpuCatchUpRunsTheDueSamples) {
    Bus bus = new_bus();
    // Cycle 2,309 is past the samples due at 768, 1,536 and 2,304 but before the one at 3,072, so
    // three run and a second call finds none.
    bus.cycle = 768 * 3 + 5;
    EXPECT_EQ(spu_catch_up(bus), 3u);
    EXPECT_EQ(bus.next_spu_sample, 768u * 4);
    EXPECT_EQ(spu_catch_up(bus), 0u);
}

}  // namespace
}  // namespace corvane
