#pragma once
// Access timing: RAM refresh, the CPU write queue, DMA contention, the
// processor's timed loads and stores, and charge_cycles, the only way the
// processor side advances the clock. The inline fast paths are always
// inlined: the step and the block runner that use them are large functions
// in which the compiler would otherwise call them.

#include <algorithm>
#include <cstdint>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"

namespace corvane {

inline constexpr Cycle kRefreshPeriod = 515;

// Refresh penalty of an access at `now` (call only when now >= next_refresh);
// moves next_refresh past now.
[[nodiscard]] std::uint32_t ram_refresh_cycles(Cycle now, Cycle& next_refresh, std::uint32_t kind) noexcept;

// Queues a CPU write to RAM or GP0 at `now`; returns the stall. A caller
// whose clock is far below the top of its range (the block runner's) says so
// with SmallClock, and the completion time is then added without saturating.
[[nodiscard]] std::uint32_t write_queue_push_slow(Bus& bus, Cycle now) noexcept;
template <bool SmallClock = false>
[[nodiscard]] inline __attribute__((always_inline)) std::uint32_t write_queue_push_at(Bus& bus, Cycle now) noexcept {
    // Common case: at most one write queued and it has completed, so the new
    // write enters an empty queue. Completion cycles rise from oldest to
    // newest, so q[1] == 0 with q[0] <= now covers it.
    // The common case is the straight path (the slow case leaves it).
    auto& q = bus.write_queue;
    if (q[1] != 0 || q[0] > now) [[unlikely]] {
        return write_queue_push_slow(bus, now);
    }
    if (q[0] != 0) [[likely]] {
        q[2] = 0;
        q[3] = 0;
    }
    Cycle completes = SmallClock ? now + 5 : sat_add(now, Cycle{5});
    if (bus.ram_busy_until > now) [[unlikely]] {
        completes = std::max(completes, sat_add(bus.ram_busy_until, Cycle{6}));
    }
    q[0] = completes;
    bus.write_queue_drained_at = completes;
    return 0;
}
[[nodiscard]] inline std::uint32_t write_queue_push(Bus& bus) noexcept { return write_queue_push_at(bus, bus.cycle); }
[[nodiscard]] bool dma_holds_bus(Bus& bus) noexcept;

// Timed processor stores. Narrow ones take the whole store register: memory
// gets its low byte or halfword, while the data bus (open_bus, and the I/O
// registers that latch it) carries all of it.
void cpu_store8(Bus& bus, std::uint32_t virt, std::uint32_t reg);
void cpu_store16(Bus& bus, std::uint32_t virt, std::uint32_t reg);
void cpu_store32_slow(Bus& bus, std::uint32_t virt, std::uint32_t value);
void cpu_load_timing_slow(std::uint32_t sr, Bus& bus, std::uint32_t virt, unsigned width);

struct BlockRamLoad {
    std::uint32_t value = 0;
    std::uint32_t cost = 0;
    bool overlap = false;
};
struct BlockRamStore {
    std::uint32_t cost = 0;
    bool hit = false;
};
[[nodiscard]] BlockRamLoad block_ram_load(Bus& bus, Cycle now, std::uint32_t virt, std::uint32_t opcode);
[[nodiscard]] BlockRamStore block_ram_store(Bus& bus, Cycle now, std::uint32_t virt, std::uint32_t value,
                                            std::uint32_t opcode, std::uint32_t block_start,
                                            std::uint32_t block_length);

// Instructions that can run at `cycles_per_instruction` before any device
// needs looking at, at most `maximum`.
[[nodiscard]] std::uint64_t instruction_budget(const Bus& bus, std::uint32_t cycles_per_instruction,
                                               std::uint64_t maximum) noexcept;

void charge_cycles_slow(Bus& bus, std::uint32_t n);

// Adds n cycles; devices are only looked at when a fast path does not apply.
inline __attribute__((always_inline)) void charge_cycles(Bus& bus, std::uint32_t n) {
    if (!bus.limits.batching && !bus.gpu_list_walk && !bus.gpu_dma_deferred) {
        bus.cycle = sat_add(bus.cycle, Cycle{n});
        if (((bus.gpu.fifo_model && (bus.gpu.fifo_words != 0 || bus.gpu.deferred_word_full)) ||
             (bus.gpu.busy_cycles | bus.gpu.dma_busy_cycles | bus.gpu.ready_delay_cycles) != 0)) {
            gpu_advance(bus.gpu, n);
        }
        return;
    }
    charge_cycles_slow(bus, n);
}

inline void charge_and_mark_sync(Bus& bus, std::uint32_t n) {
    charge_cycles(bus, n);
    bus.last_device_sync = bus.cycle;
}

// Charges n cycles, then services due events (light pass) when the clock has
// reached the next scheduler deadline or SPU sample.
inline __attribute__((always_inline)) void charge_and_service(Bus& bus, std::uint32_t n) {
    charge_cycles(bus, n);
    if (bus.cycle >= bus.scheduler.next_due || bus.cycle >= bus.next_spu_sample) {
        run_due_events(bus, false);
    }
}

// Whether a processor RAM access may take the inline paths below: no DMA
// contention model, no limits oracle and no GPU DMA block in progress.
[[nodiscard]] inline __attribute__((always_inline)) bool ram_timing_is_plain(const Bus& bus) noexcept {
    return !bus.gpu_list_walk && bus.limits.oracles == 0 && !bus.block_progress[0];
}

// The cost of a processor RAM load at `now` while ram_timing_is_plain, with
// its bookkeeping (last access, refresh). The clock is left to the caller, so
// the frame loop's fast path can keep it in a register. (The load may overlap
// the following instructions when RAM is idle: now >= ram_busy_until, after
// a fetch that was not an uncached RAM fetch.)
[[nodiscard]] inline __attribute__((always_inline)) std::uint32_t plain_ram_load(Bus& bus, Cycle now,
                                                                                   std::uint32_t virt,
                                                                                   bool after_uncached_fetch) {
    std::uint64_t cost;
    if (bus.ram_busy_until > now) [[unlikely]] {
        cost = (bus.ram_busy_until - now) + ((bus.mem_control.ram_size >> 7) & 1) + 6;
    } else if (after_uncached_fetch) {
        cost = ((bus.mem_control.ram_size >> 7) & 1) + 5;
    } else {
        cost = 6;
    }
    if (now >= bus.next_refresh) [[unlikely]] {
        const Cycle last = bus.last_ram_access;
        const Cycle gap = now > last ? now - last : 0;
        const std::uint32_t kind = in_kseg1(virt) ? (gap < 17 ? 6 : 4) : (gap == 8 ? 2 : 8);
        cost += ram_refresh_cycles(now, bus.next_refresh, kind);
    }
    bus.last_ram_access = now;
    return static_cast<std::uint32_t>(cost > 0xFFFFFFFF ? 0xFFFFFFFF : cost);
}

// The cost of a processor RAM store at `now` while ram_timing_is_plain (write
// queue and refresh), with its bookkeeping; no DMA can hold the bus then.
template <bool SmallClock = false>
[[nodiscard]] inline __attribute__((always_inline)) std::uint64_t plain_ram_store(Bus& bus, Cycle now,
                                                                                    std::uint32_t virt) {
    bus.last_ram_access = now;
    std::uint64_t cost = write_queue_push_at<SmallClock>(bus, now);
    if (now >= bus.next_refresh) [[unlikely]] {
        cost += ram_refresh_cycles(now, bus.next_refresh, in_kseg1(virt) ? 4 : 8);
    }
    return cost;
}

// Word store with its timing (RAM inline, everything else out of line).
inline __attribute__((always_inline)) void cpu_store32(Bus& bus, std::uint32_t virt, std::uint32_t value) {
    const std::uint32_t phys = virt & kPhysMask;
    if (phys < kRamWindowEnd && (phys & 3) == 0 && ram_timing_is_plain(bus)) {
        bus.open_bus = value;
        const std::uint64_t cost = plain_ram_store(bus, bus.cycle, virt);
        charge_cycles(bus, static_cast<std::uint32_t>(cost));
        store_le32(&bus.ram[phys & kRamMask], value);
        bump_page(bus, phys);
        return;
    }
    cpu_store32_slow(bus, virt, value);
}

// Charges the time of a processor load of width 0/1/2 (byte/half/word).
inline __attribute__((always_inline)) void cpu_load_timing(std::uint32_t sr, Bus& bus, std::uint32_t virt,
                                                           unsigned width) {
    const std::uint32_t phys = virt & kPhysMask;
    if (phys < kRamWindowEnd && (sr & (1u << 16)) == 0 && ram_timing_is_plain(bus)) {
        bus.load_may_overlap = !bus.fetch_was_uncached_ram && bus.cycle >= bus.ram_busy_until;
        charge_cycles(bus, plain_ram_load(bus, bus.cycle, virt, bus.fetch_was_uncached_ram));
        return;
    }
    cpu_load_timing_slow(sr, bus, virt, width);
}

// Catches up the SPU, then tells whether I_STAT & I_MASK is non-zero.
[[nodiscard]] inline bool irq_pending(Bus& bus) {
    if (bus.cycle >= bus.next_spu_sample) {
        spu_catch_up(bus);
    }
    return irq_line_active(bus.irq);
}

// Instruction-boundary catch-up of every deadline source: the timers, the
// scheduler and SPU sample, and the CD-ROM drive; first the limits
// oracles' activation check while they wait for it.
inline void sync_devices(Bus& bus) {
    bus.last_device_sync = bus.cycle;
    const Cycle now = bus.cycle;
    if (now >= bus.timers.next_timer_event || now >= bus.next_spu_sample || now >= bus.scheduler.next_due ||
        now > bus.cdrom.next_event || bus.limits.waiting) {
        sync_devices_slow(bus);
    }
}

}  // namespace corvane
