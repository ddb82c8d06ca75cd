#include "emulator-core/cpu/step.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/cpu/execute_inline.hpp"
#include "emulator-core/cpu/fast_path.hpp"
#include "emulator-core/cpu/fetch.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_idle.hpp"
#include "emulator-core/limits/cc_dma.hpp"

namespace corvane {

namespace {

constexpr char kTableLetters[4] = {'A', 'B', 'C', 'K'};

// The run was stopped by an opt-in check (bus.run_stop).
void diagnostic_stop(const Bus& bus, StepError* error) {
    StepError e;
    e.kind = StepError::Kind::DiagnosticStop;
    e.message = *bus.run_stop;
    *error = std::move(e);
}

__attribute__((always_inline)) inline bool is_branch_opcode(std::uint32_t w) {
    const std::uint32_t op = w >> 26;
    if (op >= 0x01 && op <= 0x07) {
        return true;
    }
    return op == 0 && ((w & 0x3F) == 0x08 || (w & 0x3F) == 0x09);
}

// Step 2: a call into the synthetic BIOS. Returns true when the call was
// served (the step is over); false lets the instruction run normally.
[[gnu::noinline]] bool serve_hle_call(Cpu& cpu, Bus& bus, StepInfo* info, StepError* error, bool* failed) {
    const std::uint32_t pc = cpu.pc;
    if ((pc & kPhysMask) == 0xD0 && cpu.hle_exception_active) {
        hle_fault_return(cpu, bus);
        charge_and_service(bus, 2);
        ++cpu.instructions;
        *info = StepInfo{pc, 0};
        return true;
    }
    const BiosCallOutcome out = hle_bios_dispatch(pc, bus, cpu.regs);
    if (out.kind == BiosCallKind::NotBios) {
        return false;
    }
    if (out.status == kBiosStatusUnimplemented && bus.hle_strict) {
        StepError e;
        e.kind = StepError::Kind::UnimplementedHle;
        e.address = pc;
        e.name = bios_call_name(out.table, out.function);
        e.letter = kTableLetters[out.table & 3];
        e.function = out.function;
        e.return_address = cpu.regs[31];
        *error = e;
        *failed = true;
        return true;
    }
    if (out.flush_code) {
        icache_flush(cpu);
    }
    if (out.table == 0 && out.function == 0x44) {  // FlushCache: the guest's code changed
        invalidate_compiled_code(cpu);
        if (bus.check_cc_dma != switches::CcDmaCheck::Off &&
            !cc_dma_before_change(cpu, bus, pc,
                                  CacheChange{CacheChangeKind::HleFlushCache, cpu.regs[31], cpu.cache_control})) {
            diagnostic_stop(bus, error);
            *failed = true;
            return true;
        }
    }
    if (out.kind == BiosCallKind::Return) {
        cpu.regs[2] = out.v0;
    }
    cpu.pc = out.target;
    cpu.branch_target.reset();
    cpu.next_in_delay_slot = false;
    cpu.pending_load.reset();
    cpu.delayed_load.reset();
    charge_and_service(bus, out.cycles);
    ++cpu.instructions;
    if (out.check_interrupts) {
        sync_devices(bus);
        if (interrupt_ready(cpu, bus)) {
            enter_exception(cpu, kExcInterrupt, cpu.pc, false);
            take_staged_vector(cpu, bus, kEntryVectorMissing);
        }
    }
    *info = StepInfo{pc, 0};
    return true;
}

// Step 4: a misaligned or out-of-range pc faults before any fetch.
[[gnu::noinline]] bool fetch_fault(Cpu& cpu, Bus& bus) {
    const std::uint32_t pc = cpu.pc;
    const std::uint32_t phys = pc & kPhysMask;
    std::uint32_t code;
    if (pc & 3) {
        code = kExcAddressLoad;
    } else if (pc > 0xBFFFFFFF || !fetch_reaches(phys)) {
        code = kExcBusFetch;
    } else {
        return false;
    }
    cpu.cop0[kCop0BadVaddr] = pc;
    enter_exception(cpu, code, pc, cpu.next_in_delay_slot || cpu.branch_target.has_value());
    hle_fault_handoff(cpu, bus);
    cpu.branch_target.reset();
    cpu.next_in_delay_slot = false;
    if (cpu.pending_load) {
        if (cpu.pending_load->reg != 0) {
            cpu.regs[cpu.pending_load->reg] = cpu.pending_load->value;
        }
        cpu.pending_load.reset();
    }
    cpu.delayed_load.reset();
    take_staged_vector(cpu, bus, kFetchFaultVectorMissing);
    charge_and_service(bus, 2);
    return true;
}

// The word at `pc` from the current block when the replay cursor expects it,
// or from a block entered at `pc`; false when no block serves the fetch. The
// word is the one the instruction cache holds, so the fetch below charges a
// cache hit either way. *store_ends is set when the word is a store after
// which replay must stop if the cache control changed, or when the block is a
// kernel-area one.
inline bool replay_word(Cpu& cpu, Bus& bus, std::uint32_t pc, std::uint32_t* word, bool* store_ends) {
    std::optional<ReplayCursor>& cursor = cpu.replay_cursor;
    if (!(cursor && cursor->block != 0 && cursor->expected_pc == pc)) {
        cursor.reset();
        if (cpu.fetch_override || !block_path_open(cpu) || !enter_block(cpu, bus, pc)) {
            return false;
        }
    }
    const Block& block = cpu.block_cache.blocks[cursor->block - 1];
    const BlockOp& op = block.ops[cursor->position];
    *word = op.word;
    *store_ends = op.cls == kOpStore;
    if (op.flags & kOpLast) {
        cursor.reset();
    } else {
        ++cursor->position;
        cursor->expected_pc = pc + 4;
    }
    return true;
}

// The interrupt test after a taken branch's delay slot, the devices caught
// up. No call when no interrupt line is up and no SPU sample (which could
// raise one) is due: the common case after a branch.
__attribute__((always_inline)) inline void take_interrupt_after_branch(Cpu& cpu, Bus& bus) {
    if ((bus.cycle >= bus.next_spu_sample || irq_line_active(bus.irq)) && interrupt_ready(cpu, bus)) {
        enter_exception(cpu, kExcInterrupt, cpu.pc, false);
        take_staged_vector(cpu, bus, kEntryVectorMissing);
    }
}

// The same with the catch-up before it, out of line for the plain run.
[[gnu::noinline]] void catch_up_after_branch(Cpu& cpu, Bus& bus) {
    sync_devices(bus);
    take_interrupt_after_branch(cpu, bus);
}

// Steps 6-14 of a step once its word is fetched: the cycle, the delay-slot
// bookkeeping, the instruction, the loads landing, the next pc and the
// interrupt test after a taken branch's delay slot. Plain: the machine is
// in a plain state with no device deadline at the next cycle (plain_state),
// so the base cycle is a plain addition.
template <bool Plain>
__attribute__((always_inline)) inline bool step_back(Cpu& cpu, Bus& bus, const std::uint32_t pc, const std::uint32_t word,
                                                     const bool take_after, const bool replayed_store, StepInfo* info,
                                                     StepError* error) {
    // 6. Load-overlap window: up to four instructions after a load that found
    // RAM idle run without their base cycle.
    std::uint32_t cost = 1;
    if (cpu.load_window) {
        LoadWindow& lw = *cpu.load_window;
        ++lw.count;
        if (lw.count >= 3) {
            const std::uint32_t reg = lw.reg;
            const bool free = lw.count <= 6 && (word >> 26) < 0x20 && bus.fetch_was_cache_hit &&
                              (reg == 0 || (detail::rs_of(word) != reg && detail::rt_of(word) != reg));
            if (free) {
                cost = 0;
            } else {
                cpu.load_window.reset();
            }
        }
    }
    if constexpr (Plain) {
        bus.cycle += cost;  // no clock limit, charge model, GPU work or device deadline near (plain_state)
    } else {
        charge_and_service(bus, cost);
    }

    // 7. Delay-slot bookkeeping.
    const bool b = cpu.branch_target.has_value();
    const std::uint32_t target = b ? *cpu.branch_target : 0;
    cpu.branch_target.reset();
    cpu.in_delay_slot = cpu.next_in_delay_slot | b;
    cpu.next_in_delay_slot = false;
    if constexpr (Plain) {
        if (cpu.pending_load) {  // no load is delayed between plain steps (plain_state)
            cpu.delayed_load = cpu.pending_load;
            cpu.pending_load.reset();
        }
    } else {
        cpu.delayed_load = cpu.pending_load;
        cpu.pending_load.reset();
    }

    // 8. Execute.
    if (!detail::execute(cpu, word, pc, cpu.in_delay_slot, bus, error)) [[unlikely]] {
        return false;
    }
    // An opt-in check stopped the run during the instruction: the step ends
    // here with pc on the instruction.
    if (bus.run_stop) [[unlikely]] {
        diagnostic_stop(bus, error);
        return false;
    }

    // After a replayed store, replay stops when the cache control changed or
    // in the synthetic kernel's code (which must keep equalling RAM).
    if (replayed_store && cpu.replay_cursor &&
        (cpu.cache_control != cpu.replay_cursor->cache_control ||
         cpu.block_cache.blocks[cpu.replay_cursor->block - 1].kernel_area)) {
        cpu.replay_cursor.reset();
    }

    // 9-11.
    cpu.in_delay_slot = false;
    cpu.next_in_delay_slot = is_branch_opcode(word) && !cpu.staged_vector;
    if (bus.load_may_overlap) {
        bus.load_may_overlap = false;
        cpu.load_window = LoadWindow{0, static_cast<std::uint8_t>(detail::rt_of(word))};
    }
    if (cpu.delayed_load) {
        if (cpu.delayed_load->reg != 0) {
            cpu.regs[cpu.delayed_load->reg] = cpu.delayed_load->value;
        }
        cpu.delayed_load.reset();
    }

    // 12. Next pc.
    if (cpu.staged_vector) {
        cpu.pc = *cpu.staged_vector;
        cpu.staged_vector.reset();
    } else if (b) {
        cpu.pc = target;
    } else {
        cpu.pc = pc + 4;
    }

    // 13. Interrupts are sampled after the delay slot of a taken branch.
    if (b) {
        sync_devices(bus);
        if (take_after) {
            enter_interrupt_at(cpu, pc);
        } else {
            take_interrupt_after_branch(cpu, bus);
        }
    } else if (take_after) {
        enter_interrupt_at(cpu, pc);
    }

    // 14.
    ++cpu.instructions;
    if constexpr (!Plain) {
        *info = StepInfo{pc, word};  // the frame loop, which runs plain steps, does not look at it
    }
    return true;
}

// One instruction; false with *error set for an unimplemented one. With
// Replay, the word comes from the block cache when a block serves it.
template <bool Replay>
__attribute__((always_inline)) inline bool step_core(Cpu& cpu, Bus& bus, StepInfo* info, StepError* error) {
    // 1. The SPU is brought up to date when its next sample is due.
    if (bus.cycle >= bus.next_spu_sample) {
        spu_catch_up(bus);
    }
    const std::uint32_t pc = cpu.pc;

    // 2. Synthetic BIOS.
    if (bus.hle_booted && (pc & kPhysMask) <= 0xFFFF) [[unlikely]] {
        bool failed = false;
        if (serve_hle_call(cpu, bus, info, error, &failed)) {
            return !failed;
        }
    }

    // 3. GTE interrupt hazard: an interrupt due right before a GTE command is
    // taken after it.
    bool take_after = false;
    if ((cpu.sr() & 0x401) == 0x401) {
        const std::uint32_t t = cpu.branch_target ? *cpu.branch_target : pc + 4;
        const bool next_is_gte = is_gte_command_at(bus, t);
        const bool at_memo = cpu.gte_irq_memo && *cpu.gte_irq_memo == pc;
        cpu.gte_irq_memo.reset();
        if (next_is_gte || at_memo) {
            sync_devices(bus);
            const bool pending = irq_pending(bus);
            take_after = pending && at_memo && !cpu.branch_target && !cpu.next_in_delay_slot;
            if (!pending && next_is_gte) {
                cpu.gte_irq_memo = t;
            }
        }
    }

    // 4. Fetch faults. An aligned pc in the RAM window (physical address
    // below 8 MiB) of kuseg, kseg0 or kseg1, the common case, needs no
    // further test.
    static_assert(kRamWindowEnd == 0x00800000 && kPhysMask == 0x1FFFFFFF);
    if (!((pc & 0x1F800003) == 0 && pc <= 0xBFFFFFFF)) [[unlikely]] {
        if ((pc & 3) != 0 || pc > 0xBFFFFFFF || !fetch_reaches(pc & kPhysMask)) {
            fetch_fault(cpu, bus);
            *info = StepInfo{};
            return true;
        }
    }

    // 5. Fetch: cache hits are served here.
    std::uint32_t word;
    bool replayed = false;
    bool replayed_store = false;
    if constexpr (Replay) {
        replayed = cpu.block_cache_enabled && bus.limits.blocks_allowed() &&
                   replay_word(cpu, bus, pc, &word, &replayed_store);
    }
    if (!bus.fetch_stream_active && pc <= 0x9FFFFFFF && (cpu.cache_control & kCacheEnable) &&
        !bus.limits.on(kOracleIcache) && !cpu.fetch_override && (replayed || icache_hit(cpu, pc, &word))) {
        bus.fetch_was_cache_hit = true;
        bus.fetch_was_uncached_ram = false;
        if (bus.limits.batching || bus.gpu_dma_deferred || (bus.gpu_list_walk && bus.cycle > bus.device_horizon)) {
            bus_advance(bus, 0);
        }
    } else {
        word = cpu_fetch(cpu, pc, bus);
    }

    return step_back<false>(cpu, bus, pc, word, take_after, replayed_store, info, error);
}

// ---- The plain step ----------------------------------------------------------
//
// Most instructions meet none of the exact step's rare cases. The machine is
// in a plain state when nothing changes how an instruction is fetched or how
// its cycles are charged: no limits machinery, no GPU list walk, DMA block
// in progress, deferred DMA or device horizon, no fetch stream or fetch
// override, the instruction cache on and not isolated, the GPU idle (its
// FIFO empty and no busy time counting down), the clock far from its limit,
// no stopped run, and blocks off, so that nothing is replayed. Below the
// next device deadline only an instruction that reaches past RAM and the
// scratchpad (a device, the cache control) or runs COP0 can leave that
// state: the frame loop tests it once, then runs plain steps until one of
// those comes (run_plain).

// No device deadline is near a clock below this, and sums of cycles cannot
// saturate.
constexpr Cycle kPlainClockLimit = Cycle{1} << 62;

[[nodiscard]] bool plain_state(const Cpu& cpu, const Bus& bus) {
    const Gpu& gpu = bus.gpu;
    return !cpu.block_cache_enabled && bus.limits.blocks_allowed() && !bus.limits.waiting && !bus.gpu_list_walk &&
           !bus.gpu_dma_deferred && !bus.block_progress[0] && bus.device_horizon == 0 && !bus.fetch_stream_active &&
           !cpu.fetch_override && !cpu.delayed_load && (cpu.cache_control & kCacheEnable) != 0 &&
           (cpu.sr() & kSrIsolateCache) == 0 &&
           gpu_fifo_idle(gpu) && (gpu.busy_cycles | gpu.dma_busy_cycles | gpu.ready_delay_cycles) == 0 &&
           bus.cycle < kPlainClockLimit && !bus.run_stop;
}

// One plain step through step_back, with the state in the Cpu and the Bus:
// the exact step without its front (no SPU sample or other event is due
// before the next deadline, and run_plain has tested the fetch) and with
// the base cycle a plain addition.
[[gnu::noinline]] bool plain_step(Cpu& cpu, Bus& bus, std::uint32_t pc, std::uint32_t word, StepError* error) {
    bus.fetch_was_cache_hit = true;
    bus.fetch_was_uncached_ram = false;
    return step_back<true>(cpu, bus, pc, word, false, false, nullptr, error);
}

struct PlainRun {
    std::uint64_t instructions = 0;
    bool failed = false;  // an unimplemented instruction or a diagnostic stop (*error)
};

// Plain steps from a plain state, at most `limit`, while the next one
// starts below the device deadline; it stops after an instruction that may
// leave the plain state, or before one the exact step must take. The word
// of a plain step is an instruction-cache hit in cached RAM outside the
// synthetic kernel's area, not hooked, with no GTE interrupt hazard before
// it. ALU instructions, branches and jumps, multiply/divide and the loads
// and stores to RAM (not LWL, LWR, SWL, SWR) run here; any other
// instruction (or one that faults) runs through step_back.
//
// What a plain step changes besides registers and memory lives in locals
// during the run: the clock, pc, the instruction count, the branch and
// delay-slot state, the pending load and the load-overlap window (between
// plain steps no load is delayed). They are put back before anything else
// looks at the Cpu or the Bus (a step through step_back, the device
// catch-up and interrupt test after a branch) and taken again after.
//
// Each handler ends with the fetch of the next instruction and the jump to
// its handler, through a table of GCC's (and Clang's) labels as values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wgnu-label-as-value"
#endif
PlainRun run_plain(Cpu& cpu, Bus& bus, std::uint64_t limit, StepError* error) {
    using detail::rd_of;
    using detail::rs_of;
    using detail::rt_of;
    using detail::simm;
    // A window counted past its end is the exact step's to close.
    if (cpu.load_window && cpu.load_window->count >= 7) {
        return PlainRun{};
    }
    const Cycle deadline = device_deadline(bus);
    // sync_devices does nothing below it but note the sync (the limits
    // machinery is not waiting in a plain state), so nothing the run does
    // before it moves it: it holds for the whole run.
    const std::uint64_t first = cpu.instructions;
    const std::uint64_t stop = first + std::min(limit, std::numeric_limits<std::uint64_t>::max() - first);

    // The locals: no pending load is register 32, no window is count 7.
    constexpr std::uint32_t kNoLoad = 32;
    constexpr std::uint32_t kNoWindow = 7;
    Cycle cycle;
    std::uint64_t remaining;  // instructions before the limit
    std::uint32_t pc;
    bool branch;
    std::uint32_t branch_to;
    bool next_in_delay_slot;
    std::uint32_t pending_reg;
    std::uint32_t pending_value;
    std::uint32_t window_count;
    std::uint32_t window_reg;
    // Fetch tests that only some machines need: the synthetic kernel's area,
    // hooks, and the GTE interrupt hazard (SR changes only through COP0,
    // which ends the run, and exceptions, after which it is read again).
    const bool hle = bus.hle_booted;
    const HookBitmap* const hooks = cpu.hook_bitmap.get();
    bool gte_hazard;
    bool rare_fetch_tests;
    // The cache line the last fetch hit and its address with bits 2-3 clear
    // (nothing changes the cache during the run; a step through step_back
    // or the catch-up forgets it). Bit 2 set is no line.
    constexpr std::uint32_t kNoLine = 4;
    std::uint32_t line_base = kNoLine;
    const IcacheLine* line = nullptr;
    auto take = [&]() __attribute__((always_inline)) {
        cycle = bus.cycle;
        remaining = stop - cpu.instructions;
        pc = cpu.pc;
        branch = cpu.branch_target.has_value();
        branch_to = branch ? *cpu.branch_target : 0;
        next_in_delay_slot = cpu.next_in_delay_slot;
        pending_reg = cpu.pending_load ? cpu.pending_load->reg : kNoLoad;
        pending_value = cpu.pending_load ? cpu.pending_load->value : 0;
        window_count = cpu.load_window ? cpu.load_window->count : kNoWindow;
        window_reg = cpu.load_window ? cpu.load_window->reg : 0;
        gte_hazard = (cpu.sr() & 0x401) == 0x401;
        rare_fetch_tests = hle || hooks != nullptr || gte_hazard;
        line_base = kNoLine;
    };
    auto put = [&]() __attribute__((always_inline)) {
        bus.cycle = cycle;
        cpu.instructions = stop - remaining;
        cpu.pc = pc;
        cpu.branch_target = branch ? std::optional<std::uint32_t>(branch_to) : std::nullopt;
        cpu.next_in_delay_slot = next_in_delay_slot;
        cpu.pending_load = pending_reg != kNoLoad ? std::optional<RegLoad>(RegLoad{
                                                        static_cast<std::uint8_t>(pending_reg), pending_value})
                                                  : std::nullopt;
        cpu.load_window = window_count != kNoWindow
                              ? std::optional<LoadWindow>(LoadWindow{static_cast<std::uint8_t>(window_count),
                                                                     static_cast<std::uint8_t>(window_reg)})
                              : std::nullopt;
    };
    take();
    const Cycle cycle_end = deadline == 0 ? 0 : deadline - 1;  // a step starts below it
    std::uint32_t at;
    std::uint32_t word;
    std::uint32_t op;
    // The instruction's fields and source registers, read where a handler
    // needs them.
    auto rs = [&]() __attribute__((always_inline)) { return cpu.regs[rs_of(word)]; };
    auto rt = [&]() __attribute__((always_inline)) { return cpu.regs[rt_of(word)]; };
    auto rd = [&]() __attribute__((always_inline)) { return rd_of(word); };
    auto sh = [&]() __attribute__((always_inline)) { return (word >> 6) & 0x1F; };
    // The front of step_back: the fetch flags, the base cycle (none in
    // the load-overlap window), the delay-slot bookkeeping and the
    // pending load becoming the delayed one.
    bool taken = false;
    std::uint32_t delayed_reg = kNoLoad;
    std::uint32_t delayed_value = 0;
    auto begin = [&]() __attribute__((always_inline)) {
        bus.fetch_was_cache_hit = true;
        bus.fetch_was_uncached_ram = false;
        std::uint32_t cost = 1;
        if (window_count < kNoWindow) {
            ++window_count;
            if (window_count >= 3) {
                if (window_count <= 6 && op < 0x20 &&
                    (window_reg == 0 || (rs_of(word) != window_reg && rt_of(word) != window_reg))) {
                    cost = 0;
                } else {
                    window_count = kNoWindow;
                }
            }
        }
        cycle += cost;
        taken = branch;
        pc = branch ? branch_to : at + 4;
        branch = false;
        next_in_delay_slot = false;
        delayed_reg = pending_reg;
        delayed_value = pending_value;
        pending_reg = kNoLoad;
    };
    // detail::set_reg on the locals.
    auto set = [&](std::uint32_t r, std::uint32_t v) __attribute__((always_inline)) {
        if (r != 0) {
            cpu.regs[r] = v;
            if (delayed_reg == r) {
                delayed_reg = kNoLoad;
            }
        }
    };
    // A jump or branch puts the next instruction in its delay slot.
    auto jump = [&](std::uint32_t to) __attribute__((always_inline)) {
        branch = true;
        branch_to = to;
        next_in_delay_slot = true;
    };
    auto branch_if = [&](bool cond) __attribute__((always_inline)) {
        next_in_delay_slot = true;
        if (cond) {
            branch = true;
            branch_to = at + 4 + (simm(word) << 2);
        }
    };

    // A load's or store's address, and whether it lies in RAM with the bits
    // of `align` clear.
    std::uint32_t address = 0;
    auto in_ram = [&](std::uint32_t align) __attribute__((always_inline)) {
        address = rs() + simm(word);
        return (address & align) == 0 && (address & kPhysMask) < kRamWindowEnd;
    };
    bool overlaps = false;
    auto load_timing = [&]() __attribute__((always_inline)) {
        overlaps = cycle >= bus.ram_busy_until;
        cycle += plain_ram_load(bus, cycle, address, false);
    };
    auto land = [&](std::uint32_t v) __attribute__((always_inline)) {
        if (rt_of(word) != 0) {
            pending_reg = rt_of(word);
            pending_value = v;
        }
        if (overlaps) {
            window_count = 0;
            window_reg = rt_of(word);
        }
    };

    // The handlers by key: SPECIAL instructions by kSpecial | funct, the
    // others by their opcode; the rest run through step_back.
    constexpr std::uint32_t kSpecial = 0x40;
    static const void* const kHandlers[0x80] = {
        &&plain_slow, &&plain_op_01, &&plain_op_02, &&plain_op_03,
        &&plain_op_04, &&plain_op_05, &&plain_op_06, &&plain_op_07,
        &&plain_op_08, &&plain_op_09, &&plain_op_0A, &&plain_op_0B,
        &&plain_op_0C, &&plain_op_0D, &&plain_op_0E, &&plain_op_0F,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_op_20, &&plain_op_21, &&plain_slow, &&plain_op_23,
        &&plain_op_24, &&plain_op_25, &&plain_slow, &&plain_slow,
        &&plain_op_28, &&plain_op_29, &&plain_slow, &&plain_op_2B,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_special_00, &&plain_slow, &&plain_special_02, &&plain_special_03,
        &&plain_special_04, &&plain_slow, &&plain_special_06, &&plain_special_07,
        &&plain_special_08, &&plain_special_09, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_special_10, &&plain_special_11, &&plain_special_12, &&plain_special_13,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_special_18, &&plain_special_19, &&plain_special_1A, &&plain_special_1B,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_special_20, &&plain_special_21, &&plain_special_22, &&plain_special_23,
        &&plain_special_24, &&plain_special_25, &&plain_special_26, &&plain_special_27,
        &&plain_slow, &&plain_slow, &&plain_special_2A, &&plain_special_2B,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
        &&plain_slow, &&plain_slow, &&plain_slow, &&plain_slow,
    };
    // The start of a plain step: the tests of the run and the fetch, then the
    // jump to the handler.
#define CORVANE_PLAIN_DISPATCH                                                                                       \
    do {                                                                                                             \
        if (remaining == 0 || cycle >= cycle_end) {                                                                  \
            goto out;                                                                                                \
        }                                                                                                            \
        at = pc;                                                                                                     \
        if ((at & ~0xCu) != line_base) {                                                                             \
            /* A new line: cached RAM, aligned, its tag matching. */                                                 \
            line = &cpu.icache[(at >> 4) & 0xFF];                                                                    \
            if ((at & 0x1F800003) != 0 || at > 0x9FFFFFFF || line->tag != (at & 0x1FFFF000)) {                       \
                goto out;                                                                                            \
            }                                                                                                        \
            line_base = at & ~0xCu;                                                                                  \
        }                                                                                                            \
        if (((line->valid >> ((at >> 2) & 3)) & 1) == 0) {                                                           \
            goto out;                                                                                                \
        }                                                                                                            \
        word = line->words[(at >> 2) & 3];                                                                           \
        if (rare_fetch_tests && ((hle && (at & 0x1FFF0000) == 0) || (hooks != nullptr && hook_marked(*hooks, at)) || \
                                 (gte_hazard && (cpu.gte_irq_memo ||                                                 \
                                                 is_gte_command_at(bus, branch ? branch_to : at + 4))))) {           \
            goto out;                                                                                                \
        }                                                                                                            \
        op = word >> 26;                                                                                             \
        goto* kHandlers[op != 0 ? op : kSpecial | (word & 0x3F)];                                                    \
    } while (false)
    // The end of a plain step, the back of step_back (the delayed load lands,
    // and the device catch-up and the interrupt test come after a taken
    // branch's delay slot), and the start of the next.
#define CORVANE_PLAIN_NEXT                                                                                           \
    do {                                                                                                             \
        if (delayed_reg - 1 < 31) {                                                                                  \
            cpu.regs[delayed_reg] = delayed_value;                                                                   \
        }                                                                                                            \
        if (taken) {                                                                                                 \
            bus.last_device_sync = cycle;                                                                            \
            if (cycle >= deadline || irq_line_active(bus.irq)) [[unlikely]] {                                        \
                put();                                                                                               \
                catch_up_after_branch(cpu, bus);                                                                     \
                take();                                                                                              \
            }                                                                                                        \
        }                                                                                                            \
        --remaining;                                                                                                 \
        CORVANE_PLAIN_DISPATCH;                                                                                      \
    } while (false)
    goto plain_next;

    plain_special_00: begin(); set(rd(), rt() << sh()); CORVANE_PLAIN_NEXT;
    plain_special_02: begin(); set(rd(), rt() >> sh()); CORVANE_PLAIN_NEXT;
    plain_special_03:
        begin();
        set(rd(), static_cast<std::uint32_t>(static_cast<std::int32_t>(rt()) >> sh()));
        CORVANE_PLAIN_NEXT;
    plain_special_04: begin(); set(rd(), rt() << (rs() & 31)); CORVANE_PLAIN_NEXT;
    plain_special_06: begin(); set(rd(), rt() >> (rs() & 31)); CORVANE_PLAIN_NEXT;
    plain_special_07:
        begin();
        set(rd(), static_cast<std::uint32_t>(static_cast<std::int32_t>(rt()) >> (rs() & 31)));
        CORVANE_PLAIN_NEXT;
    plain_special_08: begin(); jump(rs()); CORVANE_PLAIN_NEXT;
    plain_special_09:
        begin();
        jump(rs());
        set(rd(), at + 8);
        CORVANE_PLAIN_NEXT;
    plain_special_10:
    plain_special_12:
        // mfhilo_stall: no oracle is in force in a plain state.
        begin();
        if (cycle + 1 < cpu.hilo_ready_at) {
            cycle += static_cast<std::uint32_t>(cpu.hilo_ready_at - cycle);
        }
        set(rd(), (word & 2) ? cpu.lo : cpu.hi);
        CORVANE_PLAIN_NEXT;
    plain_special_11:
        begin();
        cpu.hi = rs();
        cpu.hilo_ready_at = 0;
        CORVANE_PLAIN_NEXT;
    plain_special_13:
        begin();
        cpu.lo = rs();
        cpu.hilo_ready_at = 0;
        CORVANE_PLAIN_NEXT;
    plain_special_18:
    plain_special_19:
        begin();
        detail::mult_hilo(cpu, rs(), rt(), (word & 1) == 0);
        cpu.hilo_ready_at = sat_add(cycle, Cycle{mult_cycles(rs(), (word & 1) == 0)});
        CORVANE_PLAIN_NEXT;
    plain_special_1A:
    plain_special_1B:
        begin();
        detail::div_hilo(cpu, rs(), rt(), (word & 1) == 0);
        cpu.hilo_ready_at = sat_add(cycle, Cycle{kDivCycles});
        CORVANE_PLAIN_NEXT;
    plain_special_20:
        if (detail::add_overflows(rs(), rt())) {
            goto plain_slow;
        }
    plain_special_21: begin(); set(rd(), rs() + rt()); CORVANE_PLAIN_NEXT;
    plain_special_22:
        if (detail::sub_overflows(rs(), rt())) {
            goto plain_slow;
        }
    plain_special_23: begin(); set(rd(), rs() - rt()); CORVANE_PLAIN_NEXT;
    plain_special_24: begin(); set(rd(), rs() & rt()); CORVANE_PLAIN_NEXT;
    plain_special_25: begin(); set(rd(), rs() | rt()); CORVANE_PLAIN_NEXT;
    plain_special_26: begin(); set(rd(), rs() ^ rt()); CORVANE_PLAIN_NEXT;
    plain_special_27: begin(); set(rd(), ~(rs() | rt())); CORVANE_PLAIN_NEXT;
    plain_special_2A:
        begin();
        set(rd(), static_cast<std::int32_t>(rs()) < static_cast<std::int32_t>(rt()) ? 1u : 0u);
        CORVANE_PLAIN_NEXT;
    plain_special_2B: begin(); set(rd(), rs() < rt() ? 1u : 0u); CORVANE_PLAIN_NEXT;
    plain_op_01: {
        const std::uint32_t which = rt_of(word);
        if ((which & 0x0E) != 0) {
            goto plain_slow;  // unimplemented
        }
        const auto s = static_cast<std::int32_t>(rs());
        begin();
        if (which & 0x10) {
            set(31, at + 8);
        }
        branch_if((which & 1) ? s >= 0 : s < 0);
        CORVANE_PLAIN_NEXT;
    }
    plain_op_02: begin(); jump(((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2)); CORVANE_PLAIN_NEXT;
    plain_op_03:
        begin();
        jump(((at + 4) & 0xF0000000u) | ((word & 0x03FFFFFF) << 2));
        set(31, at + 8);
        CORVANE_PLAIN_NEXT;
    plain_op_04: begin(); branch_if(rs() == rt()); CORVANE_PLAIN_NEXT;
    plain_op_05: begin(); branch_if(rs() != rt()); CORVANE_PLAIN_NEXT;
    plain_op_06: begin(); branch_if(static_cast<std::int32_t>(rs()) <= 0); CORVANE_PLAIN_NEXT;
    plain_op_07: begin(); branch_if(static_cast<std::int32_t>(rs()) > 0); CORVANE_PLAIN_NEXT;
    plain_op_08:
        if (detail::add_overflows(rs(), simm(word))) {
            goto plain_slow;
        }
    plain_op_09: begin(); set(rt_of(word), rs() + simm(word)); CORVANE_PLAIN_NEXT;
    plain_op_0A:
        begin();
        set(rt_of(word), static_cast<std::int32_t>(rs()) < static_cast<std::int32_t>(simm(word)) ? 1u : 0u);
        CORVANE_PLAIN_NEXT;
    plain_op_0B: begin(); set(rt_of(word), rs() < simm(word) ? 1u : 0u); CORVANE_PLAIN_NEXT;
    plain_op_0C: begin(); set(rt_of(word), rs() & (word & 0xFFFF)); CORVANE_PLAIN_NEXT;
    plain_op_0D: begin(); set(rt_of(word), rs() | (word & 0xFFFF)); CORVANE_PLAIN_NEXT;
    plain_op_0E: begin(); set(rt_of(word), rs() ^ (word & 0xFFFF)); CORVANE_PLAIN_NEXT;
    plain_op_0F: begin(); set(rt_of(word), word << 16); CORVANE_PLAIN_NEXT;
    // Loads and stores to RAM; an unaligned one faults in step_back. The
    // cache is not isolated in a plain state and no RAM address is the
    // cache control's. The loads: cpu_load_timing's RAM path, the read, then
    // the value lands after the next instruction and a window opens when RAM
    // was idle. The word store is cpu_store32's RAM path; the narrow ones
    // run on the clock.
#define CORVANE_PLAIN_LOAD(align, value) \
    if (!in_ram(align)) {                \
        goto plain_slow;                 \
    }                                    \
    begin();                             \
    load_timing();                       \
    land(value);                         \
    CORVANE_PLAIN_NEXT
#define CORVANE_PLAIN_NARROW_STORE(align, store) \
    if (!in_ram(align)) {                        \
        goto plain_slow;                         \
    }                                            \
    begin();                                     \
    bus.cycle = cycle;                           \
    store(bus, address, rt());                   \
    cycle = bus.cycle;                           \
    CORVANE_PLAIN_NEXT
    plain_op_20: CORVANE_PLAIN_LOAD(0, static_cast<std::uint32_t>(static_cast<std::int8_t>(bus_read8(bus, address))));
    plain_op_24: CORVANE_PLAIN_LOAD(0, bus_read8(bus, address));
    plain_op_21: CORVANE_PLAIN_LOAD(1, static_cast<std::uint32_t>(static_cast<std::int16_t>(bus_read16(bus, address))));
    plain_op_25: CORVANE_PLAIN_LOAD(1, bus_read16(bus, address));
    plain_op_23: CORVANE_PLAIN_LOAD(3, bus.open_bus = ram_word(bus, address & kPhysMask));
    plain_op_28: CORVANE_PLAIN_NARROW_STORE(0, cpu_store8);
    plain_op_29: CORVANE_PLAIN_NARROW_STORE(1, cpu_store16);
#undef CORVANE_PLAIN_LOAD
#undef CORVANE_PLAIN_NARROW_STORE
    plain_op_2B: {
        if (!in_ram(3)) {
            goto plain_slow;
        }
        begin();
        const std::uint32_t v = rt();
        bus.open_bus = v;
        cycle += static_cast<std::uint32_t>(plain_ram_store(bus, cycle, address));  // truncated as cpu_store32 does
        store_le32(&bus.ram[address & kPhysMask & kRamMask], v);
        bump_page(bus, address & kPhysMask);
        CORVANE_PLAIN_NEXT;
    }

    plain_slow: {
        // A memory op (or other): its address before it runs, to see whether
        // it reached past RAM and the scratchpad.
        const std::uint32_t reach = rs() + simm(word);
        put();
        if (!plain_step(cpu, bus, at, word, error)) [[unlikely]] {
            return PlainRun{cpu.instructions - first, true};
        }
        const std::uint32_t phys = reach & kPhysMask;
        if (op == 0x10 || (op >= 0x20 && !(phys < kRamWindowEnd || is_scratchpad(reach, phys)))) {
            return PlainRun{cpu.instructions - first, false};  // COP0 or a device: the state may have changed
        }
        take();
    }
    plain_next:
        // The first instruction of the run, and the one after a step
        // through step_back.
        CORVANE_PLAIN_DISPATCH;
    out:
#undef CORVANE_PLAIN_NEXT
#undef CORVANE_PLAIN_DISPATCH
    put();
    return PlainRun{cpu.instructions - first, false};
}
#pragma GCC diagnostic pop

// The exact step out of line, so that the frame loop stays small.
[[gnu::noinline]] bool exact_step(Cpu& cpu, Bus& bus, StepInfo* info, StepError* error) {
    return step_core<true>(cpu, bus, info, error);
}

std::string frame_error(const std::string& text, std::uint32_t pc) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (pc=0x%08x)", pc);
    return text + buf;
}

// A step's error as the frame reports it. A diagnostic stop names its pc
// itself and reads the same at every later frame.
std::string frame_error(const StepError& error, std::uint32_t pc) {
    if (error.kind == StepError::Kind::DiagnosticStop) {
        return error.message;
    }
    return frame_error(step_error_text(error), pc);
}

// Runs the handlers of the hook at `h` and applies their answer.
void dispatch_hook(Cpu& cpu, Bus& bus, HookTable& table, std::span<const HookHandler> handlers, std::uint32_t h) {
    if ((h & 3) != 0 || (h & 0x1F800000) != 0 || table.entries.empty()) {
        return;
    }
    const auto it = table.by_word.find((h >> 2) & 0x7FFFF);
    if (it == table.by_word.end()) {
        return;
    }
    std::vector<QueuedWrite> writes;
    HookAnswer answer;
    const std::uint32_t ram_word_at_h = ram_word(bus, h & kPhysMask);
    for (std::uint32_t index : it->second) {
        if (index >= table.entries.size()) {
            continue;
        }
        HookEntry& entry = table.entries[index];
        if (entry.guard && *entry.guard != ram_word_at_h) {
            ++entry.guard_mismatches;
            continue;
        }
        ++entry.hits;
        HookContext ctx{entry.identity, index, h, cpu, bus, writes, entry.name};
        HookAnswer a;
        if (index < handlers.size() && handlers[index]) {
            gpu_finish_drawing(bus.gpu);  // a handler may read VRAM
            a = handlers[index](ctx);
        }
        answer = a;
        if (entry.replaces_function && a.action != HookAction::Continue) {
            ++entry.replacements;
            break;
        }
        answer = HookAnswer{};
    }
    for (const QueuedWrite& w : writes) {
        for (std::size_t i = 0; i < w.bytes.size(); ++i) {
            poke_byte(bus, w.address + static_cast<std::uint32_t>(i), w.bytes[i]);
        }
    }
    if (answer.action == HookAction::Continue) {
        return;
    }
    if (cpu.pending_load) {
        if (cpu.pending_load->reg != 0) {
            cpu.regs[cpu.pending_load->reg] = cpu.pending_load->value;
        }
        cpu.pending_load.reset();
    }
    cpu.delayed_load.reset();
    cpu.load_window.reset();
    if (answer.action == HookAction::ReturnValue) {
        cpu.regs[2] = answer.value;
    }
    cpu.pc = cpu.regs[31];
    cpu.branch_target.reset();
    cpu.next_in_delay_slot = false;
    cpu.replay_cursor.reset();
    cpu.hook_resume.reset();
}

template <bool WithHooks>
std::expected<std::uint64_t, std::string> run_frame(Cpu& cpu, Bus& bus, HookTable* table,
                                                    std::span<const HookHandler> handlers) {
    std::uint64_t frame_total = 0;
    // Hook dispatches that ran no instruction also count against the limit:
    // a hook that returns straight into itself would otherwise spin forever.
    std::uint64_t empty_passes = 0;
    const std::uint64_t vblanks = bus.irq.irq_raise_counts[kIrqVBlank];
    constexpr Cycle kClockMax = std::numeric_limits<Cycle>::max();
    if (bus.run_stop) [[unlikely]] {
        return std::unexpected(*bus.run_stop);
    }
    for (;;) {
        if (cpu.hook_resume && *cpu.hook_resume != cpu.pc) {
            cpu.hook_resume.reset();
        }
        const std::uint64_t budget = kFrameInstructionLimit - std::min(frame_total + empty_passes, kFrameInstructionLimit);
        std::uint64_t pass = 0;
        bool hit = false;
        bool try_fast = true;
        StepInfo info;
        StepError error;
        while (pass < budget) {
            if constexpr (WithHooks) {
                const std::uint32_t pc = cpu.pc;
                if (cpu.hook_bitmap && hook_marked(*cpu.hook_bitmap, pc)) {
                    if (cpu.hook_resume && *cpu.hook_resume == pc) {
                        cpu.hook_resume.reset();
                    } else {
                        cpu.hook_hit = pc;
                        cpu.hook_resume = pc;
                        hit = true;
                        break;
                    }
                }
            }
            // Idle skip: the guest waits inside a BIOS call, so instead of
            // entering the call again and again the clock advances in
            // 2-cycle iterations up to the next device deadline; the call
            // then runs once more and sees what changed.
            if ((cpu.pc & 0x1FFF0000) == 0 && hle_idle_check(cpu, bus, budget - pass)) {
                const std::uint64_t k = instruction_budget(bus, 2, budget - pass);
                bool stop = false;
                for (std::uint64_t i = 0; i < k; ++i) {
                    charge_and_mark_sync(bus, 2);
                    ++cpu.instructions;
                    ++pass;
                    if (bus.cycle == kClockMax || bus.irq.irq_raise_counts[kIrqVBlank] != vblanks) [[unlikely]] {
                        stop = true;
                        break;
                    }
                }
                if (stop) {
                    break;
                }
                if (k > 0) {
                    continue;
                }
            }
            // Cached code runs in the block runner; it stops before an
            // instruction that needs the exact step (which then runs it, from
            // the block through the replay cursor), before a hooked address,
            // or after a due catch-up.
            if (try_fast && cpu.block_cache_enabled && block_runner_ready(cpu, bus)) {
                const FastRun run = run_blocks(cpu, bus, budget - pass);
                if (run.instructions != 0) {
                    pass += run.instructions;
                    if (bus.run_stop) [[unlikely]] {
                        return std::unexpected(*bus.run_stop);
                    }
                    if (bus.cycle == kClockMax || bus.irq.irq_raise_counts[kIrqVBlank] != vblanks) [[unlikely]] {
                        break;
                    }
                    try_fast = !run.needs_exact_step;
                    continue;
                }
            }
            try_fast = true;
            if (plain_state(cpu, bus)) {
                const PlainRun run = run_plain(cpu, bus, budget - pass, &error);
                pass += run.instructions;
                if (run.failed) [[unlikely]] {
                    return std::unexpected(frame_error(error, cpu.pc));
                }
                if (bus.cycle == kClockMax || bus.irq.irq_raise_counts[kIrqVBlank] != vblanks) [[unlikely]] {
                    break;
                }
                if (run.instructions != 0) {
                    continue;
                }
            }
            bool stepped;
            if (bus.limits.steps_singly()) [[unlikely]] {
                // The limits-instrumented step: inside a FREE range the
                // instruction takes no emulated time.
                limits_enter_step(bus.limits, cpu.pc);
                stepped = exact_step(cpu, bus, &info, &error);
                limits_leave_step(bus.limits);
            } else {
                stepped = exact_step(cpu, bus, &info, &error);
            }
            if (!stepped) [[unlikely]] {
                return std::unexpected(frame_error(error, cpu.pc));
            }
            ++pass;
            if (bus.run_stop) [[unlikely]] {
                return std::unexpected(*bus.run_stop);
            }
            if (bus.cycle == kClockMax || bus.irq.irq_raise_counts[kIrqVBlank] != vblanks) [[unlikely]] {
                break;
            }
        }
        frame_total += pass;
        if (pass == 0) {
            ++empty_passes;
        }
        if (!hit) {
            return frame_total;
        }
        const std::uint32_t h = *cpu.hook_hit;
        cpu.hook_hit.reset();
        if constexpr (WithHooks) {
            dispatch_hook(cpu, bus, *table, handlers, h);
        }
        if (frame_total + empty_passes >= kFrameInstructionLimit) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "0x%08x", cpu.pc);
            return std::unexpected(std::string("no VBlank in 1000000 instructions (pc=") + buf + ")");
        }
    }
}

}  // namespace

std::expected<StepInfo, StepError> cpu_step(Cpu& cpu, Bus& bus) {
    // The error record (with its strings) is only built when a step fails:
    // the step writes into a per-thread scratch record, which a failure
    // hands over and leaves empty again.
    thread_local StepError scratch;
    StepInfo info;
    if (bus.run_stop) [[unlikely]] {
        StepError error;
        diagnostic_stop(bus, &error);
        return std::unexpected(std::move(error));
    }
    const bool stepped = step_core<true>(cpu, bus, &info, &scratch);
    // A caller between steps sees settled VRAM, as between frames.
    gpu_finish_drawing(bus.gpu);
    if (!stepped) [[unlikely]] {
        StepError error = std::exchange(scratch, StepError{});
        return std::unexpected(std::move(error));
    }
    return info;
}

// Whatever the frame queued on the GPU's workers is drawn before the frame
// returns, so code between frames sees settled VRAM; there the GPU chooses
// whether the next frame draws on its workers (gpu_end_frame).
std::expected<std::uint64_t, std::string> cpu_run_frame(Cpu& cpu, Bus& bus, HookTable& hooks,
                                                        std::span<const HookHandler> handlers) {
    gpu_begin_frame(bus.gpu);
    auto ran = run_frame<true>(cpu, bus, &hooks, handlers);
    gpu_end_frame(bus.gpu);
    return ran;
}

std::expected<std::uint64_t, std::string> cpu_run_frame(Cpu& cpu, Bus& bus) {
    gpu_begin_frame(bus.gpu);
    auto ran = run_frame<false>(cpu, bus, nullptr, {});
    gpu_end_frame(bus.gpu);
    return ran;
}

void set_hook_bitmap(Cpu& cpu, std::span<const std::uint32_t> addresses) {
    cpu.hook_hit.reset();
    cpu.hook_resume.reset();
    // Blocks never hold a hooked word after their first: they are rebuilt
    // around the new hooks.
    flush_block_cache(cpu);
    if (addresses.empty()) {
        cpu.hook_bitmap.reset();
        return;
    }
    auto bitmap = std::make_unique<HookBitmap>();
    bitmap->fill(0);
    for (std::uint32_t a : addresses) {
        if ((a & 0x1F800000) == 0) {
            const std::uint32_t bit = (a >> 2) & 0x7FFFF;
            (*bitmap)[bit >> 6] |= std::uint64_t{1} << (bit & 63);
        }
    }
    cpu.hook_bitmap = std::move(bitmap);
}

}  // namespace corvane
