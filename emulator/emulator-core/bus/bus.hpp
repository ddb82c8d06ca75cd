#pragma once
// The emulated machine minus the processor: RAM, scratchpad, BIOS region,
// every device's registers, the cycle clock and the timing state of memory
// accesses. Every guest access of the processor, of DMA and of the HLE BIOS
// goes through it.
//
// Public API:
//   new_bus()                                  a machine at power-on
//   bus_read8/16/32, bus_write8/16/32          accesses with device side
//                                              effects, no cycles charged
// Timing (timing.hpp), side-effect-free access (peek_poke.hpp) and device
// catch-up (glue.hpp) are declared beside this header.
//
// Memory map (physical = virtual & 0x1FFFFFFF):
//   RAM          0x00000000-0x007FFFFF  2 MiB mirrored four times
//   Expansion 1  0x1F000000-0x1F7FFFFF  nothing attached
//   Scratchpad   0x1F800000-0x1F8003FF  not through KSEG1
//   I/O page     0x1F801000-0x1F801FFF  devices; unclaimed -> io_mirror
//   Expansion 2  0x1F802000-0x1F803FFF  debug ports only
//   Expansion 3  0x1FA00000-0x1FBFFFFF  nothing attached
//   BIOS         0x1FC00000-0x1FC7FFFF  read-only
// Every buffer index is masked to its buffer's size, so no guest address
// can reach outside them.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator-core/bus/debug_port.hpp"
#include "emulator-core/bus/mem_control.hpp"
#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/common/types.hpp"
#include "emulator-core/dma/dma.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/hle/hle_state.hpp"
#include "emulator-core/irq/interrupt_controller.hpp"
#include "emulator-core/limits/limits.hpp"
#include "emulator-core/mdec/mdec.hpp"
#include "emulator-core/pad/sio.hpp"
#include "emulator-core/scheduler/scheduler.hpp"
#include "emulator-core/spu/spu.hpp"
#include "emulator-core/switches/switches.hpp"
#include "emulator-core/timers/timers.hpp"

namespace corvane {

inline constexpr std::uint32_t kRamBytes = 2 * 1024 * 1024;
inline constexpr std::uint32_t kRamMask = kRamBytes - 1;
inline constexpr std::uint32_t kRamWindowEnd = 0x00800000;  // physical, mirrors included
inline constexpr std::uint32_t kScratchpadBase = 0x1F800000;
inline constexpr std::uint32_t kScratchpadBytes = 1024;
inline constexpr std::uint32_t kIoBase = 0x1F801000;
inline constexpr std::uint32_t kIoBytes = 4096;
inline constexpr std::uint32_t kExpansion1Base = 0x1F000000;
inline constexpr std::uint32_t kExpansion1End = 0x1F7FFFFF;
inline constexpr std::uint32_t kExpansion2Base = 0x1F802000;
inline constexpr std::uint32_t kExpansion2End = 0x1F803FFF;
inline constexpr std::uint32_t kExpansion3Base = 0x1FA00000;
inline constexpr std::uint32_t kExpansion3End = 0x1FBFFFFF;
inline constexpr std::uint32_t kBiosBase = 0x1FC00000;
inline constexpr std::uint32_t kBiosBytes = 512 * 1024;
inline constexpr std::uint32_t kBiosEnd = kBiosBase + kBiosBytes - 1;
inline constexpr std::uint32_t kPhysMask = 0x1FFFFFFF;
inline constexpr std::uint32_t kCacheControlAddress = 0xFFFE0130;
inline constexpr std::uint32_t kRamPages = kRamBytes / 4096;
// The DMA controller's block of the I/O page: its registers (kDmaBase to
// kDmaEnd) and the eight bytes after them.
inline constexpr std::uint32_t kDmaPageEnd = 0x1F8010FF;
inline constexpr std::uint32_t kSpuPageBase = 0x1F801C00;
inline constexpr std::uint32_t kSpuPageEnd = 0x1F801FFF;
inline constexpr std::uint32_t kSio0Base = 0x1F801040;
inline constexpr std::uint32_t kSio0End = 0x1F80104F;
inline constexpr std::uint32_t kSio1Base = 0x1F801050;
inline constexpr std::uint32_t kSio1End = 0x1F80105F;
inline constexpr std::uint32_t kBiosFirstWord = 0x3C080013;

[[nodiscard]] constexpr __attribute__((always_inline)) bool in_kseg1(std::uint32_t virt) noexcept {
    return virt >= 0xA0000000 && virt <= 0xBFFFFFFF;
}
[[nodiscard]] constexpr __attribute__((always_inline)) bool is_scratchpad(std::uint32_t virt,
                                                                         std::uint32_t phys) noexcept {
    return phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes && !in_kseg1(virt);
}
[[nodiscard]] constexpr bool is_bios(std::uint32_t phys) noexcept {
    return phys >= kBiosBase && phys <= kBiosEnd;
}
[[nodiscard]] constexpr bool is_io_page(std::uint32_t phys) noexcept {
    return phys >= kIoBase && phys < kIoBase + kIoBytes;
}
// Whether an instruction fetch from `phys` reaches something that answers
// it: RAM and the BIOS, and of the I/O registers the DMA controller's and
// the SPU's, whose values the processor then runs as instructions. Any
// other address (the scratchpad, the other devices, the expansion regions)
// gives an instruction bus error.
[[nodiscard]] constexpr bool fetch_reaches(std::uint32_t phys) noexcept {
    return phys < kRamWindowEnd || is_bios(phys) || (phys >= kDmaBase && phys <= kDmaPageEnd) ||
           (phys >= kSpuPageBase && phys <= kSpuPageEnd);
}

// The serial-port stub at 0x1F801050: registers only, nothing is sent.
// Declared in saved order.
struct Sio1 {
    std::uint8_t data = 0;
    std::uint16_t mode = 0;
    std::uint16_t ctrl = 0;
    std::uint16_t baud = 0;
};

// Addresses already reported as unmapped, kept sorted. The set is capped so
// a guest sweeping the address space cannot make it (or standard error)
// grow without bound: once full, further new addresses are not reported.
class UnmappedLog {
public:
    static constexpr std::size_t kCapacity = 1024;
    UnmappedLog() { addresses_.reserve(kCapacity); }
    // True when `virt` is new and was recorded (the caller then reports it).
    bool insert(std::uint32_t virt);
    [[nodiscard]] bool contains(std::uint32_t virt) const;
    [[nodiscard]] std::size_t size() const noexcept { return addresses_.size(); }

private:
    std::vector<std::uint32_t> addresses_;
};

struct Bus {
    // ---- Saved, in this order ------------------------------------------
    std::unique_ptr<std::uint8_t[]> ram;  // kRamBytes
    std::array<std::uint8_t, kScratchpadBytes> scratchpad{};
    std::array<std::uint8_t, kIoBytes> io_mirror{};
    std::uint32_t open_bus = 0xFFFFFFFF;
    MemControl mem_control;
    InterruptController irq;  // I_STAT, I_MASK (raise counts are not saved)
    RootCounters timers;
    Dma dma;
    Gpu gpu;
    Spu spu;
    Sio sio0;
    Sio1 sio1;
    CdRom cdrom;
    Mdec mdec;
    Cycle cycle = 0;
    Cycle next_spu_sample = kSpuSampleCycles;
    std::uint8_t spu_dma_mode_gate = 0;
    Cycle write_queue_drained_at = 0;
    Cycle next_refresh = 515;
    Cycle last_ram_access = 0;
    Cycle ram_busy_until = 0;
    bool fetch_stream_active = false;
    std::uint32_t fetch_stream_next = 0;
    std::uint32_t fetch_stream_end = 0;
    Cycle fetch_stream_ready_at = 0;
    bool fetch_was_uncached_ram = false;
    bool fetch_was_cache_hit = false;
    bool load_may_overlap = false;
    std::array<Cycle, 4> write_queue{};  // completion cycles, oldest first, 0 = empty
    Scheduler scheduler;
    bool hle_booted = false;
    VideoTiming video;
    std::optional<GpuListWalk> gpu_list_walk;
    std::array<std::optional<DmaBlockProgress>, 2> block_progress;  // channels 2 and 4

    // ---- Not saved -----------------------------------------------------
    std::unique_ptr<std::uint8_t[]> bios;  // kBiosBytes
    std::array<std::uint32_t, kRamPages> page_generations{};
    std::uint64_t bus_id = 0;
    UnmappedLog unmapped_reads;
    UnmappedLog unmapped_writes;
    Limits limits;
    std::unique_ptr<DebugMarkerPort> debug_port;
    Cycle device_horizon = 0;
    Cycle dma_slot_end = 0;
    Cycle dma_busy_valid_until = 0;
    bool dma_busy_cached = false;
    Cycle last_device_sync = 0;
    Cycle last_dma_state_change = 0;
    bool hle_strict = false;
    HleState hle;  // call counts, unimplemented calls, kernel patches, console sink
    bool check_gpu_ll_fifo = false;
    bool gpu_dma_overflow_drop = false;
    // A GPU list walk that loops over empty nodes sleeps until it would end
    // (not saved; only the tests turn it off, to compare with the steps).
    bool park_looping_lists = true;
    switches::CcDmaCheck check_cc_dma = switches::CcDmaCheck::Off;
    std::uint64_t cc_dma_hits = 0;  // hazards the cache-control DMA checker found
    bool gpu_dma_deferred = false;
    // Set by an opt-in diagnostic that stops the run (the GPU list packing
    // check): the frame loop ends with this text, now and at every later
    // frame, until the machine is replaced.
    std::optional<std::string> run_stop;
};

struct BiosSize {
    std::size_t expected = kBiosBytes;
    std::size_t actual = 0;
};

// A machine at power-on, with the synthetic BIOS. Its limits record comes
// from limits_from_env (a bad configuration ends the process).
[[nodiscard]] Bus new_bus();
// The same with a given BIOS image, which must be exactly 512 KiB.
[[nodiscard]] std::expected<Bus, BiosSize> new_bus_with_bios(std::span<const std::uint8_t> bios_image);
// Both with a limits record the caller has read (limits_from_env_checked):
// a machine that replaces a running one refuses a bad configuration instead.
[[nodiscard]] Bus new_bus(Limits limits);
[[nodiscard]] std::expected<Bus, BiosSize> new_bus_with_bios(std::span<const std::uint8_t> bios_image, Limits limits);

[[nodiscard]] std::uint8_t bus_read8(Bus& bus, std::uint32_t virt);
[[nodiscard]] std::uint16_t bus_read16(Bus& bus, std::uint32_t virt);
[[nodiscard]] std::uint32_t bus_read32(Bus& bus, std::uint32_t virt, std::uint32_t phys);
void bus_write8(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint8_t value);
void bus_write16(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint16_t value);
void bus_write32(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint32_t value);

// Moves what a saved state does not hold from the machine being replaced
// (the BIOS region, the console sink, the GPU's drawing worker count).
void carry_over_unsaved(Bus& new_bus, Bus& old_bus);

// ---- Small helpers used on hot paths ------------------------------------

[[nodiscard]] inline std::uint32_t ram_word(const Bus& bus, std::uint32_t phys) noexcept {
    return load_le32(&bus.ram[phys & kRamMask & ~3u]);
}
inline __attribute__((always_inline)) void bump_page(Bus& bus, std::uint32_t offset) noexcept {
    ++bus.page_generations[(offset & kRamMask) >> 12];
}

}  // namespace corvane
