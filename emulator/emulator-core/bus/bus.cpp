/*
 * Builds a `Bus` and routes guest loads and stores by physical address to RAM, the scratchpad, the
 * BIOS image or a device register. RAM is tested first and returns early, so the most direct path
 * skips the device work. Register accesses to the DMA controller, the SPU and SIO0 first bring
 * that device up to the current cycle, and writes that cause an interrupt pass it on before
 * returning. Byte and halfword reads share one route and then merge their result into `open_bus`.
 * An address that nothing claims reads as all ones, and is logged through the bus's own sorted,
 * capped sets.
 */
#include "emulator-core/bus/bus.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/dma/dma_controller.hpp"
#include "emulator-core/dma/mdec_channels.hpp"
#include "emulator-core/hle/hle_bios.hpp"

namespace corvane {

// ---- Unmapped-address log ------------------------------------------------

bool UnmappedLog::insert(std::uint32_t virt) {
    // `lower_bound` finds the first entry not below `virt`, which is both where a duplicate would
    // sit and where a new entry must go to keep the vector sorted. With 0x10 and 0x30 stored, 0x20
    // is inserted before 0x30.
    auto it = std::lower_bound(addresses_.begin(), addresses_.end(), virt);
    if (it != addresses_.end() && *it == virt) {
        return false;
    }
    // A full set gives the same answer as a duplicate, so the caller prints nothing in either
    // case. The constructor has already reserved `kCapacity` entries, so staying within this bound
    // also means the insert below does not reallocate.
    if (addresses_.size() >= kCapacity) {
        return false;
    }
    addresses_.insert(it, virt);
    return true;
}

// The binary search relies on `insert` being the place where entries are added, in sorted order.
bool UnmappedLog::contains(std::uint32_t virt) const {
    return std::binary_search(addresses_.begin(), addresses_.end(), virt);
}

// ---- Construction --------------------------------------------------------

namespace {

// Starts at 1, so the ids given to built buses differ from the 0 a default-constructed `Bus`
// holds.
std::atomic<std::uint64_t> g_next_bus_id{1};

// The log is keyed by virtual address alone. One physical address reached through two segments is
// reported twice, while a second read of the same virtual address stays silent even if its width
// differs.
void report_unmapped_read(Bus& bus, std::uint32_t virt, std::uint32_t phys, unsigned bits) {
    if (bus.unmapped_reads.insert(virt)) {
        std::fprintf(stderr, "[bus] unmapped read%u @ virt=%#010x phys=%#010x\n", bits, virt, phys);
    }
}

void report_unmapped_write(Bus& bus, std::uint32_t virt, std::uint32_t phys, unsigned bits, std::uint32_t value) {
    if (!bus.unmapped_writes.insert(virt)) {
        return;
    }
    // Four bits make one hex digit, so 8, 16 and 32 bits print 2, 4 and 8 digits. The `*` in the
    // format takes its width as an `int`, hence the cast.
    const int digits = static_cast<int>(bits / 4);
    // Values are zero-padded to their width with a 0x prefix.
    std::fprintf(stderr, "[bus] unmapped write%u @ virt=%#010x phys=%#010x value=0x%0*x\n", bits, virt, phys,
                 digits, value);
}

}  // namespace

std::expected<Bus, BiosSize> new_bus_with_bios(std::span<const std::uint8_t> bios_image) {
    // The size is checked before the limits are read, because a bad limits configuration ends the
    // process. A caller with a wrong-sized image thus gets its error back first.
    if (bios_image.size() != kBiosBytes) {
        return std::unexpected(BiosSize{kBiosBytes, bios_image.size()});
    }
    return new_bus_with_bios(bios_image, limits_from_env());
}

std::expected<Bus, BiosSize> new_bus_with_bios(std::span<const std::uint8_t> bios_image, Limits limits) {
    // This overload can be called directly, so it checks the size itself; the copy below fills a
    // buffer of exactly `kBiosBytes`.
    if (bios_image.size() != kBiosBytes) {
        return std::unexpected(BiosSize{kBiosBytes, bios_image.size()});
    }
    Bus bus;
    bus.bios = std::make_unique_for_overwrite<std::uint8_t[]>(kBiosBytes);  // the image covers all of it
    std::copy(bios_image.begin(), bios_image.end(), bus.bios.get());
    // `make_unique` on an array zeroes it, so RAM starts as all zeros unless the poison switch
    // refills it further down.
    bus.ram = std::make_unique<std::uint8_t[]>(kRamBytes);
    bus.mem_control = new_mem_control();

    const switches::BusSwitches sw = switches::read_bus_switches();
    bus.gpu = new_gpu();
    bus.gpu.fifo_model = sw.experimental_dma_fifo;
    bus.spu = new_spu();
    bus.sio0 = new_sio();
    bus.cdrom = new_cdrom();
    bus.scheduler = new_scheduler();

    // Relaxed order is enough: the increment is atomic, so two threads building machines get
    // different ids, and no other data is published through the counter.
    bus.bus_id = g_next_bus_id.fetch_add(1, std::memory_order_relaxed);
    bus.debug_port = init_core_buffers();
    bus.hle_strict = sw.hle_strict;
    bus.check_gpu_ll_fifo = sw.check_gpu_ll_fifo;
    bus.gpu_dma_overflow_drop = sw.gpu_dma_overflow_drop;
    bus.check_cc_dma = sw.check_cc_dma;
    bus.limits = std::move(limits);

    // Optional fill of the memories with a chosen byte in place of their power-on contents. It has
    // to come after the GPU is created, since it writes into the GPU's VRAM buffer. The BIOS image
    // is left alone.
    if (sw.poison_mem) {
        const std::uint8_t f = *sw.poison_mem;
        std::fill_n(bus.ram.get(), kRamBytes, f);
        bus.scratchpad.fill(f);
        // VRAM is filled by halfwords, so the byte is doubled: 0xA5 becomes 0xA5A5.
        std::fill_n(bus.gpu.vram.get(), kVramWords, static_cast<std::uint16_t>(f | (f << 8)));
        // The fill writes RAM directly and not through the bus write functions, so the page
        // generations are advanced here by hand, as `bump_page` would do for a store.
        for (auto& g : bus.page_generations) {
            ++g;
        }
        std::fprintf(stderr, "[poison] RAM + scratchpad + VRAM filled with 0x%02x\n", f);
    }
    return bus;
}

Bus new_bus() { return new_bus(limits_from_env()); }

// Builds a BIOS image in a temporary buffer and hands it to the same constructor a real image
// uses, which copies it. The buffer has exactly `kBiosBytes` bytes, so the size error cannot
// occur; the abort covers a broken invariant, as the return type has no room for an error.
Bus new_bus(Limits limits) {
    std::vector<std::uint8_t> image(kBiosBytes, 0);
    store_le32(image.data(), kBiosFirstWord);
    write_synthetic_bios(image);
    auto bus = new_bus_with_bios(image, std::move(limits));
    if (!bus) {
        std::fputs("synthetic BIOS size is fixed\n", stderr);
        std::abort();
    }
    // `*bus` is an lvalue inside the `expected`, so it needs an explicit move; a `Bus` owns its
    // buffers through `unique_ptr` and cannot be copied.
    return std::move(*bus);
}

void carry_over_unsaved(Bus& new_bus, Bus& old_bus) {
    if (!new_bus.bios) {
        new_bus.bios = std::make_unique<std::uint8_t[]>(kBiosBytes);
    }
    // The BIOS is copied, so the old machine keeps its own, while the console sink and the drawing
    // workers are moved out of it. If the old machine has no BIOS buffer, the new one keeps what
    // it had, or zeros if it was just allocated.
    if (old_bus.bios) {
        std::copy_n(old_bus.bios.get(), kBiosBytes, new_bus.bios.get());
    }
    new_bus.hle.console = std::move(old_bus.hle.console);
    // The workers go along, their queue drawn: a drained queue holds nothing
    // of the VRAM it drew into.
    gpu_finish_drawing(old_bus.gpu);
    new_bus.gpu.draw_threads = std::move(old_bus.gpu.draw_threads);
}

// ---- Reads ---------------------------------------------------------------

namespace {

// Both ends are inclusive, which is why the `...End` constants name the last byte of a region and
// not the one after it.
inline bool in(std::uint32_t a, std::uint32_t lo, std::uint32_t hi) { return a >= lo && a <= hi; }

// Zeroes `device_horizon` for accesses from the I/O page upwards. Expansion 1 and the scratchpad
// lie below the limit, so accesses to them leave it unchanged.
inline void touch_io(Bus& bus, std::uint32_t phys) {
    if (phys > 0x1F800FFF) {
        bus.device_horizon = 0;
    }
}

}  // namespace

// The caller supplies both addresses and they must belong together. Routing uses `phys`; `virt`
// serves to refuse the scratchpad through KSEG1 and to label the unmapped log. For example,
// virtual 0xBF800000 has the scratchpad's physical address 0x1F800000 but fails `is_scratchpad`,
// matches no later region and is reported as unmapped.
std::uint32_t bus_read32(Bus& bus, std::uint32_t virt, std::uint32_t phys) {
    if (phys < kRamWindowEnd) {
        return ram_word(bus, phys);
    }
    touch_io(bus, phys);
    if (phys == kDebugCycleAddress) {
        return static_cast<std::uint32_t>(bus.cycle);
    }
    if (is_scratchpad(virt, phys)) {
        // The mask `kScratchpadBytes - 4` is 0x3FC: it keeps the index inside the buffer and
        // clears the low two bits in one step. Physical 0x1F800006 therefore reads the word at
        // offset 4.
        return load_le32(&bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 4)]);
    }
    if (is_bios(phys)) {
        return load_le32(&bus.bios[(phys - kBiosBase) & (kBiosBytes - 4)]);
    }
    if (in(phys, kExpansion1Base, kExpansion1End)) {
        return 0xFFFFFFFF;
    }
    if (is_io_page(phys)) {
        // The last offset, 0x23, is the final byte of nine 32-bit registers. The third argument is
        // the access width as a power of two: 0 for a byte, 1 for a halfword, 2 for a word.
        if (in(phys, kMemControlBase, kMemControlBase + 0x23)) {
            return mem_control_read(bus.mem_control, phys, 2);
        }
        if ((phys & ~3u) == kRamSizeAddress) {
            return bus.mem_control.ram_size;
        }
        if ((phys & ~3u) == kIrqStatusAddress) {
            // The SPU is caught up first so that the status returned includes an interrupt it has
            // raised by this cycle.
            spu_catch_up(bus);
            return bus.irq.irq_status;
        }
        if ((phys & ~3u) == kIrqMaskAddress) {
            return irq_read32(bus.irq, phys, bus.open_bus);
        }
        if (in(phys, kTimersBase, kTimersEnd)) {
            // A word read of a timer waits until the pending writes have drained, and the wait is
            // charged before the timers are caught up so that the value read includes it. With
            // `cycle` at 1000 and the queue draining at 1012, 12 cycles are charged. The `min`
            // keeps the wait within the 32-bit argument.
            if (bus.write_queue_drained_at > bus.cycle) {
                charge_cycles(bus, static_cast<std::uint32_t>(
                                       std::min<Cycle>(bus.write_queue_drained_at - bus.cycle, 0xFFFFFFFF)));
                bus.write_queue_drained_at = bus.cycle;
            }
            timers_catch_up_bus(bus);
            return timer_read32(bus.timers, phys, bus.open_bus);
        }
        if (in(phys, kDmaBase, kDmaEnd)) {
            dma_sync(bus);
            return dma_read_register(bus.dma, phys);
        }
        // An empty result means the address is not a GPU register, and the search goes on below.
        // `gpu_dma_feeding` is asked only for GP1, because the `&&` stops early for other
        // addresses.
        if (auto v = gpu_read_register(bus.gpu, phys, bus.cycle, (phys & ~3u) == kGpuGp1 && gpu_dma_feeding(bus))) {
            gpu_irq_sync(bus);
            return *v;
        }
        if (in(phys, kSpuBase, kSpuEnd)) {
            spu_catch_up(bus);
            // The SPU is read in halfwords, so a word takes two reads, the lower address first and
            // in the low half.
            const std::uint32_t lo = spu_read_register(bus.spu, phys & ~3u, bus.cycle);
            const std::uint32_t hi = spu_read_register(bus.spu, (phys & ~3u) + 2, bus.cycle);
            return lo | (hi << 16);
        }
        if (in(phys, kSio0Base, kSio0End)) {
            sio_sync(bus);
            return sio_read(bus.sio0, phys);
        }
        if (in(phys, kSio1Base, kSio1End)) {
            return sio1_read(bus.sio1, phys);
        }
        if ((phys & ~3u) == kCdromBase) {
            // The drive is read once and its byte repeated in all four lanes: 0x5A is returned as
            // 0x5A5A5A5A.
            return cdrom_read_byte(bus.cdrom, phys, bus.cycle) * 0x01010101u;
        }
        if (in(phys, kMdecBase, kMdecEnd)) {
            return mdec_read_register(bus.mdec, phys, bus.cycle);
        }
        return load_le32(&bus.io_mirror[(phys - kIoBase) & (kIoBytes - 4)]);
    }
    if (in(phys, kExpansion2Base, kExpansion2End) || in(phys, kExpansion3Base, kExpansion3End)) {
        return 0xFFFFFFFF;
    }
    report_unmapped_read(bus, virt, phys, 32);
    return 0xFFFFFFFF;
}

namespace {

// The narrow reads share one route; `width` is 0 (byte) or 1 (halfword).
std::uint32_t bus_read_narrow(Bus& bus, std::uint32_t virt, unsigned width) {
    const std::uint32_t phys = virt & kPhysMask;
    const std::uint32_t mask = width == 0 ? 0xFFu : 0xFFFFu;
    if (phys < kRamWindowEnd) {
        const std::uint32_t off = phys & kRamMask;
        return width == 0 ? bus.ram[off] : load_le16(&bus.ram[off & ~1u]);
    }
    touch_io(bus, phys);
    if ((phys & ~3u) == kCdromBase) {
        const std::uint32_t b = cdrom_read_byte(bus.cdrom, phys, bus.cycle);
        return width == 0 ? b : b * 0x0101u;
    }
    if (is_scratchpad(virt, phys)) {
        const std::uint32_t off = (phys - kScratchpadBase) & (kScratchpadBytes - 1);
        return width == 0 ? bus.scratchpad[off] : load_le16(&bus.scratchpad[off & ~1u]);
    }
    if (is_bios(phys)) {
        const std::uint32_t off = (phys - kBiosBase) & (kBiosBytes - 1);
        return width == 0 ? bus.bios[off] : load_le16(&bus.bios[off & ~1u]);
    }
    if (in(phys, kExpansion1Base, kExpansion1End)) {
        return mask;
    }
    if (is_io_page(phys)) {
        if (in(phys, kMemControlBase, kMemControlBase + 0x23)) {
            return mem_control_read(bus.mem_control, phys, width);
        }
        if ((phys & ~3u) == kIrqStatusAddress || (phys & ~3u) == kIrqMaskAddress) {
            if ((phys & ~3u) == kIrqStatusAddress) {
                spu_catch_up(bus);
            }
            return width == 0 ? irq_read8(bus.irq, phys) : irq_read16(bus.irq, phys);
        }
        if (in(phys, kTimersBase, kTimersEnd)) {
            timers_catch_up_bus(bus);
            return width == 0 ? timer_read8(bus.timers, phys) : timer_read16(bus.timers, phys);
        }
        if (in(phys, kDmaBase, kDmaEnd)) {
            dma_sync(bus);
            const std::uint32_t reg = dma_read_register(bus.dma, phys);
            // The register is read as a whole word and the wanted part shifted down. With
            // 0x11223344, a byte read at offset 2 gives 0x22 and a halfword read there gives
            // 0x1122. For halfwords the `& 2` ignores bit 0, so an odd address uses the halfword
            // containing it.
            return (reg >> (8 * (phys & (width == 0 ? 3u : 2u)))) & mask;
        }
        if (auto v = gpu_read_register(bus.gpu, virt & 0x1FFFFFFC, bus.cycle,
                                       (phys & ~3u) == kGpuGp1 && gpu_dma_feeding(bus))) {
            gpu_irq_sync(bus);
            return (*v >> (8 * (phys & (width == 0 ? 3u : 2u)))) & mask;
        }
        if (in(phys, kSpuBase, kSpuEnd)) {
            spu_catch_up(bus);
            if (width == 1) {
                return spu_read_register(bus.spu, phys, bus.cycle);
            }
            // The mask clears bit 0 so that the SPU sees a halfword address; an odd byte address
            // then takes the upper half of the result.
            const std::uint32_t half = spu_read_register(bus.spu, virt & 0x1F801DFE, bus.cycle);
            return (virt & 1) ? (half >> 8) & 0xFF : half & 0xFF;
        }
        if (in(phys, kSio0Base, kSio0End)) {
            sio_sync(bus);
            return sio_read(bus.sio0, phys) & mask;
        }
        if (in(phys, kSio1Base, kSio1End)) {
            const std::uint32_t half = sio1_read(bus.sio1, virt & 0x1F80105E);
            return width == 0 ? (half >> (8 * (phys & 1))) & 0xFF : half;
        }
        if (in(phys, kMdecBase, kMdecEnd)) {
            const std::uint32_t w = mdec_read_register(bus.mdec, virt & 0x1FFFFFFC, bus.cycle);
            return (w >> (8 * (phys & (width == 0 ? 3u : 2u)))) & mask;
        }
        const std::uint32_t off = (phys - kIoBase) & (kIoBytes - 1);
        return width == 0 ? bus.io_mirror[off] : load_le16(&bus.io_mirror[off & ~1u]);
    }
    if (in(phys, kExpansion2Base, kExpansion2End) || in(phys, kExpansion3Base, kExpansion3End)) {
        return mask;
    }
    report_unmapped_read(bus, virt, phys, width == 0 ? 8 : 16);
    return mask;
}

}  // namespace

std::uint8_t bus_read8(Bus& bus, std::uint32_t virt) {
    const auto v = static_cast<std::uint8_t>(bus_read_narrow(bus, virt, 0));
    // Replaces just the byte lane that was read and keeps the others. Reading 0xAB at an address
    // ending in 2 turns an `open_bus` of 0xFFFFFFFF into 0xFFABFFFF.
    const unsigned shift = 8 * (virt & 3);
    bus.open_bus = (bus.open_bus & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(v) << shift);
    return v;
}

std::uint16_t bus_read16(Bus& bus, std::uint32_t virt) {
    const auto v = static_cast<std::uint16_t>(bus_read_narrow(bus, virt, 1));
    const unsigned shift = 16 * ((virt >> 1) & 1);
    bus.open_bus = (bus.open_bus & ~(0xFFFFu << shift)) | (static_cast<std::uint32_t>(v) << shift);
    return v;
}

// ---- Writes --------------------------------------------------------------

namespace {

// Runs before a GP1 write so that timer time up to the last device sync is counted before the
// write can change GPU state. Zeroing `next_timer_event` drops the previously computed event time.
void gp1_prepare(Bus& bus) {
    if (bus.timers.last_update < bus.last_device_sync) {
        timers_catch_up_to(bus, bus.last_device_sync);
    }
    bus.timers.next_timer_event = 0;
}

void note_dma_progress_write(Bus& bus, std::uint32_t phys) {
    const std::uint32_t off = (phys & ~3u) - kDmaBase;
    // Each channel has 16 bytes of registers, so the offset divided by 16 is the channel: offset
    // 0x28 belongs to channel 2. Offsets from 0x70 up lie past the seven channels and leave the
    // progress records alone. Slot 0 is the GPU's and slot 1 the SPU's.
    const std::uint32_t ch = off >> 4;
    if (off < 0x70 && ch == kDmaChannelGpu) {
        bus.block_progress[0].reset();
    } else if (off < 0x70 && ch == kDmaChannelSpu) {
        bus.block_progress[1].reset();
    }
}

void cdrom_write_and_raise(Bus& bus, std::uint32_t phys, std::uint8_t b) {
    if (cdrom_write_byte(bus.cdrom, phys, b, bus.cycle)) {
        bus_irq_raise(bus, kIrqCdrom);
    }
}

void gpu_write_and_sync(Bus& bus, std::uint32_t phys, std::uint32_t value, bool update_standard) {
    if ((phys & ~3u) == kGpuGp1) {
        gp1_prepare(bus);
    }
    if (gpu_write_register(bus.gpu, phys, value, bus.cycle)) {
        gpu_irq_sync(bus);
        dma_wake_gpu(bus);
        // The top byte of a GP1 word is its command; 0x08 sets the display mode, and bit 3 of it
        // selects PAL. So 0x08000008 passes true and 0x08000001 passes false.
        if (update_standard && (phys & ~3u) == kGpuGp1 && (value >> 24) == 0x08) {
            set_video_standard(bus.video, bus.scheduler, bus.cycle, (value & 0x08) != 0);
        }
    }
}

// A word or halfword write to the I/O page, routed to its register once for
// both widths (`word`: a word write; else a halfword in the low 16 bits of
// `value`). Where the two widths reach a register differently the branch
// says so; anything unclaimed lands in io_mirror.
inline void io_register_write(Bus& bus, std::uint32_t phys, std::uint32_t value, bool word) {
    if (in(phys, kMemControlBase, kMemControlBase + 0x23)) {
        mem_control_write(bus.mem_control, phys, value, word ? 2 : 1);
        return;
    }
    // A halfword store does not take this branch, so it leaves the value that a word read of this
    // register returns unchanged.
    if (word && (phys & ~3u) == kRamSizeAddress) {
        bus.mem_control.ram_size = value;
        return;
    }
    if ((phys & ~3u) == kIrqStatusAddress) {
        // Catching up first puts an SPU interrupt that is already due into the status before the
        // guest's acknowledge is applied, not after it.
        spu_catch_up(bus);
        irq_write_status(bus.irq, value);
        return;
    }
    if ((phys & ~3u) == kIrqMaskAddress) {
        irq_write_mask(bus.irq, value);
        return;
    }
    if (in(phys, kTimersBase, kTimersEnd)) {
        timer_write(bus.timers, bus.irq, phys, value, bus.cycle, timer_clock(bus));
        return;
    }
    if (in(phys, kDmaBase, kDmaEnd)) {
        dma_sync(bus);
        note_dma_progress_write(bus, phys);
        bool edge;
        if (word) {
            edge = dma_write_register(bus, phys, value);
        } else {
            // A halfword reaches the registers as its two bytes.
            edge = dma_write_byte(bus.dma, phys, static_cast<std::uint8_t>(value));
            // The second byte write must stay on the left of `||`. With `edge` first, a true
            // result from the low byte would short-circuit and the high byte would never be
            // written.
            edge = dma_write_byte(bus.dma, phys + 1, static_cast<std::uint8_t>(value >> 8)) || edge;
        }
        if (edge) {
            bus_irq_raise(bus, kIrqDma);
        }
        return;
    }
    if ((phys & ~3u) == kGpuGp0 || (phys & ~3u) == kGpuGp1) {
        gpu_write_and_sync(bus, phys, value, true);
        return;
    }
    if (in(phys, kSpuBase, kSpuEnd)) {
        spu_catch_up(bus);
        if (word) {
            // The word is split into two halfword writes, the low half first, and the interrupt is
            // collected once after both.
            spu_write_register(bus.spu, phys & ~3u, static_cast<std::uint16_t>(value), bus.cycle);
            spu_write_register(bus.spu, (phys & ~3u) + 2, static_cast<std::uint16_t>(value >> 16), bus.cycle);
        } else {
            spu_write_register(bus.spu, phys, static_cast<std::uint16_t>(value), bus.cycle);
        }
        take_spu_irq(bus);
        return;
    }
    if (in(phys, kSio0Base, kSio0End)) {
        // The first sync brings the port up to date before the register changes; the second
        // applies what the write itself set going.
        sio_sync(bus);
        sio_write_register(bus.sio0, phys, value, bus.cycle);
        sio_sync(bus);
        return;
    }
    if (in(phys, kSio1Base, kSio1End)) {
        sio1_write(bus.sio1, phys, value, false);
        return;
    }
    if ((phys & ~3u) == kCdromBase) {
        // The drive takes the write a byte at a time.
        for (unsigned i = 0; i < (word ? 4u : 2u); ++i) {
            cdrom_write_and_raise(bus, phys, static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return;
    }
    if (in(phys, kMdecBase, kMdecEnd)) {
        mdec_write_and_retry(bus, phys, value);
        return;
    }
    if (word) {
        store_le32(&bus.io_mirror[(phys - kIoBase) & (kIoBytes - 4)], value);
    } else {
        store_le16(&bus.io_mirror[(phys - kIoBase) & (kIoBytes - 2)], static_cast<std::uint16_t>(value));
    }
}

}  // namespace

void bus_write32(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint32_t value) {
    if (phys < kRamWindowEnd) {
        // `kRamMask` folds the four mirrors onto one buffer and `~3u` aligns the address:
        // 0x00200012 stores at offset 0x10. The page generation must be bumped with each RAM
        // store, since it is the record that a page's contents may have changed.
        store_le32(&bus.ram[phys & kRamMask & ~3u], value);
        bump_page(bus, phys);
        return;
    }
    touch_io(bus, phys);
    if (phys == kDebugMarkerAddress || phys == kDebugArgumentAddress || phys == kDebugTextAddress) {
        bus.debug_port->write(phys, value, bus.cycle);
        return;
    }
    if (is_io_page(phys)) {
        io_register_write(bus, phys, value, true);
        return;
    }
    if (is_scratchpad(virt, phys)) {
        store_le32(&bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 4)], value);
        return;
    }
    // Expansion 3 ends right where the BIOS begins, so one range covers both, and stores there are
    // dropped without a report. Expansion 1 is not in this list: its reads quietly give all ones,
    // but a store to it is logged as unmapped.
    if (in(phys, kExpansion2Base, kExpansion2End) || in(phys, kExpansion3Base, kBiosEnd)) {
        return;
    }
    report_unmapped_write(bus, virt, phys, 32, value);
}

void bus_write16(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint16_t value) {
    if (phys < kRamWindowEnd) {
        store_le16(&bus.ram[phys & kRamMask & ~1u], value);
        bump_page(bus, phys);
        return;
    }
    touch_io(bus, phys);
    // The scratchpad and the I/O page do not overlap, so testing them in a different order from
    // the word write gives the same result.
    if (is_scratchpad(virt, phys)) {
        store_le16(&bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 2)], value);
        return;
    }
    if (is_io_page(phys)) {
        io_register_write(bus, phys, value, false);
        return;
    }
    if (in(phys, kExpansion2Base, kExpansion2End) || in(phys, kExpansion3Base, kBiosEnd)) {
        return;
    }
    report_unmapped_write(bus, virt, phys, 16, value);
}

void bus_write8(Bus& bus, std::uint32_t virt, std::uint32_t phys, std::uint8_t value) {
    if (phys < kRamWindowEnd) {
        bus.ram[phys & kRamMask] = value;
        bump_page(bus, phys);
        return;
    }
    touch_io(bus, phys);
    const bool io = is_io_page(phys);
    // This arm has no return, unlike the others in the chain: control goes on to the `io` store
    // below. Byte stores to the interrupt mask, the timers, the GPU or the MDEC match no arm and
    // likewise end in that store, without reaching the device from here.
    if ((phys & ~3u) == kIrqStatusAddress || in(phys, kSpuBase, kSpuEnd)) {
        // These land in io_mirror: processor byte stores reach the registers
        // through the narrow-store rule instead.
        spu_catch_up(bus);
        bus.device_horizon = 0;
    } else if (phys == kDebugOutputAddress) {
        std::fputc(value, stdout);
        // 0x0A is a newline; flushing there makes each finished line appear at once even when
        // standard output is buffered in full blocks.
        if (value == 0x0A) {
            std::fflush(stdout);
        }
        return;
    } else if (io && in(phys, kMemControlBase, kMemControlBase + 0x23)) {
        mem_control_write(bus.mem_control, phys, value, 0);
        return;
    } else if (io && (phys & ~3u) == kCdromBase) {
        cdrom_write_and_raise(bus, phys, value);
        return;
    } else if (io && in(phys, kDmaBase, kDmaEnd)) {
        dma_sync(bus);
        note_dma_progress_write(bus, phys);
        if (dma_write_byte(bus.dma, phys, value)) {
            bus_irq_raise(bus, kIrqDma);
        }
        return;
    } else if (io && in(phys, kSio0Base, kSio0End)) {
        sio_sync(bus);
        sio_write_data(bus.sio0, phys, value, bus.cycle);
        sio_sync(bus);
        return;
    } else if (io && in(phys, kSio1Base, kSio1End)) {
        sio1_write(bus.sio1, phys, value, true);
        return;
    }
    if (is_scratchpad(virt, phys)) {
        bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 1)] = value;
        return;
    }
    if (io) {
        bus.io_mirror[(phys - kIoBase) & (kIoBytes - 1)] = value;
        return;
    }
    if (in(phys, kExpansion2Base, kExpansion2End) || in(phys, kExpansion3Base, kBiosEnd)) {
        return;
    }
    report_unmapped_write(bus, virt, phys, 8, value);
}

}  // namespace corvane
