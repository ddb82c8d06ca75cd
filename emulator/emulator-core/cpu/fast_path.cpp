#include "emulator-core/cpu/fast_path.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/cpu/execute_inline.hpp"
#include "emulator-core/cpu/interpreter.hpp"

namespace corvane {

namespace {

// Below this clock value a whole frame of charges cannot saturate, so the
// runner adds cycles plainly.
constexpr Cycle kPlainClockLimit = Cycle{1} << 62;

constexpr std::uint32_t kSrInterruptsOn = 0x401;  // IEc and the hardware line's mask bit

// Instructions of a load-overlap window that may run free (counts 3 to 6).
constexpr std::uint64_t kFreeSlots = 4;

// The first cycle at which some device needs looking at: a scheduler event,
// the next SPU sample, a timer event, or the CD-ROM drive (due strictly after
// its event time). Below it, charging cycles and the instruction-boundary
// catch-up do nothing but move the clock. A new deadline source (or device
// work on every charge) has to be added here and to block_runner_ready.
Cycle device_deadline(const Bus& bus) {
    Cycle d = std::min(bus.scheduler.next_due, bus.next_spu_sample);
    d = std::min(d, bus.timers.next_timer_event);
    const Cycle cd = bus.cdrom.next_event == kNever ? kNever : bus.cdrom.next_event + 1;
    return std::min(d, cd);
}

// The same without the SPU sample, less one: the last clock value at which
// an instruction may start when only the SPU sample is nearer.
Cycle device_deadline_except_spu(const Bus& bus) {
    const Cycle d = std::min(bus.scheduler.next_due, bus.timers.next_timer_event);
    const Cycle cd = bus.cdrom.next_event == kNever ? kNever : bus.cdrom.next_event + 1;
    const Cycle m = std::min(d, cd);
    return m == 0 ? 0 : m - 1;
}

// ---- Instruction fields -----------------------------------------------------

using detail::add_overflows;
using detail::div_hilo;
using detail::mult_hilo;
using detail::rd_of;
using detail::rs_of;
using detail::rt_of;
using detail::simm;
using detail::sub_overflows;
constexpr std::uint32_t shamt_of(std::uint32_t w) { return (w >> 6) & 0x1F; }
constexpr std::uint32_t sra(std::uint32_t v, std::uint32_t n) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> n);
}

// ---- State packed into single registers ---------------------------------------

// A load: (register << 32) | value, 0 when there is none (no load targets r0).
using PackedLoad = std::uint64_t;
constexpr PackedLoad pack_load(std::uint32_t reg, std::uint32_t value) { return (PackedLoad{reg} << 32) | value; }

// The branch state after an instruction: kAfterBranch when it was a jump or
// branch (the next instruction is its delay slot), plus kBranchPending |
// target when it was taken (the sign bit, so the test is one compare).
constexpr std::uint64_t kBranchPending = std::uint64_t{1} << 63;
constexpr std::uint64_t kAfterBranch = std::uint64_t{1} << 62;

// The load-overlap window: count | (register << 8), or kWindowOff.
constexpr std::uint32_t kWindowOff = 0xFFFFFFFF;

// Open-bus lane updates of narrow reads, as bus_read8 / bus_read16 do them.
inline void open_bus_byte(Bus& bus, std::uint32_t virt, std::uint32_t v) {
    const unsigned shift = 8 * (virt & 3);
    bus.open_bus = (bus.open_bus & ~(0xFFu << shift)) | (v << shift);
}
inline void open_bus_half(Bus& bus, std::uint32_t virt, std::uint32_t v) {
    const unsigned shift = 8 * (virt & 2);
    bus.open_bus = (bus.open_bus & ~(0xFFFFu << shift)) | (v << shift);
}

// The block that runs at `t` after block `from` ended there: one of its two
// newest successors when that block's lines are still current, else a block
// entered at t, which becomes the newest successor; -1 when none can run.
__attribute__((noinline)) std::int64_t chain_block(Cpu& cpu, Bus& bus, std::uint32_t from, std::uint32_t t) {
    BlockCache& cache = cpu.block_cache;
    for (const BlockSuccessor& next : cache.blocks[from].successors) {
        if (next.block != 0 && next.pc == t) {
            Block& b = cache.blocks[next.block - 1];
            if (b.start == t && !b.kernel_area && block_lines_current(cpu, b)) {
                return next.block - 1;
            }
        }
    }
    const std::uint64_t flushes = cache.flushes;
    if (!enter_block(cpu, bus, t)) {
        return -1;
    }
    const std::uint32_t entered = cpu.replay_cursor->block - 1;
    cpu.replay_cursor.reset();
    if (cache.blocks[entered].kernel_area) {
        return -1;
    }
    if (cache.flushes == flushes) {  // else the block chained from is gone
        auto& succ = cache.blocks[from].successors;
        if (succ[0].pc != t) {
            succ[1] = succ[0];
        }
        succ[0] = BlockSuccessor{t, entered + 1};
    }
    return entered;
}

using ChainMemo = BlockChainMemo;
constexpr std::uint32_t kChainMemos = kBlockChainMemos;

// The runner's dispatch uses GCC's (and Clang's) labels as values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wgnu-label-as-value"
#endif

// The runner's state between ops that the inner loop below carries.
struct LoopState {
    Cycle now = 0;
    std::uint64_t branch = 0;
    PackedLoad pending = 0;
    std::uint32_t window = kWindowOff;
    std::uint32_t block = 0;            // the current block
    const BlockRunOp* ops = nullptr;    // its first op
    std::uint64_t executed = 0;         // ops the loop ran (out)
};

// The runner's inner loop: runs the common ops (register-only ops, jumps and
// branches, and the aligned byte, halfword and word loads and stores that
// find RAM or the scratchpad) from `op` on while the clock is below
// `start_before`, exactly as the general dispatch in run() does, and goes on
// into the next block at a block's end that `memo` knows (with the
// catch-up mark of a taken branch; after one at or past `sample_from`, run()
// samples interrupts). Returns the op it stopped at: a block's end, an op of
// another kind (or one that would fault or touch I/O), or the op the
// deadline stopped (or, with IrqHazard, the op before which run() must look
// at a GTE interrupt hazard). It is a function of its own so that the few values it
// carries from op to op stay in registers.
template <bool IrqHazard>
__attribute__((noinline)) const BlockRunOp* run_common_ops(Cpu& cpu, Bus& bus, const BlockRunOp* op,
                                                           const Cycle start_before, const Cycle sample_from,
                                                           const ChainMemo* const memo, LoopState& st) {
    std::uint32_t* const gpr = cpu.regs.data();
    Cycle now = st.now;
    std::uint64_t branch = st.branch;
    PackedLoad pending = st.pending;
    std::uint32_t window = st.window;
    std::uint32_t block = st.block;
    const BlockRunOp* ops = st.ops;
    const BlockRunOp* first = op;  // ops from here on in this block are counted at the end
    std::uint64_t executed = 0;
    PackedLoad delayed = 0;
    // Interrupts are enabled and the next instruction is a GTE command: the
    // exact step looks at the interrupt first.
    auto gte_hazard = [&]() __attribute__((always_inline)) {
        return is_gte_command_at(bus, (branch & kBranchPending) != 0 ? static_cast<std::uint32_t>(branch) : op->pc + 4);
    };
    auto begin = [&]() __attribute__((always_inline)) {
        ++now;
        if (window != kWindowOff) [[unlikely]] {
            ++window;  // the count is the low byte
            const std::uint32_t count = window & 0xFF;
            if (count >= 3) {
                const std::uint32_t reg = window >> 8;
                if (count <= 6 && (op->word >> 26) < 0x20 && (reg == 0 || (op->rs != reg && op->rt != reg))) {
                    --now;  // a free slot
                } else {
                    window = kWindowOff;
                }
            }
        }
        delayed = pending;
        pending = 0;
    };
    auto set_reg = [&](std::uint32_t r, std::uint32_t v) __attribute__((always_inline)) {
        gpr[delayed >> 32] = static_cast<std::uint32_t>(delayed);
        delayed = 0;
        gpr[r] = v;
    };
    auto load_into = [&](std::uint32_t r, std::uint32_t v) __attribute__((always_inline)) {
        if (r != 0) {
            pending = pack_load(r, v);
        }
    };
    auto branch_if = [&](bool cond, std::uint32_t to) __attribute__((always_inline)) {
        branch = kAfterBranch | (cond ? kBranchPending | to : 0);
    };
    auto branch_offset = [&]() __attribute__((always_inline)) { return op->pc + 4 + (op->imm << 2); };
    auto load_at = [&](std::uint32_t virt) __attribute__((always_inline)) -> const std::uint8_t* {
        const std::uint32_t phys = virt & kPhysMask;
        if (phys < kRamWindowEnd) [[likely]] {
            begin();
            if (now >= bus.ram_busy_until) [[likely]] {
                window = op->rt << 8;
            }
            now += plain_ram_load(bus, now, virt, false);
            return &bus.ram[phys & kRamMask];
        }
        if (is_scratchpad(virt, phys)) {
            begin();
            return &bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 1)];
        }
        return nullptr;
    };
    auto store_at = [&](std::uint32_t virt, std::uint32_t value, bool narrow)
        __attribute__((always_inline)) -> std::uint8_t* {
        const std::uint32_t phys = virt & kPhysMask;
        if (phys < kRamWindowEnd) [[likely]] {
            begin();
            bus.open_bus = value;
            if (narrow) {
                bus.dma_busy_valid_until = 0;
                const std::uint64_t cost = plain_ram_store(bus, now, virt);
                now += cost > 0xFFFFFFFF ? 0xFFFFFFFF : cost;
            } else {
                now += static_cast<std::uint32_t>(plain_ram_store(bus, now, virt));
            }
            bump_page(bus, phys);
            return &bus.ram[phys & kRamMask];
        }
        if (is_scratchpad(virt, phys)) {
            begin();
            bus.open_bus = value;
            return &bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 1)];
        }
        return nullptr;
    };
    // The op of every key: key 0 is the block's end, and the ops run() takes
    // leave the loop. Every op ends in its own copy of the dispatch of the
    // next (threaded code: each copy's indirect jump is predicted on its own,
    // worth about a third of the runner's speed).
    static const void* const kOps[128] = {
        &&op_end, &&out, &&op_0x02, &&out, &&op_0x04, &&op_0x05, &&op_0x06, &&op_0x07,
        &&out, &&op_0x09, &&op_0x0A, &&op_0x0B, &&op_0x0C, &&op_0x0D, &&op_0x0E, &&op_0x0F,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&op_0x20, &&op_0x21, &&out, &&op_0x23, &&op_0x24, &&op_0x25, &&out, &&out,
        &&op_0x28, &&op_0x29, &&out, &&op_0x2B, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&op_0x40, &&out, &&op_0x42, &&op_0x43, &&op_0x44, &&out, &&op_0x46, &&op_0x47,
        &&op_0x48, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&op_0x61, &&out, &&op_0x63, &&op_0x64, &&op_0x65, &&op_0x66, &&op_0x67,
        &&out, &&out, &&op_0x6A, &&op_0x6B, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
        &&out, &&out, &&out, &&out, &&out, &&out, &&out, &&out,
    };
#define CORVANE_NEXT                                                    \
    do {                                                                \
        ++op;                                                           \
        gpr[delayed >> 32] = static_cast<std::uint32_t>(delayed);       \
        delayed = 0;                                                    \
        if (now >= start_before) [[unlikely]] {                         \
            goto out;                                                   \
        }                                                               \
        if (IrqHazard && gte_hazard()) [[unlikely]] {                   \
            goto out;                                                   \
        }                                                               \
        goto* kOps[op->key];                                            \
    } while (false)

    if (now >= start_before) [[unlikely]] {
        goto out;
    }
    if (IrqHazard && gte_hazard()) [[unlikely]] {
        goto out;
    }
    goto* kOps[op->key];

        op_0x40: begin(); set_reg(op->rd, gpr[op->rt] << shamt_of(op->word)); CORVANE_NEXT;     // SLL
        op_0x42: begin(); set_reg(op->rd, gpr[op->rt] >> shamt_of(op->word)); CORVANE_NEXT;     // SRL
        op_0x43: begin(); set_reg(op->rd, sra(gpr[op->rt], shamt_of(op->word))); CORVANE_NEXT;  // SRA
        op_0x44: begin(); set_reg(op->rd, gpr[op->rt] << (gpr[op->rs] & 31)); CORVANE_NEXT;
        op_0x46: begin(); set_reg(op->rd, gpr[op->rt] >> (gpr[op->rs] & 31)); CORVANE_NEXT;
        op_0x47: begin(); set_reg(op->rd, sra(gpr[op->rt], gpr[op->rs] & 31)); CORVANE_NEXT;
        op_0x48: begin(); branch_if(true, gpr[op->rs]); CORVANE_NEXT;  // JR
        op_0x61: begin(); set_reg(op->rd, gpr[op->rs] + gpr[op->rt]); CORVANE_NEXT;  // ADDU
        op_0x63: begin(); set_reg(op->rd, gpr[op->rs] - gpr[op->rt]); CORVANE_NEXT;  // SUBU
        op_0x64: begin(); set_reg(op->rd, gpr[op->rs] & gpr[op->rt]); CORVANE_NEXT;  // AND
        op_0x65: begin(); set_reg(op->rd, gpr[op->rs] | gpr[op->rt]); CORVANE_NEXT;  // OR
        op_0x66: begin(); set_reg(op->rd, gpr[op->rs] ^ gpr[op->rt]); CORVANE_NEXT;  // XOR
        op_0x67: begin(); set_reg(op->rd, ~(gpr[op->rs] | gpr[op->rt])); CORVANE_NEXT;  // NOR
        op_0x6A:  // SLT
            begin();
            set_reg(op->rd, static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(gpr[op->rt]));
            CORVANE_NEXT;
        op_0x6B: begin(); set_reg(op->rd, gpr[op->rs] < gpr[op->rt]); CORVANE_NEXT;  // SLTU
        op_0x02: begin(); branch_if(true, ((op->pc + 4) & 0xF0000000u) | ((op->word & 0x03FFFFFF) << 2)); CORVANE_NEXT;
        op_0x04: begin(); branch_if(gpr[op->rs] == gpr[op->rt], branch_offset()); CORVANE_NEXT;  // BEQ
        op_0x05: begin(); branch_if(gpr[op->rs] != gpr[op->rt], branch_offset()); CORVANE_NEXT;  // BNE
        op_0x06: begin(); branch_if(static_cast<std::int32_t>(gpr[op->rs]) <= 0, branch_offset()); CORVANE_NEXT;
        op_0x07: begin(); branch_if(static_cast<std::int32_t>(gpr[op->rs]) > 0, branch_offset()); CORVANE_NEXT;
        op_0x09: begin(); set_reg(op->rt, gpr[op->rs] + op->imm); CORVANE_NEXT;  // ADDIU
        op_0x0A:                                                              // SLTI
            begin();
            set_reg(op->rt, static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(op->imm));
            CORVANE_NEXT;
        op_0x0B: begin(); set_reg(op->rt, gpr[op->rs] < op->imm); CORVANE_NEXT;       // SLTIU
        op_0x0C: begin(); set_reg(op->rt, gpr[op->rs] & (op->word & 0xFFFF)); CORVANE_NEXT;  // ANDI
        op_0x0D: begin(); set_reg(op->rt, gpr[op->rs] | (op->word & 0xFFFF)); CORVANE_NEXT;  // ORI
        op_0x0E: begin(); set_reg(op->rt, gpr[op->rs] ^ (op->word & 0xFFFF)); CORVANE_NEXT;  // XORI
        op_0x0F: begin(); set_reg(op->rt, op->word << 16); CORVANE_NEXT;                     // LUI
        op_0x20:
        op_0x24: {  // LB, LBU
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto out;
            }
            const std::uint32_t v = *p;
            open_bus_byte(bus, a, v);
            load_into(op->rt, op->key == 0x20 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v);
            CORVANE_NEXT;
        }
        op_0x21:
        op_0x25: {  // LH, LHU
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 1) {
                goto out;
            }
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto out;
            }
            const std::uint32_t v = load_le16(p);
            open_bus_half(bus, a, v);
            load_into(op->rt, op->key == 0x21 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v);
            CORVANE_NEXT;
        }
        op_0x23: {  // LW
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 3) {
                goto out;
            }
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto out;
            }
            const std::uint32_t v = load_le32(p);
            bus.open_bus = v;
            load_into(op->rt, v);
            CORVANE_NEXT;
        }
        op_0x28: {  // SB
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint32_t v = gpr[op->rt] & 0xFF;
            std::uint8_t* p = store_at(a, gpr[op->rt], true);  // the bus carries the whole register
            if (p == nullptr) {
                goto out;
            }
            *p = static_cast<std::uint8_t>(v);
            CORVANE_NEXT;
        }
        op_0x29: {  // SH
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 1) {
                goto out;
            }
            const std::uint32_t v = gpr[op->rt] & 0xFFFF;
            std::uint8_t* p = store_at(a, gpr[op->rt], true);  // the bus carries the whole register
            if (p == nullptr) {
                goto out;
            }
            store_le16(p, static_cast<std::uint16_t>(v));
            CORVANE_NEXT;
        }
        op_0x2B: {  // SW
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 3) {
                goto out;
            }
            const std::uint32_t v = gpr[op->rt];
            std::uint8_t* p = store_at(a, v, false);
            if (p == nullptr) {
                goto out;
            }
            store_le32(p, v);
            CORVANE_NEXT;
        }

op_end: {
    // A block's end that this run has chained before: on into that block.
    const bool taken = (branch & kBranchPending) != 0;
    const std::uint32_t t = taken ? static_cast<std::uint32_t>(branch) : op->pc;
    if (taken && now >= sample_from) {
        goto out;
    }
    const ChainMemo& m = memo[block_chain_memo_slot(block, t)];
    if (m.t != t || m.from != block) {
        goto out;
    }
    if (taken) {
        bus.last_device_sync = now;
    }
    branch = 0;
    executed += static_cast<std::uint64_t>(op - first);
    block = m.to;
    op = first = ops = m.ops;
    if (now >= start_before) [[unlikely]] {
        goto out;
    }
    if (IrqHazard && gte_hazard()) [[unlikely]] {
        goto out;
    }
    goto* kOps[op->key];
}
#undef CORVANE_NEXT
out:
    st.executed = executed + static_cast<std::uint64_t>(op - first);
    st.block = block;
    st.ops = ops;
    st.now = now;
    st.branch = branch;
    st.pending = pending;
    st.window = window;
    return op;
}

// IrqHazard: interrupts are enabled (SR IEc and the hardware line's mask
// bit), so an interrupt is held for a GTE command that follows, which the
// exact step then handles; checked once per run, not per instruction.
template <bool IrqHazard>
FastRun run(Cpu& cpu, Bus& bus, const std::uint64_t limit) {
    // ---- Constant for the whole run ---------------------------------------
    // Nothing the runner runs touches a device, the status register, the
    // interrupt controller or the cache, so these hold until it stops.
    const Cycle start = bus.cycle;
    Cycle deadline = device_deadline(bus);
    // An instruction starts only while charging its base cycle keeps the
    // clock below the deadline (so no event pass can fall due in it), and
    // while the run stays within `limit` instructions. The limit needs no
    // count of its own: every instruction costs a cycle except the free slots
    // of a load-overlap window, and each window is opened by a RAM load that
    // costs at least seven, so the instructions run never exceed the cycles
    // spent plus kFreeSlots.
    if (limit <= kFreeSlots) {
        return FastRun{0, true};
    }
    const Cycle limit_before = start + (limit - kFreeSlots);
    Cycle start_before = std::min(deadline == 0 ? 0 : deadline - 1, limit_before);
    // The same bound without the SPU sample: the sample alone does not end
    // the run (see deadline_stop).
    Cycle other_before = std::min(device_deadline_except_spu(bus), limit_before);
    // After the delay slot of a taken branch the devices are caught up and
    // interrupts sampled: exactly, once the deadline has come or while an
    // interrupt is raised.
    Cycle sample_from = irq_line_active(bus.irq) ? 0 : deadline;
    // With the synthetic BIOS booted, physical pc 0-0xFFFF may be a BIOS call.
    const std::uint32_t low_code_end = bus.hle_booted ? 0x10000 : 0;

    // pc runs here when it is aligned cached RAM (KUSEG or KSEG0) and not a
    // possible BIOS call. It is checked on entry and at every block end (a
    // block never leaves the 2 MiB window it starts in).
    auto pc_runs_here = [low_code_end](std::uint32_t a) __attribute__((always_inline)) {
        return (a & 0x7F800003) == 0 && (a & 0x007F0000) >= low_code_end;
    };
    if (!pc_runs_here(cpu.pc)) {
        return FastRun{0, true};
    }

    // The block to start in: where the replay cursor stands, or one entered
    // at pc (which needs the block path open: no branch pending, not in a
    // delay slot). The run keeps its own place and leaves the cursor at the
    // next op when it stops inside a block, so the step replays from there.
    BlockCache& cache = cpu.block_cache;
    std::optional<ReplayCursor>& cursor = cpu.replay_cursor;
    std::uint32_t block;  // block number
    std::uint32_t pos;    // index of the op at pc
    if (cursor && cursor->block != 0 && cursor->expected_pc == cpu.pc) {
        block = cursor->block - 1;
        pos = cursor->position;
    } else {
        cursor.reset();
        if (!block_path_open(cpu) || !enter_block(cpu, bus, cpu.pc)) {
            return FastRun{0, true};
        }
        block = cursor->block - 1;
        pos = 0;
    }
    cursor.reset();
    if (cache.blocks[block].kernel_area) {
        return FastRun{0, true};
    }

    // ---- State kept in locals while running ---------------------------------
    Cycle now = start;
    // The branch state after the last instruction: kAfterBranch after a jump
    // or branch (the next instruction is its delay slot), plus kBranchPending
    // | target when it was taken. Only branches set it, and a delay slot is
    // always the last op of its block, so the block's end takes it up.
    std::uint64_t branch = (cpu.branch_target ? kBranchPending | *cpu.branch_target : 0) |
                           (cpu.next_in_delay_slot ? kAfterBranch : 0);
    if (branch != 0 && (cache.blocks[block].ops[pos].flags & kOpLast) == 0) {
        return FastRun{0, true};  // a delay slot that is not its block's last op: the exact step runs it
    }
    PackedLoad pending = cpu.pending_load ? pack_load(cpu.pending_load->reg, cpu.pending_load->value) : 0;
    std::uint32_t window = cpu.load_window ? cpu.load_window->count | (cpu.load_window->reg << 8) : kWindowOff;
    std::uint64_t n = 0;  // instructions run, up to `counted`
    std::uint32_t pc = cpu.pc;  // kept up to date only where the run stops
    bool exact_next = false;
    bool sample_due = false;
    bool in_block = true;  // stopped before the op at `op`, in `block`
    auto& gpr = cpu.regs;

    // Moves on to the block at `t` after a block ended there: the common
    // case inline (one of the two newest successors, with no cache change
    // since it was last checked: nothing run here changes the cache), the
    // rest in chain_block. False when no block can run at t.
    const std::uint64_t generation = cpu.icache_generation;
    // Block ends already chained, kept from run to run (block_cache.hpp).
    // An entry holds as long as no block is built, rebuilt or flushed, the
    // instruction cache is unchanged and the low-memory gate is the same.
    std::array<ChainMemo, kChainMemos>& memo = cache.chain_memo;
    auto memo_stamp = [&]() __attribute__((always_inline)) {
        return std::array<std::uint64_t, 3>{cache.builds, generation, low_code_end};
    };
    if (cache.chain_memo_stamp != memo_stamp()) {
        memo.fill(ChainMemo{});
        cache.chain_memo_stamp = memo_stamp();
    }
    auto forget_chains = [&memo]() { memo.fill(ChainMemo{}); };
    auto chain = [&](std::uint32_t t) __attribute__((always_inline)) -> bool {
        const Block* const blocks = cache.blocks.data();
        for (const BlockSuccessor& next : blocks[block].successors) {
            if (next.pc == t && next.block != 0) [[likely]] {
                const Block& b = blocks[next.block - 1];
                if (b.start == t && b.validated_at == generation) [[likely]] {
                    block = next.block - 1;
                    return true;
                }
            }
        }
        const std::int64_t next = chain_block(cpu, bus, block, t);
        if (cache.chain_memo_stamp != memo_stamp()) {  // it built, rebuilt or flushed blocks
            forget_chains();
            cache.chain_memo_stamp = memo_stamp();
        }
        if (next < 0) {
            return false;
        }
        block = static_cast<std::uint32_t>(next);
        return true;
    };

    // Ops are taken from the current block's decoded list; blocks hold only
    // words the instruction cache holds, and nothing run here changes the
    // cache, so a block checked on entry stays valid for the whole run.
    const BlockRunOp* ops = cache.blocks[block].run_ops.data();  // the block's first op
    const BlockRunOp* op = ops + pos;                          // the op to run
    const BlockRunOp* counted = op;                            // ops before it are counted in n
    // The clock is now + (op - mark): an op that does not look at the clock
    // charges its base cycle just by moving on to the next op, so no clock
    // update sits between one such op and the next.
    const BlockRunOp* mark = op;
    std::uint32_t w = 0;                                       // the op's word
    // The previous instruction's load, which lands after this one (set by
    // begin()).
    PackedLoad delayed = 0;

    // Steps 6-7 of the exact step, once the instruction is known to run
    // here: the base cycle (or the free slot of a load-overlap window) and
    // the load-delay bookkeeping.
    auto begin = [&]() __attribute__((always_inline)) {
        now += static_cast<Cycle>(op - mark) + 1;
        mark = op + 1;
        if (window != kWindowOff) [[unlikely]] {
            ++window;  // the count is the low byte
            const std::uint32_t count = window & 0xFF;
            if (count >= 3) {
                const std::uint32_t reg = window >> 8;
                if (count <= 6 && (w >> 26) < 0x20 && (reg == 0 || (op->rs != reg && op->rt != reg))) {
                    --now;  // a free slot
                } else {
                    window = kWindowOff;
                }
            }
        }
        delayed = pending;
        pending = 0;
    };
    // A register write wins over the previous instruction's load of the
    // same register: the load is written first, then this value on top. A
    // write to r0 is undone by the op's end, which then writes the (empty)
    // load, r0 = 0.
    auto set_reg = [&](std::uint32_t r, std::uint32_t v) __attribute__((always_inline)) {
        gpr[delayed >> 32] = static_cast<std::uint32_t>(delayed);
        delayed = 0;
        gpr[r] = v;
    };
    auto load_into = [&](std::uint32_t r, std::uint32_t v) __attribute__((always_inline)) {
        if (r != 0) {
            pending = pack_load(r, v);
        }
    };
    auto branch_if = [&](bool cond, std::uint32_t to) __attribute__((always_inline)) {
        branch = kAfterBranch | (cond ? kBranchPending | to : 0);
    };
    auto branch_offset = [&]() __attribute__((always_inline)) { return op->pc + 4 + (op->imm << 2); };
    auto jump_target = [&]() __attribute__((always_inline)) {
        return ((op->pc + 4) & 0xF0000000u) | ((w & 0x03FFFFFF) << 2);
    };
    // The bytes a load at `virt` reads when the runner serves it,
    // after begin() and the access time: RAM (a load that finds RAM
    // idle arms the overlap window) or the scratchpad (free). Null for
    // I/O, which takes the exact step.
    auto load_at = [&](std::uint32_t virt) __attribute__((always_inline)) -> const std::uint8_t* {
        const std::uint32_t phys = virt & kPhysMask;
        if (phys < kRamWindowEnd) [[likely]] {
            begin();
            if (now >= bus.ram_busy_until) [[likely]] {
                window = op->rt << 8;
            }
            now += plain_ram_load(bus, now, virt, false);
            return &bus.ram[phys & kRamMask];
        }
        if (is_scratchpad(virt, phys)) {
            begin();
            return &bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 1)];
        }
        return nullptr;
    };
    // The same for a store of `value` (the open-bus value), with the
    // write queue and refresh for RAM. Byte and halfword stores also
    // ask the DMA-contention cache, which with no list walk and no
    // horizon just drops its answer, and saturate their cost where
    // word stores truncate it, as the exact paths do.
    auto store_at = [&](std::uint32_t virt, std::uint32_t value, bool narrow)
        __attribute__((always_inline)) -> std::uint8_t* {
        const std::uint32_t phys = virt & kPhysMask;
        if (phys < kRamWindowEnd) [[likely]] {
            begin();
            bus.open_bus = value;
            if (narrow) {
                bus.dma_busy_valid_until = 0;
                const std::uint64_t cost = plain_ram_store(bus, now, virt);
                now += cost > 0xFFFFFFFF ? 0xFFFFFFFF : cost;
            } else {
                now += static_cast<std::uint32_t>(plain_ram_store(bus, now, virt));
            }
            bump_page(bus, phys);
            return &bus.ram[phys & kRamMask];
        }
        if (is_scratchpad(virt, phys)) {
            begin();
            bus.open_bus = value;
            return &bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 1)];
        }
        return nullptr;
    };

    // The op of every key: the opcode, or 0x40 + the function for SPECIAL
    // (opcode 0). Instructions that would fault, touch I/O or need a
    // coprocessor go to the exact step before they change anything. Key 0
    // is the block's end (which the end of every op looks for first).
    static const void* const kDispatch[128] = {
        &&block_end, &&op_0x01, &&op_0x02, &&op_0x03, &&op_0x04, &&op_0x05, &&op_0x06, &&op_0x07,
        &&op_0x08, &&op_0x09, &&op_0x0A, &&op_0x0B, &&op_0x0C, &&op_0x0D, &&op_0x0E, &&op_0x0F,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_0x20, &&op_0x21, &&op_0x22, &&op_0x23, &&op_0x24, &&op_0x25, &&op_0x26, &&op_exact,
        &&op_0x28, &&op_0x29, &&op_0x2A, &&op_0x2B, &&op_exact, &&op_exact, &&op_0x2E, &&op_exact,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_0x40, &&op_exact, &&op_0x42, &&op_0x43, &&op_0x44, &&op_exact, &&op_0x46, &&op_0x47,
        &&op_0x48, &&op_0x49, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_0x50, &&op_0x51, &&op_0x52, &&op_0x53, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_0x58, &&op_0x59, &&op_0x5A, &&op_0x5B, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_0x60, &&op_0x61, &&op_0x62, &&op_0x63, &&op_0x64, &&op_0x65, &&op_0x66, &&op_0x67,
        &&op_exact, &&op_exact, &&op_0x6A, &&op_0x6B, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
        &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact, &&op_exact,
    };

// Steps 11 and 14 of the exact step at the end of every op (its own copy in
// every case rather than one shared tail: the instruction flow then runs
// straight through each case, a measurable share of the speed), then the
// next op or the block's end.
#define CORVANE_FAST_NEXT                                       \
    do {                                                        \
        gpr[delayed >> 32] = static_cast<std::uint32_t>(delayed); \
        ++op;                                                   \
        if (op->key == 0) [[unlikely]] {                        \
            goto block_end;                                     \
        }                                                       \
        goto next_op;                                           \
    } while (false)

next_op:
    // An instruction starts only while its base cycle keeps the clock below
    // the deadline; stopping early only hands the rest of the block to the
    // exact step.
    if (now + static_cast<Cycle>(op - mark) >= start_before) [[unlikely]] {
        goto deadline_stop;
    }
    w = op->word;
    if (IrqHazard &&
        is_gte_command_at(bus, (branch & kBranchPending) != 0 ? static_cast<std::uint32_t>(branch) : op->pc + 4))
        [[unlikely]] {
        goto exact;
    }
    {
        // The common ops run in the inner loop; the op it stops at, when it
        // is not the block's end or past the deadline, goes on here.
        now += static_cast<Cycle>(op - mark);
        n += static_cast<std::uint64_t>(op - counted);
        LoopState st{now, branch, pending, window, block, ops, 0};
        op = run_common_ops<IrqHazard>(cpu, bus, op, start_before, sample_from, memo.data(), st);
        n += st.executed;
        counted = mark = op;
        block = st.block;
        ops = st.ops;
        now = st.now;
        branch = st.branch;
        pending = st.pending;
        window = st.window;
        if (op->key == 0) {
            goto block_end;
        }
        if (now >= start_before) [[unlikely]] {
            goto deadline_stop;
        }
        w = op->word;
        if (IrqHazard &&
            is_gte_command_at(bus, (branch & kBranchPending) != 0 ? static_cast<std::uint32_t>(branch) : op->pc + 4))
            [[unlikely]] {
            goto exact;
        }
    }
    goto* kDispatch[op->key];

        // ---- SPECIAL ----
        op_0x40: begin(); set_reg(op->rd, gpr[op->rt] << shamt_of(w)); CORVANE_FAST_NEXT;     // SLL
        op_0x42: begin(); set_reg(op->rd, gpr[op->rt] >> shamt_of(w)); CORVANE_FAST_NEXT;     // SRL
        op_0x43: begin(); set_reg(op->rd, sra(gpr[op->rt], shamt_of(w))); CORVANE_FAST_NEXT;  // SRA
        op_0x44: begin(); set_reg(op->rd, gpr[op->rt] << (gpr[op->rs] & 31)); CORVANE_FAST_NEXT;
        op_0x46: begin(); set_reg(op->rd, gpr[op->rt] >> (gpr[op->rs] & 31)); CORVANE_FAST_NEXT;
        op_0x47: begin(); set_reg(op->rd, sra(gpr[op->rt], gpr[op->rs] & 31)); CORVANE_FAST_NEXT;
        op_0x48: begin(); branch_if(true, gpr[op->rs]); CORVANE_FAST_NEXT;  // JR
        op_0x49: // JALR: rs before rd
            begin();
            branch_if(true, gpr[op->rs]);
            set_reg(op->rd, op->pc + 8);
            CORVANE_FAST_NEXT;
        op_0x50:
        op_0x52: // MFHI, MFLO after the multiply/divide stall ("muldiv" oracle off here)
            begin();
            if (now + 1 < cpu.hilo_ready_at) {
                now += static_cast<std::uint32_t>(cpu.hilo_ready_at - now);
            }
            set_reg(op->rd, (w & 0x3F) == 0x10 ? cpu.hi : cpu.lo);
            CORVANE_FAST_NEXT;
        op_0x51: // MTHI
            begin();
            cpu.hi = gpr[op->rs];
            cpu.hilo_ready_at = 0;
            CORVANE_FAST_NEXT;
        op_0x53: // MTLO
            begin();
            cpu.lo = gpr[op->rs];
            cpu.hilo_ready_at = 0;
            CORVANE_FAST_NEXT;
        op_0x58: {  // MULT
            begin();
            const std::uint32_t a = gpr[op->rs];
            mult_hilo(cpu, a, gpr[op->rt], true);
            cpu.hilo_ready_at = now + mult_cycles(a, true);
            CORVANE_FAST_NEXT;
        }
        op_0x59: {  // MULTU
            begin();
            const std::uint32_t a = gpr[op->rs];
            mult_hilo(cpu, a, gpr[op->rt], false);
            cpu.hilo_ready_at = now + mult_cycles(a, false);
            CORVANE_FAST_NEXT;
        }
        op_0x5A: // DIV
            begin();
            div_hilo(cpu, gpr[op->rs], gpr[op->rt], true);
            cpu.hilo_ready_at = now + kDivCycles;
            CORVANE_FAST_NEXT;
        op_0x5B: // DIVU
            begin();
            div_hilo(cpu, gpr[op->rs], gpr[op->rt], false);
            cpu.hilo_ready_at = now + kDivCycles;
            CORVANE_FAST_NEXT;
        op_0x60: // ADD: an overflow raises an exception
            if (add_overflows(gpr[op->rs], gpr[op->rt])) {
                goto exact;
            }
        op_0x61: begin(); set_reg(op->rd, gpr[op->rs] + gpr[op->rt]); CORVANE_FAST_NEXT;  // ADDU
        op_0x62: // SUB
            if (sub_overflows(gpr[op->rs], gpr[op->rt])) {
                goto exact;
            }
        op_0x63: begin(); set_reg(op->rd, gpr[op->rs] - gpr[op->rt]); CORVANE_FAST_NEXT;     // SUBU
        op_0x64: begin(); set_reg(op->rd, gpr[op->rs] & gpr[op->rt]); CORVANE_FAST_NEXT;     // AND
        op_0x65: begin(); set_reg(op->rd, gpr[op->rs] | gpr[op->rt]); CORVANE_FAST_NEXT;     // OR
        op_0x66: begin(); set_reg(op->rd, gpr[op->rs] ^ gpr[op->rt]); CORVANE_FAST_NEXT;     // XOR
        op_0x67: begin(); set_reg(op->rd, ~(gpr[op->rs] | gpr[op->rt])); CORVANE_FAST_NEXT;  // NOR
        op_0x6A: // SLT
            begin();
            set_reg(op->rd,
                    static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(gpr[op->rt]));
            CORVANE_FAST_NEXT;
        op_0x6B: begin(); set_reg(op->rd, gpr[op->rs] < gpr[op->rt]); CORVANE_FAST_NEXT;  // SLTU

        // ---- Jumps and branches ----
        op_0x01: {  // BLTZ, BGEZ, BLTZAL, BGEZAL: rs is read before r31 is written
            const std::uint32_t rt = op->rt;
            if ((rt & 0xF) > 1) {
                goto exact;  // no such REGIMM form
            }
            begin();
            const auto a = static_cast<std::int32_t>(gpr[op->rs]);
            branch_if((rt & 1) ? a >= 0 : a < 0, branch_offset());
            if (rt & 0x10) {
                set_reg(31, op->pc + 8);
            }
            CORVANE_FAST_NEXT;
        }
        op_0x02: begin(); branch_if(true, jump_target()); CORVANE_FAST_NEXT;  // J
        op_0x03: // JAL
            begin();
            branch_if(true, jump_target());
            set_reg(31, op->pc + 8);
            CORVANE_FAST_NEXT;
        op_0x04: begin(); branch_if(gpr[op->rs] == gpr[op->rt], branch_offset()); CORVANE_FAST_NEXT;
        op_0x05: begin(); branch_if(gpr[op->rs] != gpr[op->rt], branch_offset()); CORVANE_FAST_NEXT;
        op_0x06: // BLEZ
            begin();
            branch_if(static_cast<std::int32_t>(gpr[op->rs]) <= 0, branch_offset());
            CORVANE_FAST_NEXT;
        op_0x07: // BGTZ
            begin();
            branch_if(static_cast<std::int32_t>(gpr[op->rs]) > 0, branch_offset());
            CORVANE_FAST_NEXT;

        // ---- Immediates ----
        op_0x08: // ADDI: an overflow raises an exception
            if (add_overflows(gpr[op->rs], op->imm)) {
                goto exact;
            }
        op_0x09: begin(); set_reg(op->rt, gpr[op->rs] + op->imm); CORVANE_FAST_NEXT;  // ADDIU
        op_0x0A: // SLTI
            begin();
            set_reg(op->rt, static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(op->imm));
            CORVANE_FAST_NEXT;
        op_0x0B: begin(); set_reg(op->rt, gpr[op->rs] < op->imm); CORVANE_FAST_NEXT;       // SLTIU
        op_0x0C: begin(); set_reg(op->rt, gpr[op->rs] & (w & 0xFFFF)); CORVANE_FAST_NEXT;  // ANDI
        op_0x0D: begin(); set_reg(op->rt, gpr[op->rs] | (w & 0xFFFF)); CORVANE_FAST_NEXT;  // ORI
        op_0x0E: begin(); set_reg(op->rt, gpr[op->rs] ^ (w & 0xFFFF)); CORVANE_FAST_NEXT;  // XORI
        op_0x0F: begin(); set_reg(op->rt, w << 16); CORVANE_FAST_NEXT;                       // LUI

        // ---- Loads: the access time is charged before the read ----
        op_0x20:
        op_0x24: {  // LB, LBU
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto exact;
            }
            const std::uint32_t v = *p;
            open_bus_byte(bus, a, v);
            load_into(op->rt,
                      (w >> 26) == 0x20 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v);
            CORVANE_FAST_NEXT;
        }
        op_0x21:
        op_0x25: {  // LH, LHU
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 1) {
                goto exact;  // address error
            }
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto exact;
            }
            const std::uint32_t v = load_le16(p);
            open_bus_half(bus, a, v);
            load_into(op->rt,
                      (w >> 26) == 0x21 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v);
            CORVANE_FAST_NEXT;
        }
        op_0x23: {  // LW
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 3) {
                goto exact;  // address error
            }
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto exact;
            }
            const std::uint32_t v = load_le32(p);
            bus.open_bus = v;
            load_into(op->rt, v);
            CORVANE_FAST_NEXT;
        }
        op_0x22:
        op_0x26: {  // LWL, LWR: the bytes they need, merged with the delayed load of the same register
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint8_t* p = load_at(a);
            if (p == nullptr) {
                goto exact;
            }
            const std::uint8_t* word = p - (a & 3);  // RAM and scratchpad are word aligned
            const std::uint32_t wa = a & ~3u;
            std::uint32_t m;
            if ((w >> 26) == 0x22) {
                switch (a & 3) {
                    case 0:
                        m = word[0];
                        open_bus_byte(bus, wa, m);
                        break;
                    case 1:
                        m = load_le16(word);
                        open_bus_half(bus, wa, m);
                        break;
                    case 2: {
                        const std::uint32_t h = load_le16(word);
                        open_bus_half(bus, wa, h);
                        const std::uint32_t b = word[2];
                        open_bus_byte(bus, wa + 2, b);
                        m = h | (b << 16);
                        break;
                    }
                    default:
                        m = load_le32(word);
                        bus.open_bus = m;
                        break;
                }
            } else {
                switch (a & 3) {
                    case 0:
                        m = load_le32(word);
                        bus.open_bus = m;
                        break;
                    case 1: {
                        const std::uint32_t b = word[1];
                        open_bus_byte(bus, wa + 1, b);
                        const std::uint32_t h = load_le16(word + 2);
                        open_bus_half(bus, wa + 2, h);
                        m = (b << 8) | (h << 16);
                        break;
                    }
                    case 2:
                        m = load_le16(word + 2);
                        open_bus_half(bus, wa + 2, m);
                        m <<= 16;
                        break;
                    default:
                        m = word[3];
                        open_bus_byte(bus, a, m);
                        m <<= 24;
                        break;
                }
            }
            const std::uint32_t rt = op->rt;
            const std::uint32_t s = 8 * (a & 3);
            const std::uint32_t old =
                delayed != 0 && (delayed >> 32) == rt ? static_cast<std::uint32_t>(delayed) : gpr[rt];
            load_into(rt, (w >> 26) == 0x22 ? (old & (0x00FFFFFFu >> s)) | (m << (24 - s))
                                            : (old & ~(0xFFFFFFFFu >> s)) | (m >> s));
            CORVANE_FAST_NEXT;
        }

        // ---- Stores: the value is read before the access time ----
        op_0x28: {  // SB
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint32_t v = gpr[op->rt] & 0xFF;
            std::uint8_t* p = store_at(a, gpr[op->rt], true);  // the bus carries the whole register
            if (p == nullptr) {
                goto exact;
            }
            *p = static_cast<std::uint8_t>(v);
            CORVANE_FAST_NEXT;
        }
        op_0x29: {  // SH
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 1) {
                goto exact;  // address error
            }
            const std::uint32_t v = gpr[op->rt] & 0xFFFF;
            std::uint8_t* p = store_at(a, gpr[op->rt], true);  // the bus carries the whole register
            if (p == nullptr) {
                goto exact;
            }
            store_le16(p, static_cast<std::uint16_t>(v));
            CORVANE_FAST_NEXT;
        }
        op_0x2B: {  // SW
            const std::uint32_t a = gpr[op->rs] + op->imm;
            if (a & 3) {
                goto exact;  // address error
            }
            const std::uint32_t v = gpr[op->rt];
            std::uint8_t* p = store_at(a, v, false);
            if (p == nullptr) {
                goto exact;
            }
            store_le32(p, v);
            CORVANE_FAST_NEXT;
        }
        op_0x2A:
        op_0x2E: {  // SWL, SWR: the word is read, merged and stored as by SW
            const std::uint32_t a = gpr[op->rs] + op->imm;
            const std::uint32_t wa = a & ~3u;
            const std::uint32_t phys = wa & kPhysMask;
            const std::uint8_t* word;
            if (phys < kRamWindowEnd) {
                word = &bus.ram[phys & kRamMask];
            } else if (is_scratchpad(wa, phys)) {
                word = &bus.scratchpad[(phys - kScratchpadBase) & (kScratchpadBytes - 4)];
            } else {
                goto exact;
            }
            const std::uint32_t s = 8 * (a & 3);
            const std::uint32_t mem = load_le32(word);
            const std::uint32_t v = gpr[op->rt];
            const std::uint32_t merged = (w >> 26) == 0x2A
                                             ? (mem & ~(0xFFFFFFFFu >> (24 - s))) | (v >> (24 - s))
                                             : (mem & ~(0xFFFFFFFFu << s)) | (v << s);
            store_le32(store_at(wa, merged, false), merged);
            CORVANE_FAST_NEXT;
        }

op_exact:
    goto exact;
#undef CORVANE_FAST_NEXT

deadline_stop:
    // The clock has come near a deadline. When that is only the next SPU
    // sample, the run goes on: nothing it runs touches the SPU, the CD-ROM
    // drive or the interrupt controller, and a sample depends only on the
    // SPU's state and its own time, so the sample is taken here where the
    // exact step takes it (the catch-up at the start of the instruction that
    // finds it due, step 1, or the service on that instruction's base
    // charge, step 6), and the bounds move on to the next deadline. An
    // interrupt the sample raises makes the next taken branch's end stop
    // the run (sample_from), where it is sampled exactly.
    n += static_cast<std::uint64_t>(op - counted);
    now += static_cast<Cycle>(op - mark);
    counted = mark = op;
    if (now >= other_before) {
        goto exact;
    }
    if (now >= bus.next_spu_sample) {
        bus.cycle = now;
        spu_catch_up(bus);
    }
    w = op->word;
    if (IrqHazard &&
        is_gte_command_at(bus, (branch & kBranchPending) != 0 ? static_cast<std::uint32_t>(branch) : op->pc + 4))
        [[unlikely]] {
        goto exact;
    }
    {
        // The base charge as begin() makes it (1, or 0 in a free slot of a
        // load-overlap window), with the exact step's service on it. An op
        // that then goes to the exact step makes the same charge there and
        // finds nothing more due.
        Cycle base = 1;
        if (window != kWindowOff) {
            const std::uint32_t count = (window & 0xFF) + 1;
            const std::uint32_t reg = window >> 8;
            if (count >= 3 && count <= 6 && (w >> 26) < 0x20 && (reg == 0 || (op->rs != reg && op->rt != reg))) {
                base = 0;
            }
        }
        if (now + base >= bus.next_spu_sample) {
            bus.cycle = now + base;
            run_due_events(bus, false);
        }
        deadline = device_deadline(bus);
        start_before = std::min(deadline == 0 ? 0 : deadline - 1, limit_before);
        other_before = std::min(device_deadline_except_spu(bus), limit_before);
        sample_from = irq_line_active(bus.irq) ? 0 : deadline;
    }
    goto* kDispatch[op->key];

block_end:
    // Steps 12-13 after the block's last op.
    n += static_cast<std::uint64_t>(op - counted);
    counted = op;
    now += static_cast<Cycle>(op - mark);
    mark = op;
    in_block = false;
    if (branch & kBranchPending) {
        // The delay slot of a taken branch: the devices' catch-up and the
        // interrupt test need the exact code only once the deadline has come
        // or while an interrupt is raised.
        pc = static_cast<std::uint32_t>(branch);
        branch = 0;
        bus.last_device_sync = now;
        if (now >= sample_from) [[unlikely]] {
            sample_due = true;
            goto stop;
        }
        // No block at the target (or a hooked target, which no block starts
        // at): the frame loop takes over.
    } else {
        // Fell through the block's end (which may be the end of the RAM
        // window: pc_runs_here refuses it).
        pc = op->pc;
        branch = 0;
    }
    {
        ChainMemo& m = memo[block_chain_memo_slot(block, pc)];
        if (m.t == pc && m.from == block) [[likely]] {
            block = m.to;
            in_block = true;
            ops = op = counted = mark = m.ops;
            goto next_op;
        }
        const std::uint32_t from = block;
        if (!pc_runs_here(pc) || !chain(pc)) [[unlikely]] {
            exact_next = true;
            goto stop;
        }
        in_block = true;
        ops = op = counted = mark = cache.blocks[block].run_ops.data();
        memo[block_chain_memo_slot(from, pc)] = ChainMemo{from, pc, block, ops};
        goto next_op;
    }

exact:
    exact_next = true;
stop:
    n += static_cast<std::uint64_t>(op - counted);
    now += static_cast<Cycle>(op - mark);
    if (in_block) {
        pc = op->pc;
        cursor = ReplayCursor{block + 1, static_cast<std::uint32_t>(op - ops), pc, cpu.cache_control};
    }

    // ---- Write the locals back ----------------------------------------------
    cpu.pc = pc;
    bus.cycle = now;
    cpu.instructions += n;
    if (branch & kBranchPending) {
        cpu.branch_target = static_cast<std::uint32_t>(branch);
    } else {
        cpu.branch_target.reset();
    }
    cpu.next_in_delay_slot = (branch & kAfterBranch) != 0;
    if (pending != 0) {
        cpu.pending_load = RegLoad{static_cast<std::uint8_t>(pending >> 32), static_cast<std::uint32_t>(pending)};
    } else {
        cpu.pending_load.reset();
    }
    if (window != kWindowOff) {
        cpu.load_window = LoadWindow{static_cast<std::uint8_t>(window), static_cast<std::uint8_t>(window >> 8)};
    } else {
        cpu.load_window.reset();
    }
    if (n != 0) {
        bus.fetch_was_cache_hit = true;
        bus.fetch_was_uncached_ram = false;
    }
    // The GPU's counters only count down while its FIFO is idle, so the
    // charges of the run subtract as one.
    const Cycle spent = now - start;
    Gpu& gpu = bus.gpu;
    if ((gpu.busy_cycles | gpu.dma_busy_cycles | gpu.ready_delay_cycles) != 0) {
        gpu.busy_cycles = sat_sub(gpu.busy_cycles, spent);
        gpu.dma_busy_cycles = sat_sub(gpu.dma_busy_cycles, spent);
        gpu.ready_delay_cycles = sat_sub(gpu.ready_delay_cycles, spent);
    }

    if (sample_due) {
        // Step 13 after the delay slot of a taken branch, done exactly.
        sync_devices(bus);
        if (interrupt_ready(cpu, bus)) {
            enter_exception(cpu, kExcInterrupt, cpu.pc, false);
            cpu.pc = *cpu.staged_vector;
            cpu.staged_vector.reset();
        }
    }
    return FastRun{n, exact_next};
}

#pragma GCC diagnostic pop

}  // namespace

bool block_runner_ready(const Cpu& cpu, const Bus& bus) {
    // Blocks are allowed (CORVANE_NO_BLOCK_CACHE absent, no limits oracle
    // requested and no range list), the exact step's state between
    // instructions is plain (nothing staged or half done), the cache is on
    // and no fetch stream runs, and every bus
    // model that would make a charge or an access more than plain arithmetic
    // is idle: limits, GPU DMA list walk and block progress, deferred DMA, the
    // GPU FIFO, a device horizon.
    return cpu.block_cache_enabled && bus.limits.blocks_allowed() && cpu.regs[0] == 0 && !cpu.delayed_load && !cpu.staged_vector && !cpu.in_delay_slot &&
           !cpu.fetch_override && !cpu.gte_irq_memo && (!cpu.pending_load || cpu.pending_load->reg != 0) &&
           (!cpu.load_window || cpu.load_window->count < 7) && (cpu.sr() & kSrIsolateCache) == 0 &&
           (cpu.cache_control & kCacheEnable) != 0 && !bus.fetch_stream_active && !bus.load_may_overlap &&
           bus.limits.active == 0 && !bus.limits.batching && !bus.gpu_list_walk && !bus.gpu_dma_deferred &&
           !bus.block_progress[0] && bus.device_horizon == 0 && gpu_fifo_idle(bus.gpu) &&
           bus.cycle < kPlainClockLimit;
}

FastRun run_blocks(Cpu& cpu, Bus& bus, std::uint64_t limit) {
    return (cpu.sr() & kSrInterruptsOn) == kSrInterruptsOn ? run<true>(cpu, bus, limit) : run<false>(cpu, bus, limit);
}

}  // namespace corvane
