/*
 * Works out what the processor's memory accesses cost in cycles, charges that cost, and carries
 * out the stores. Timed stores share one prologue that latches the open bus and charges the cost
 * before the data is written; timed loads are charged here without fetching their data. The
 * block_ram variants do access RAM but return the cost instead of charging it. All of them share
 * the write queue, the refresh deadline and the DMA slot kept in the bus, so the order in which
 * these are updated affects later costs.
 */
#include "emulator-core/bus/timing.hpp"

#include <algorithm>
#include <limits>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

namespace {

std::uint32_t sat32(std::uint64_t v) { return v > kU32Max ? kU32Max : static_cast<std::uint32_t>(v); }

bool within(std::uint32_t a, std::uint32_t lo, std::uint32_t hi) { return a >= lo && a <= hi; }

// The DMA wait of a processor RAM access: the current DMA slot when DMA holds
// the bus, else 0.
std::uint32_t dma_contention_wait(Bus& bus) {
    bool holds;
    // The cached answer counts only before its expiry and while device_horizon is nonzero; zeroing
    // the horizon therefore forces a new look at the DMA state.
    if (bus.cycle < bus.dma_busy_valid_until && bus.device_horizon != 0) {
        holds = bus.dma_busy_cached;
    } else {
        holds = dma_holds_bus(bus);
    }
    if (!holds) {
        return 0;
    }
    const Cycle now = bus.cycle;
    // At cycle 100 with a slot ending at 106 the wait is 6 and the next slot ends at 118. A slot
    // that is already over costs nothing, and the new one ends at 112.
    const Cycle wait = bus.dma_slot_end > now ? bus.dma_slot_end - now : 0;
    bus.dma_slot_end = sat_add(sat_add(now, wait), Cycle{12});
    return sat32(wait);
}

// A catch-all: unmapped addresses count as well, because whatever is not RAM, BIOS, scratchpad or
// cache control is taken.
bool is_expansion_or_io(std::uint32_t virt, std::uint32_t phys) {
    return !(phys < kRamWindowEnd) && !is_bios(phys) &&
           !(phys >= kScratchpadBase && phys < kScratchpadBase + kScratchpadBytes) && virt != kCacheControlAddress;
}

// The cost of a processor load from RAM at `now`, with its bookkeeping.
std::uint32_t ram_load_cost(Bus& bus, Cycle now, std::uint32_t virt) {
    bus.load_may_overlap = !bus.fetch_was_uncached_ram && now >= bus.ram_busy_until;
    const std::uint64_t b = (bus.mem_control.ram_size >> 7) & 1;
    const Cycle wait = bus.ram_busy_until > now ? bus.ram_busy_until - now : 0;
    std::uint64_t cost;
    // With bit 7 of ram_size set, as by default, a RAM busy for 3 more cycles makes the load cost
    // 3 + 1 + 6 = 10. On idle RAM it costs 6 here, whether or not the fetch was an uncached RAM
    // fetch.
    if (wait > 0) {
        cost = wait + b + 6;
    } else if (bus.fetch_was_uncached_ram) {
        cost = b + 5;
    } else {
        cost = 6;
    }
    // A list walk that holds the bus costs a DMA slot. Otherwise a load that falls inside the
    // recorded block transfer pays a flat 19 cycles, provided the GPU channel is still busy with
    // bit 0 of its CHCR set.
    if (bus.gpu_list_walk && dma_holds_bus(bus)) {
        cost += dma_contention_wait(bus);
    } else if (bus.block_progress[0]) {
        const DmaBlockProgress& p = *bus.block_progress[0];
        const std::uint32_t chcr = bus.dma.channels[kDmaChannelGpu].chcr;
        if (now >= p.start && now < p.end && (chcr & 1) && (chcr & (1u << 24))) {
            cost += 19;
        }
    }
    // Has to be taken before last_ram_access is overwritten, since the refresh cost below depends
    // on the distance to the previous access.
    const Cycle gap = now > bus.last_ram_access ? now - bus.last_ram_access : 0;
    bus.last_ram_access = now;
    if (now >= bus.next_refresh) {
        const std::uint32_t kind = in_kseg1(virt) ? (gap < 17 ? 6 : 4) : (gap == 8 ? 2 : 8);
        cost += ram_refresh_cycles(now, bus.next_refresh, kind);
    }
    return sat32(cost);
}

// The cost of a processor store to RAM at the current cycle.
std::uint32_t ram_store_cost(Bus& bus, std::uint32_t virt) {
    if (bus.limits.on(kOracleRam)) {
        return 0;
    }
    // DMA wait, queue stall and refresh are all worked out for this same cycle and then added;
    // bus.cycle does not move until the caller charges the sum.
    const Cycle now = bus.cycle;
    bus.last_ram_access = now;
    const std::uint64_t wait = dma_contention_wait(bus);
    const std::uint64_t stall = write_queue_push(bus);
    std::uint64_t refresh = 0;
    if (now >= bus.next_refresh) {
        refresh = ram_refresh_cycles(now, bus.next_refresh, in_kseg1(virt) ? 4 : 8);
    }
    return sat32(stall + wait + refresh);
}

// Cost of a store outside RAM, and the batching-flag rule of I/O stores.
std::uint32_t other_store_cost(Bus& bus, std::uint32_t phys, unsigned width) {
    // GP0 stores go through the same four-entry queue as RAM stores, so either kind can make the
    // other stall.
    if (phys == kGpuGp0) {
        return write_queue_push(bus);
    }
    if (within(phys, kSpuPageBase, kSpuPageEnd)) {
        return bus.mem_control.cycles(AccessKind::SpuStore, width);
    }
    return 0;
}

// Steps 1-5 of every timed store; returns the physical address.
std::uint32_t store_prologue(Bus& bus, std::uint32_t virt, std::uint32_t value, unsigned width) {
    const std::uint32_t phys = virt & kPhysMask;
    // Cleared before the charge below, because charge_cycles_slow chooses its path by this flag.
    if (bus.limits.batching && is_expansion_or_io(virt, phys)) {
        bus.limits.batching = false;
    }
    // The whole register is latched, even for byte and halfword stores.
    bus.open_bus = value;
    const std::uint32_t cost = phys < kRamWindowEnd ? ram_store_cost(bus, virt) : other_store_cost(bus, phys, width);
    charge_cycles(bus, cost);
    return phys;
}

}  // namespace

// The caller must have checked now >= next_refresh, or the unsigned difference wraps. Moves the
// deadline past now and returns the cycles the access loses. If now is two periods and 3 cycles
// late, k is 2, r is 3 and the deadline moves by three periods.
std::uint32_t ram_refresh_cycles(Cycle now, Cycle& next_refresh, std::uint32_t kind) noexcept {
    // Most calls come within a period of the boundary: no division then, and
    // the saturating step needs none either (its bound is a constant).
    const Cycle late = now - next_refresh;
    const Cycle k = late < kRefreshPeriod ? 0 : late / kRefreshPeriod;
    const Cycle r = late - k * kRefreshPeriod;
    const Cycle old_next = next_refresh;
    const Cycle step = k + 1 > std::numeric_limits<Cycle>::max() / kRefreshPeriod ? std::numeric_limits<Cycle>::max()
                                                                                  : (k + 1) * kRefreshPeriod;
    next_refresh = sat_add(next_refresh, step);
    // More than 10 cycles after the latest boundary the refresh no longer delays the access, but
    // the deadline has still moved.
    if (r > 10) {
        return 0;
    }
    // Numbers the boundary from the old deadline, as next_refresh has already moved. On each
    // eighth boundary kind 8 costs 9 and kind 4 costs 6, while 2 and 6 stay as they are.
    const Cycle i = k + old_next / kRefreshPeriod;
    if (i % 8 != 0) {
        return kind;
    }
    if (kind == 8) {
        return kind + 1;
    }
    if (kind == 4) {
        return kind + 2;
    }
    return kind;
}

// The queue holds completion times in rising order, with 0 for a free entry. With 10, 12, 14, 16
// queued at cycle 7 and RAM idle, the store stalls 3 cycles, the first entry leaves, and the new
// one completes at max(10 + 5, 16 + 2) = 18.
std::uint32_t write_queue_push_slow(Bus& bus, Cycle now) noexcept {
    // Entries are packed oldest first; completed ones are always the oldest.
    auto& q = bus.write_queue;
    unsigned count = 0;
    while (count < 4 && q[count] != 0) {
        ++count;
    }
    unsigned done = 0;
    while (done < count && q[done] <= now) {
        ++done;
    }
    std::uint32_t stall = 0;
    if (done == 0 && count == 4) {
        stall = sat32(q[0] - now);
        // Moves the local time only; the caller has to charge the returned stall.
        now = q[0];
        done = 1;
    }
    if (done != 0) {
        for (unsigned i = 0; i < 4; ++i) {
            q[i] = i + done < count ? q[i + done] : 0;
        }
        count -= done;
    }
    Cycle completes = sat_add(now, Cycle{5});
    if (count > 0) {
        completes = std::max(completes, sat_add(q[count - 1], Cycle{2}));
    }
    if (bus.ram_busy_until > now) {
        completes = std::max(completes, sat_add(bus.ram_busy_until, Cycle{6}));
    }
    // At most three entries are left here, since a full queue has just given up at least one. The
    // new time is the latest, so it also tells when the whole queue is empty.
    q[count] = completes;
    bus.write_queue_drained_at = completes;
    return stall;
}

bool dma_holds_bus(Bus& bus) noexcept {
    // Only a GPU linked-list walk can hold the bus, and none runs yet.
    const Cycle now = bus.cycle;
    bool holds = false;
    // The channel must be enabled in DPCR bit 11 and busy in CHCR bit 24; a walk whose stall has
    // run out leaves the bus free.
    if (bus.gpu_list_walk && (bus.dma.dpcr & (1u << 11)) &&
        (bus.dma.channels[kDmaChannelGpu].chcr & (1u << 24))) {
        holds = bus.gpu_list_walk->stall != 0;
    }
    // The answer is kept until the next device deadline. Right at the deadline it is kept for one
    // cycle if the DMA state changed in this very cycle; otherwise the cache is dropped.
    if (bus.device_horizon > now) {
        bus.dma_busy_cached = holds;
        bus.dma_busy_valid_until = bus.device_horizon;
    } else if (bus.device_horizon == now && now != 0 && bus.last_dma_state_change == now) {
        bus.dma_busy_cached = holds;
        bus.dma_busy_valid_until = now + 1;
    } else {
        bus.dma_busy_valid_until = 0;
    }
    return holds;
}

void cpu_store8(Bus& bus, std::uint32_t virt, std::uint32_t reg) {
    const std::uint32_t phys = store_prologue(bus, virt, reg, 0);
    const auto value = static_cast<std::uint8_t>(reg);
    if (phys < kRamWindowEnd) {
        bus.ram[phys & kRamMask] = value;
        bump_page(bus, phys);
        return;
    }
    // narrow_store is offered the whole register first; the truncated value goes to the bus only
    // when it declines.
    if (!narrow_store(bus, phys, reg, false)) {
        bus_write8(bus, virt, phys, value);
    }
}

void cpu_store16(Bus& bus, std::uint32_t virt, std::uint32_t reg) {
    const std::uint32_t phys = store_prologue(bus, virt, reg, 1);
    const auto value = static_cast<std::uint16_t>(reg);
    if (phys < kRamWindowEnd) {
        // The low address bit is ignored, so an odd address writes the halfword that contains it.
        store_le16(&bus.ram[phys & kRamMask & ~1u], value);
        bump_page(bus, phys);
        return;
    }
    if (!narrow_store(bus, phys, reg, true)) {
        bus_write16(bus, virt, phys, value);
    }
}

void cpu_store32_slow(Bus& bus, std::uint32_t virt, std::uint32_t value) {
    const std::uint32_t phys = store_prologue(bus, virt, value, 2);
    if (virt == kCacheControlAddress) {
        return;
    }
    if (phys < kRamWindowEnd) {
        if ((phys & 3) == 0) {
            store_le32(&bus.ram[phys & kRamMask], value);
            bump_page(bus, phys);
        } else {
            // Only SWC2 stores unaligned words; the bytes wrap within RAM.
            for (std::uint32_t i = 0; i < 4; ++i) {
                bus.ram[(phys + i) & kRamMask] = static_cast<std::uint8_t>(value >> (8 * i));
                // Bumped for each byte because the word can cross into another page.
                bump_page(bus, phys + i);
            }
        }
        return;
    }
    if (phys == kGpuGp0) {
        // Takes away the shortcut in charge_cycles_slow and the cached DMA answer, both of which
        // depend on the horizon.
        bus.device_horizon = 0;
        // Stores while the GPU is busy wait for it (or are lost in strict mode).
        static const bool wedge = switches::wedge_gpu();
        const std::optional<std::uint64_t> stall = gpu_cpu_gp0_burst(bus.gpu, wedge);
        // No value means the word is lost: it is never written, though the prologue's cost has
        // been paid. A nonzero stall is charged before the write, so the word arrives after the
        // wait.
        if (!stall) {
            return;
        }
        if (*stall != 0) {
            charge_cycles(bus, static_cast<std::uint32_t>(*stall));
        }
    }
    bus_write32(bus, virt, phys, value);
}

void cpu_load_timing_slow(std::uint32_t sr, Bus& bus, std::uint32_t virt, unsigned width) {
    const bool cache_control = virt >= kCacheControlAddress && virt <= kCacheControlAddress + 3;
    // With status bit 16 set the cache is isolated and loads do not reach the bus, so they cost
    // nothing. These early returns also leave the batching flag alone.
    if ((sr & (1u << 16)) && !cache_control) {
        return;
    }
    const std::uint32_t phys = virt & kPhysMask;
    if (bus.limits.on(kOracleRam) && phys < kRamWindowEnd) {
        return;
    }
    if (bus.limits.on(kOracleMmio) &&
        (within(phys, 0x1F801070, 0x1F8010FF) || within(phys, kTimersBase, kTimersEnd) || within(phys, 0x1F801814, 0x1F801817))) {
        return;
    }
    if (bus.limits.batching && is_expansion_or_io(virt, phys)) {
        bus.limits.batching = false;
    }
    const Cycle now = bus.cycle;
    if (phys < kRamWindowEnd) {
        charge_cycles(bus, ram_load_cost(bus, now, virt));
        return;
    }
    std::uint64_t cost;
    const MemControl& mc = bus.mem_control;
    const bool timer = within(phys, kTimersBase, kTimersEnd);
    if (cache_control) {
        cost = 0;
    } else if (is_scratchpad(virt, phys)) {
        cost = 0;
    } else if (is_bios(phys)) {
        cost = mc.cycles(AccessKind::BiosLoad, width);
    } else if (within(phys, kExpansion1Base, kExpansion1End)) {
        cost = mc.cycles(AccessKind::Expansion1Load, width);
    } else if (within(phys, kExpansion2Base, kExpansion2End)) {
        cost = mc.cycles(AccessKind::Expansion2Load, width);
    } else if (within(phys, kExpansion3Base, kExpansion3End)) {
        // The CD-ROM, SPU and timer ranges have to be tested before the general I/O page, which
        // would otherwise give them its flat 4 cycles.
        cost = mc.cycles(AccessKind::Expansion3Load, width);
    } else if ((phys & ~3u) == kCdromBase) {
        cost = mc.cycles(AccessKind::CdromLoad, width);
    } else if (within(phys, kSpuPageBase, kSpuPageEnd)) {
        cost = mc.cycles(AccessKind::SpuLoad, width);
    } else if (timer) {
        cost = kTimerReadCycles;
    } else if (is_io_page(phys)) {
        cost = 4;
    } else {
        cost = 2;
    }
    if (is_io_page(phys)) {
        const Cycle busy = bus.ram_busy_until > now ? bus.ram_busy_until - now : 0;
        // I/O loads wait for busy RAM for at most 3 cycles: 1 cycle left costs 1, 7 cycles left
        // cost 3.
        cost += std::min<Cycle>(3, busy);
        // A root counter's read takes its cycles whatever follows it: the
        // instructions after it never overlap it. The counters count on
        // through those cycles; the read itself catches them up.
        if ((phys & ~3u) != kCdromBase && phys < kSpuPageBase && !timer) {
            bus.load_may_overlap = !bus.fetch_was_uncached_ram && now >= bus.ram_busy_until;
        }
    }
    charge_cycles(bus, sat32(cost));
}

// Expects a RAM address and does not check it. The bus clock is set to now, but adding r.cost to
// it is left to the caller. Opcodes 0x20 and 0x21 sign-extend, so a byte 0x80 loads as 0xFFFFFF80,
// while 0x24 and 0x25 zero-extend.
BlockRamLoad block_ram_load(Bus& bus, Cycle now, std::uint32_t virt, std::uint32_t opcode) {
    bus.cycle = now;
    BlockRamLoad r;
    r.cost = ram_load_cost(bus, now, virt);
    const std::uint32_t off = virt & kRamMask;
    switch (opcode) {
        case 0x20:
        case 0x24: {
            const std::uint8_t b = bus.ram[off];
            const unsigned shift = 8 * (virt & 3);
            // Just the addressed lane changes: 0x11223344 with byte 0xAA at lane 1 becomes
            // 0x1122AA44.
            bus.open_bus = (bus.open_bus & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(b) << shift);
            r.value = opcode == 0x20 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(b)) : b;
            break;
        }
        case 0x21:
        case 0x25: {
            const std::uint16_t h = load_le16(&bus.ram[off & ~1u]);
            const unsigned shift = 16 * ((virt >> 1) & 1);
            bus.open_bus = (bus.open_bus & ~(0xFFFFu << shift)) | (static_cast<std::uint32_t>(h) << shift);
            r.value = opcode == 0x21 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(h)) : h;
            break;
        }
        default:
            r.value = load_le32(&bus.ram[off & ~3u]);
            bus.open_bus = r.value;
            break;
    }
    r.overlap = bus.load_may_overlap;
    // The flag has been handed over in r.overlap; left set, it could be taken for a later load's.
    bus.load_may_overlap = false;
    return r;
}

BlockRamStore block_ram_store(Bus& bus, Cycle now, std::uint32_t virt, std::uint32_t value, std::uint32_t opcode,
                              std::uint32_t block_start, std::uint32_t block_length) {
    bus.cycle = now;
    bus.open_bus = value;
    bus.last_ram_access = now;
    BlockRamStore r;
    std::uint64_t cost = dma_contention_wait(bus);
    cost += write_queue_push(bus);
    if (now >= bus.next_refresh) {
        cost += ram_refresh_cycles(now, bus.next_refresh, in_kseg1(virt) ? 4 : 8);
    }
    r.cost = sat32(cost);
    const std::uint32_t off = virt & kRamMask;
    std::uint32_t width = 4;
    if (opcode == 0x28) {
        bus.ram[off] = static_cast<std::uint8_t>(value);
        width = 1;
    } else if (opcode == 0x29) {
        store_le16(&bus.ram[off & ~1u], static_cast<std::uint16_t>(value));
        width = 2;
    } else {
        store_le32(&bus.ram[off & ~3u], value);
    }
    bump_page(bus, off);
    // Tells whether the store touched the block; block_start must be a RAM offset like off. The
    // first test catches a store that begins inside, the second one that begins just before and
    // reaches in: a word at 0x1000 hits a block at 0x1002, a halfword there does not.
    r.hit = (off - block_start) < block_length || (block_start - off) < width;
    return r;
}

// Returns how many instructions can run before the nearest event needs attention, or 0 when some
// state calls for closer stepping. The zero test on cycles_per_instruction also protects the
// divisions below.
std::uint64_t instruction_budget(const Bus& bus, std::uint32_t cycles_per_instruction, std::uint64_t maximum) noexcept {
    if (bus.limits.batching || bus.gpu_list_walk || bus.gpu_dma_deferred ||
        (bus.gpu.fifo_model && (bus.gpu.fifo_words != 0 || bus.gpu.deferred_word_full)) || bus.limits.requested != 0 ||
        bus.limits.waiting || cycles_per_instruction == 0 || bus.limits.has_ranges) {
        return 0;
    }
    Cycle horizon = std::min(bus.scheduler.next_due, bus.next_spu_sample);
    // Stops one cycle short of the deadline, with 0 kept from wrapping. At cycle 1000 with the
    // nearest deadline at 1101 the span is 100, which allows 33 instructions of 3 cycles.
    horizon = horizon > 0 ? horizon - 1 : 0;
    horizon = std::min(horizon, bus.cdrom.next_event);
    const Cycle timer = bus.timers.next_timer_event > 0 ? bus.timers.next_timer_event - 1 : 0;
    horizon = std::min(horizon, timer);
    const Cycle span = horizon > bus.cycle ? horizon - bus.cycle : 0;
    std::uint64_t budget = span / cycles_per_instruction;
    budget = std::min<std::uint64_t>(budget, maximum);
    // Keeps budget times cycles_per_instruction from exceeding kU32Max.
    budget = std::min<std::uint64_t>(budget, kU32Max / cycles_per_instruction);
    return budget;
}

void charge_cycles_slow(Bus& bus, std::uint32_t n) {
    if (bus.limits.batching || bus.gpu_dma_deferred) {
        bus_advance(bus, n);
        return;
    }
    // List model active (fast path B).
    if (bus.cycle + n <= bus.device_horizon) {
        bus.cycle += n;
        gpu_advance(bus.gpu, n);
        if (bus.gpu_list_walk && bus.gpu_list_walk->stall != 0 && (bus.dma.dpcr & (1u << 11))) {
            // Taking the smaller value stops the stall at 0: a stall of 5 charged with 8 cycles
            // ends there instead of wrapping.
            bus.gpu_list_walk->stall -= std::min<std::uint32_t>(bus.gpu_list_walk->stall, n);
        }
        return;
    }
    bus_advance(bus, n);
}

}  // namespace corvane
