#include "emulator-core/cpu/fast_path.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/cpu/execute_inline.hpp"
#include "emulator-core/cpu/interpreter.hpp"
#include "emulator-core/cpu/native_runs.hpp"

namespace corvane {

namespace {

// Below this clock value a whole frame of charges cannot saturate, so the
// runner adds cycles plainly.
constexpr Cycle kPlainClockLimit = Cycle{1} << 62;

constexpr std::uint32_t kSrInterruptsOn = 0x401;  // IEc and the hardware line's mask bit

// Instructions of a load-overlap window that may run free (counts 3 to 6).
constexpr std::uint64_t kFreeSlots = 4;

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
// branch (the next instruction is its delay slot), plus kBranchPending and
// the target in the upper half when it was taken (small flags, so that no
// handler needs a 64-bit constant, which the compiler would keep in a
// register of its own).
constexpr std::uint64_t kAfterBranch = 1;
constexpr std::uint64_t kBranchPending = 2;
constexpr std::uint64_t branch_to(std::uint32_t target) { return std::uint64_t{target} << 32; }
constexpr std::uint32_t target_of(std::uint64_t branch) { return static_cast<std::uint32_t>(branch >> 32); }

// The load-overlap window: count | (register << 8), or kWindowOff.
constexpr std::uint32_t kWindowOff = 0xFFFFFFFF;

// Open-bus lane updates of narrow reads (Bytes 1 or 2), as bus_read8 /
// bus_read16 do them. On a little-endian host a lane is the byte or
// halfword at its offset in the word, stored as it is (no shifts, which want
// the register x86 shifts by and crowd the runner's inner loop).
template <unsigned Bytes>
inline void open_bus_lane(Bus& bus, std::uint32_t virt, std::uint32_t v) {
    const unsigned offset = virt & (4 - Bytes);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(reinterpret_cast<unsigned char*>(&bus.open_bus) + offset, &v, Bytes);
    } else {
        const std::uint32_t mask = (1u << (8 * Bytes)) - 1;
        bus.open_bus = (bus.open_bus & ~(mask << (8 * offset))) | ((v & mask) << (8 * offset));
    }
}
inline void open_bus_byte(Bus& bus, std::uint32_t virt, std::uint32_t v) { open_bus_lane<1>(bus, virt, v); }
inline void open_bus_half(Bus& bus, std::uint32_t virt, std::uint32_t v) { open_bus_lane<2>(bus, virt, v); }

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

// ---- The inner loop's handlers ------------------------------------------------
//
// Every run op carries the handler of the runner's inner loop (step),
// decided when its block is built: the op's key for the ops the loop runs,
// with three twists that take per-instruction work out of the loop.
//   - A write to r0 that cannot trap is kStepNop: the loop never writes r0.
//   - The op right after a load in the same block carries kStepCommit: the
//     loaded value lands before it runs (it does not read that register;
//     one that does is left to run()), so no op has to hold the previous
//     instruction's load. An op that may leave the loop before it has done
//     anything (loads and stores, the overflow checks) lands it itself once
//     it is sure to run, and so does a block's first op entered with a load
//     in flight.
//   - Ops the loop does not run are kStepOut.
constexpr std::uint8_t kStepEnd = 0;
constexpr std::uint8_t kStepNop = 0x41;  // SPECIAL funct 1, no instruction
constexpr std::uint8_t kStepOut = 0x7F;
constexpr std::uint8_t kStepCommit = 0x80;

// Whether the inner loop runs the op of `key` (keys as BlockOp::op).
constexpr bool inner_loop_runs(std::uint8_t key) {
    switch (key) {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
        case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
        case 0x20: case 0x21: case 0x23: case 0x24: case 0x25: case 0x28: case 0x29: case 0x2B:
        case 0x40: case 0x42: case 0x43: case 0x44: case 0x46: case 0x47: case 0x48: case 0x49:
        case 0x50: case 0x51: case 0x52: case 0x53: case 0x58: case 0x59: case 0x5A: case 0x5B:
        case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
        case 0x6A: case 0x6B:
            return true;
        default:
            return false;
    }
}

// Ops that may leave the inner loop after their handler started (a fault or
// an address the loop does not serve): they land a load in flight themselves.
constexpr bool may_leave(std::uint8_t key) {
    return key == 0x08 || key == 0x60 || key == 0x62 || (key >= 0x20 && key <= 0x2B);
}

// Whether an op may read register r (conservatively: a field naming r).
constexpr bool may_read(const BlockRunOp& op, std::uint32_t r) {
    switch (op.key) {
        case 0x02: case 0x03: case 0x0F: case 0x50: case 0x52:  // J, JAL, LUI, MFHI, MFLO
            return false;
        case 0x40: case 0x42: case 0x43:  // shifts by a constant
            return op.rt == r;
        default:
            return op.rs == r || op.rt == r;
    }
}

// The register an op writes in the general register file (a load: once
// its delay has passed), or none (32).
constexpr std::uint32_t written_register(const BlockRunOp& op) {
    if ((op.key >= 0x08 && op.key <= 0x0F) || (op.key >= 0x20 && op.key <= 0x26)) {
        return op.rt;
    }
    switch (op.key) {
        case 0x40: case 0x42: case 0x43: case 0x44: case 0x46: case 0x47: case 0x49: case 0x50: case 0x52:
        case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67: case 0x6A: case 0x6B:
            return op.rd;
        default:
            return 32;
    }
}

std::uint8_t inner_step(const BlockRunOp& op, const BlockRunOp* before) {
    if (!inner_loop_runs(op.key) || (op.key == 0x01 && (op.rt & 0xF) > 1)) {
        return kStepOut;
    }
    std::uint8_t step = op.key;
    if (written_register(op) == 0) {
        if (op.key == 0x49) {
            step = 0x48;  // JALR r0 is JR
        } else if (may_leave(op.key) || op.key == 0x50 || op.key == 0x52) {
            return kStepOut;  // the overflow checks and the HI/LO stall still apply: rare
        } else {
            step = kStepNop;
        }
    }
    if (before != nullptr && before->key >= 0x20 && before->key <= 0x26 && before->rt != 0) {
        if (may_read(op, before->rt)) {
            return kStepOut;
        }
        if (!may_leave(op.key)) {
            step |= kStepCommit;
        }
    }
    return step;
}

// Jumps and branches land a load before them; loads and stores land it themselves.
static_assert(!may_leave(0x48) && !may_leave(0x01) && may_leave(0x23) && may_leave(0x2B));

// A load's overlap window decided within its block (BlockRunOp::window):
// kWindowDecided | free slots << 3 | the op, counted from the load, that
// closes it; 0 when the window's course depends on what follows the block,
// or when an op up to the one that closes it may leave the loop or looks at
// the clock. The loop then needs no window state for it: the load takes the
// free slots' cycles back at once. When the clock cannot meet the deadline
// before the window ends, no op in it can tell the difference, and the run
// cannot stop inside it.
constexpr std::uint8_t kWindowDecided = 0x80;

// The steps of the ops of one cycle that never look at the clock (0x41 is
// kStepNop), as X(step) for the inner loop's handlers and tables.
#define CORVANE_ONE_CYCLE_OPS(X)                                                                       \
    X(0x01) X(0x02) X(0x03) X(0x04) X(0x05) X(0x06) X(0x07) X(0x09) X(0x0A) X(0x0B) X(0x0C) X(0x0D) \
    X(0x0E) X(0x0F) X(0x40) X(0x41) X(0x42) X(0x43) X(0x44) X(0x46) X(0x47) X(0x48) X(0x49) X(0x61)  \
    X(0x63) X(0x64) X(0x65) X(0x66) X(0x67) X(0x6A) X(0x6B)

static_assert(kStepNop == 0x41);

// BlockRunOp::window of an op of one cycle inside a run (not its first).
constexpr std::uint8_t kInsideRun = 0xFF;

// Whether a step is one of them.
constexpr bool one_cycle_step(std::uint8_t step) {
    switch (step) {
#define CORVANE_ONE_CYCLE_CASE(k) case (k):
        CORVANE_ONE_CYCLE_OPS(CORVANE_ONE_CYCLE_CASE)
#undef CORVANE_ONE_CYCLE_CASE
            return true;
        default:
            return false;
    }
}

// Ops the inner loop runs to their end whose work never looks at the clock:
// those of one cycle, MTHI and MTLO.
constexpr bool clock_blind(std::uint8_t step) { return one_cycle_step(step) || step == 0x51 || step == 0x53; }

// The window a RAM load at ops[i] opens, as the window steps of the ops
// after it take it (begin() in run()), when it is decided in the block.
std::uint8_t decided_window(const std::vector<BlockRunOp>& ops, std::size_t i, std::size_t n) {
    const std::uint32_t reg = ops[i].rt;
    std::uint32_t free = 0;
    for (std::uint32_t count = 1;; ++count) {
        if (i + count >= n) {
            return 0;  // it goes on past the block
        }
        const BlockRunOp& o = ops[i + count];
        if (!clock_blind(o.step & ~kStepCommit)) {
            return 0;
        }
        if (count >= 3) {
            if (!window_slot_free(count, o.word, o.rs, o.rt, reg)) {
                return static_cast<std::uint8_t>(kWindowDecided | free << 3 | count);  // closes here
            }
            ++free;
        }
    }
}

// The runner's operand of an op: branch and jump targets, the zero-extended
// or shifted immediates of ANDI, ORI, XORI and LUI, the shift amounts.
std::uint32_t runner_arg(const BlockRunOp& r) {
    const auto imm = static_cast<std::uint32_t>(static_cast<std::int16_t>(r.word & 0xFFFF));  // sign-extended
    switch (r.key) {
        case 0x01: case 0x04: case 0x05: case 0x06: case 0x07:
            return r.pc + 4 + (imm << 2);
        case 0x02: case 0x03:
            return ((r.pc + 4) & 0xF0000000u) | ((r.word & 0x03FFFFFF) << 2);
        case 0x0C: case 0x0D: case 0x0E:
            return r.word & 0xFFFF;
        case 0x0F:
            return r.word << 16;
        case 0x40: case 0x42: case 0x43:
            return (r.word >> 6) & 0x1F;
        default:
            return imm;
    }
}

// Links a block's end (its end mark `end`), left for `t` by a taken branch
// or not, to the block whose run ops start at `ops`.
void link_block_end(BlockRunOp* end, bool taken, std::uint32_t t, const BlockRunOp* ops, std::uint32_t epoch) {
    BlockRunOp& record = end[taken ? 1 : 2];
    record.pc = t;
    record.word = epoch;
    record.next = ops;
}

// The runner's dispatch uses GCC's (and Clang's) labels as values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wgnu-label-as-value"
#endif

// The bounds of a run: an instruction starts only before `start_before`
// (the next device deadline or the instruction limit), before
// `other_before` whatever the SPU's sample clock says, and the end of a taken
// branch's delay slot at or past `sample_from` samples interrupts exactly.
struct RunBounds {
    Cycle start_before = 0;
    Cycle other_before = 0;
    Cycle sample_from = 0;
};

// The bounds for the machine's deadlines now, within `limit_before`.
RunBounds run_bounds(const Bus& bus, Cycle limit_before) {
    const Cycle deadline = device_deadline(bus);
    return RunBounds{std::min(deadline == 0 ? 0 : deadline - 1, limit_before),
                     std::min(device_deadline_except_spu(bus), limit_before),
                     irq_line_active(bus.irq) ? 0 : deadline};
}

// The base charge of the op at `op` when it runs next (1, or 0 in a free
// slot of the load-overlap window `window`), as the window step makes it.
Cycle next_base_charge(std::uint32_t window, const BlockRunOp& op) {
    if (window != kWindowOff) {
        const std::uint32_t count = (window & 0xFF) + 1;
        const std::uint32_t reg = window >> 8;
        if (count >= 3 && window_slot_free(count, op.word, op.rs, op.rt, reg)) {
            return 0;
        }
    }
    return 1;
}

// The clock has come near a deadline that is only the next SPU sample: the
// next op starts at `now`, below other_before, and its base charge is
// `base`. The run goes on: nothing it runs touches the SPU, the CD-ROM drive
// or the interrupt controller, and a sample depends only on the SPU's state
// and its own time, so the sample is taken here where the exact step takes
// it (the catch-up at the start of the instruction that finds it due, step
// 1, or the service on that instruction's base charge, step 6), and the
// bounds move on to the next deadline. An op that then goes to the exact
// step makes the same charge there and finds nothing more due. An interrupt
// the sample raises makes the next taken branch's end stop the run
// (sample_from), where it is sampled exactly.
__attribute__((noinline)) RunBounds take_spu_sample(Bus& bus, Cycle now, Cycle base, Cycle limit_before) {
    if (now >= bus.next_spu_sample) {
        bus.cycle = now;
        spu_catch_up(bus);
    }
    if (now + base >= bus.next_spu_sample) {
        bus.cycle = now + base;
        run_due_events(bus, false);
    }
    return run_bounds(bus, limit_before);
}

// The cost of a RAM store at `now` from the runner's inner loop
// (plain_ram_store, truncated for word stores and saturated for narrow ones
// as the exact paths do), with its bookkeeping.
__attribute__((noinline)) std::uint32_t runner_ram_store_cost(Bus& bus, Cycle now, std::uint32_t virt, bool narrow) {
    const std::uint64_t cost = plain_ram_store<true>(bus, now, virt);
    if (narrow) {
        return cost > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(cost);
    }
    return static_cast<std::uint32_t>(cost);
}


// An op of one cycle's handlers in the inner loop: at the head of a run of
// such ops, inside one, and at the head when it lands a load first.
struct OneCycleHandlers {
    std::uint8_t step = 0;
    const void* head = nullptr;
    const void* inside = nullptr;
    const void* head_after_load = nullptr;
};

// The runner's state between ops that the inner loop below carries.
struct LoopState {
    Cycle now = 0;
    std::uint64_t branch = 0;
    PackedLoad pending = 0;
    std::uint32_t window = kWindowOff;
    std::uint64_t executed = 0;  // ops the loop ran (out)
    RunBounds bounds;            // run()'s bounds (in, and out as the loop moved them)
    Cycle limit_before = 0;      // the instruction limit's bound (in)
    const void* const* handlers = nullptr;  // the handler table (out, asked for with no op)
    const OneCycleHandlers* one_cycle = nullptr;  // the run handlers (out, the same)
    std::size_t one_cycle_count = 0;
    const void* const* clear = nullptr;  // the clr_ handlers of steps 0x20-0x2F (out, the same)
    // The handlers of a run made machine code (native_runs.hpp), and the
    // same landing a load first (out, the same; null where no machine code
    // is made).
    const void* const* native = nullptr;
};

// The first op of the block that a block's end (its end mark `end`) goes on
// in when it is left for `t` (by a taken branch or not), when that end is
// linked in this epoch; else null.
inline const BlockRunOp* linked(const BlockRunOp* end, bool taken, std::uint32_t t, std::uint32_t epoch) {
    const BlockRunOp& record = end[taken ? 1 : 2];
    return record.pc == t && record.word == epoch ? static_cast<const BlockRunOp*>(record.next) : nullptr;
}

// The runner's inner loop: runs the common ops (register-only ops, jumps and
// branches, multiply and divide, and the aligned byte, halfword and word
// loads and stores that find RAM or the scratchpad) from `op` on while the
// clock is below `start_before`, exactly as the general dispatch in run()
// does, and goes on into the next block at a block's end that is linked
// (with the catch-up mark of a taken branch; after one at or past
// `sample_from`, run() samples interrupts). Returns the op it stopped at: a
// block's end, an op of another kind (or one that would fault or touch
// I/O), or the op the deadline stopped (or, with IrqHazard, the op before
// which run() must look at a GTE interrupt hazard).
//
// It is a function of its own, and its helpers are macros rather than
// lambdas, so that the few values it carries from op to op stay in
// registers: a lambda that captures them takes their address, and that
// keeps them in memory.
template <bool IrqHazard>
__attribute__((noinline)) const BlockRunOp* run_common_ops(Cpu* const cpu_ptr, Bus* const bus_ptr,
                                                           const BlockRunOp* op, LoopState& st) {
    // The handler of every step value (kStepCommit ones land the load first).
    static const void* const kOps[256] = {
        &&op_end,  &&op_0x01, &&op_0x02, &&op_0x03, &&op_0x04, &&op_0x05, &&op_0x06, &&op_0x07,
        &&op_0x08, &&op_0x09, &&op_0x0A, &&op_0x0B, &&op_0x0C, &&op_0x0D, &&op_0x0E, &&op_0x0F,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&op_0x20, &&op_0x21, &&out,     &&op_0x23, &&op_0x20, &&op_0x21, &&out,     &&out,
        &&op_0x28, &&op_0x29, &&out,     &&op_0x2B, &&out,     &&out,     &&out,     &&out,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&op_0x40, &&op_0x41, &&op_0x42, &&op_0x43, &&op_0x44, &&out,     &&op_0x46, &&op_0x47,
        &&op_0x48, &&op_0x49, &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&op_0x50, &&op_0x51, &&op_0x50, &&op_0x53, &&out,     &&out,     &&out,     &&out,
        &&op_0x58, &&op_0x59, &&op_0x5A, &&op_0x5B, &&out,     &&out,     &&out,     &&out,
        &&op_0x60, &&op_0x61, &&op_0x62, &&op_0x63, &&op_0x64, &&op_0x65, &&op_0x66, &&op_0x67,
        &&out,     &&out,     &&op_0x6A, &&op_0x6B, &&out,     &&out,     &&out,     &&out,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,     &&out,
        // kStepCommit | step: the load lands, then a direct jump to the
        // step's handler (one indirect jump per op, not two).
        &&op_commit, &&opc_0x01, &&opc_0x02, &&opc_0x03, &&opc_0x04, &&opc_0x05, &&opc_0x06, &&opc_0x07,
        &&op_commit, &&opc_0x09, &&opc_0x0A, &&opc_0x0B, &&opc_0x0C, &&opc_0x0D, &&opc_0x0E, &&opc_0x0F,
#define CORVANE_COMMIT_ROW \
    &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit,
        CORVANE_COMMIT_ROW CORVANE_COMMIT_ROW CORVANE_COMMIT_ROW CORVANE_COMMIT_ROW
        CORVANE_COMMIT_ROW CORVANE_COMMIT_ROW
        &&opc_0x40, &&opc_0x41, &&opc_0x42, &&opc_0x43, &&opc_0x44, &&op_commit, &&opc_0x46, &&opc_0x47,
        &&opc_0x48, &&opc_0x49, &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit, &&op_commit,
        &&opc_0x50, &&opc_0x51, &&opc_0x50, &&opc_0x53, &&op_commit, &&op_commit, &&op_commit, &&op_commit,
        &&opc_0x58, &&opc_0x59, &&opc_0x5A, &&opc_0x5B, &&op_commit, &&op_commit, &&op_commit, &&op_commit,
        &&op_commit, &&opc_0x61, &&op_commit, &&opc_0x63, &&opc_0x64, &&opc_0x65, &&opc_0x66, &&opc_0x67,
        &&op_commit, &&op_commit, &&opc_0x6A, &&opc_0x6B, &&op_commit, &&op_commit, &&op_commit, &&op_commit,
        CORVANE_COMMIT_ROW CORVANE_COMMIT_ROW
#undef CORVANE_COMMIT_ROW
    };
    // The handlers of the ops of one cycle at the head of their run, in it,
    // and at the head after a load (which lands first), by step.
    static const OneCycleHandlers kOneCycle[] = {
#define CORVANE_ONE_CYCLE_ENTRY(k) {k, &&run_##k, &&in_##k, &&runc_##k},
        CORVANE_ONE_CYCLE_OPS(CORVANE_ONE_CYCLE_ENTRY)
#undef CORVANE_ONE_CYCLE_ENTRY
    };
    // The loads' and stores' clr_ handlers, by step from 0x20.
    static const void* const kClear[16] = {
        &&clr_0x20, &&clr_0x21, nullptr, &&clr_0x23, &&clr_0x20, &&clr_0x21, nullptr, nullptr,
        &&clr_0x28, &&clr_0x29, nullptr, &&clr_0x2B, nullptr,    nullptr,    nullptr, nullptr,
    };
    if (op == nullptr) {  // inner_loop_handlers() asks for the tables
        st.clear = kClear;
        st.handlers = kOps;
        st.one_cycle = kOneCycle;
        st.one_cycle_count = std::size(kOneCycle);
#ifdef CORVANE_NATIVE_RUNS
        static const void* const kNative[2] = {&&nat_run, &&nat_runc};
        st.native = kNative;
#endif
        return nullptr;
    }
    Cpu& cpu = *cpu_ptr;
    Bus& bus = *bus_ptr;
    auto& gpr = cpu.regs;  // (addressed from cpu: one register fewer)
    Cycle now = st.now;
    std::uint64_t branch = st.branch;
    // The load in flight as its register and value apart: a commit's store
    // address then does not wait for the loaded value.
    std::uint32_t pending = static_cast<std::uint32_t>(st.pending >> 32);
    std::uint32_t pending_value = static_cast<std::uint32_t>(st.pending);
    std::uint32_t window = st.window;
    // The clock value at which the next op goes to `tripped`: the deadline,
    // or 0 while a load-overlap window is open, so that ops run with no
    // window test of their own.
    // run()'s bounds, the link epoch (nothing here builds blocks) and the
    // count of ops run, in locals: kept in LoopState, every bus write would
    // make the compiler read them again.
    Cycle start_before = st.bounds.start_before;
    Cycle other_before = st.bounds.other_before;
    Cycle sample_from = st.bounds.sample_from;
    const std::uint32_t epoch = cpu.block_cache.link_epoch;
    // The ops run, in bytes of run ops, less the address of the op at `op`:
    // a block's end adds its own address less that of the op it goes on at,
    // so that one value (not a count and a block's first op) is carried.
    std::uintptr_t executed_bytes = -reinterpret_cast<std::uintptr_t>(op);
    Cycle trip = window == kWindowOff ? start_before : 0;

// Interrupts are enabled and the next instruction is a GTE command: the
// exact step looks at the interrupt first.
#define CORVANE_GTE_HAZARD() \
    (IrqHazard &&            \
     is_gte_command_at(bus, (branch & kBranchPending) != 0 ? target_of(branch) : op->pc + 4))
// The previous instruction's load lands (no load targets r0, so with none
// this writes r0 = 0).
#define CORVANE_COMMIT()                                           \
    do {                                                           \
        gpr[pending] = pending_value;                              \
        pending = 0;                                               \
        pending_value = 0;                                         \
    } while (false)
// One more instruction (op) in an open load-overlap window: a free slot
// takes its base cycle back. The window closes at the seventh, or from the
// third on at a memory op or one naming the loaded register.
#define CORVANE_WINDOW_STEP()                                                                                 \
    do {                                                                                                      \
        ++window; /* the count is the low byte */                                                             \
        const std::uint32_t count = window & 0xFF;                                                            \
        if (count >= 3) {                                                                                     \
            const std::uint32_t reg = window >> 8;                                                            \
            if (window_slot_free(count, op->word, op->rs, op->rt, reg)) {                                     \
                --now; /* a free slot */                                                                      \
            } else {                                                                                          \
                window = kWindowOff;                                                                          \
                trip = start_before;                                                                       \
            }                                                                                                 \
        }                                                                                                     \
    } while (false)
// The base cycle of an op that may leave the loop, once it is sure to run:
// it takes its own window step and lands a load in flight itself (see
// kStepCommit). Other ops just count their cycle (`tripped` has taken their
// window step).
#define CORVANE_BEGIN_SURE()               \
    do {                                   \
        ++now;                             \
        if (window != kWindowOff) [[unlikely]] { \
            CORVANE_WINDOW_STEP();         \
        }                                  \
        if (pending != 0) [[unlikely]] {   \
            CORVANE_COMMIT();              \
        }                                  \
    } while (false)
// At a block's first op, or the one the loop was entered at, with a load in
// flight: it lands first when the op is one the loop runs, does not read its
// register and cannot leave the loop (an op that can lands it itself, as do
// the kStepCommit ones). Otherwise run() takes the op with the load held.
#define CORVANE_LAND_IN_FLIGHT()                                                                   \
    do {                                                                                           \
        if (__builtin_expect(pending != 0, 0) && (op->step & kStepCommit) == 0 &&                 \
            op->step != kStepEnd) {                                                                \
            if (op->step == kStepOut || may_read(*op, pending)) {                                 \
                goto out;                                                                          \
            }                                                                                      \
            if (!may_leave(op->key)) {                                                             \
                CORVANE_COMMIT();                                                                  \
            }                                                                                      \
        }                                                                                          \
    } while (false)
// (A load into r0 is kStepOut, inner_step: no handler here loads into r0.)
#define CORVANE_LOAD_INTO(r, v) \
    do {                        \
        pending = (r);          \
        pending_value = (v);    \
    } while (false)
#define CORVANE_BRANCH_IF(cond, to) (branch = (cond) ? branch_to(to) | kBranchPending | kAfterBranch : kAfterBranch)
// `p` = the bytes a load at `virt` reads when the loop serves it, after the
// base cycle and the access time: RAM (a load that finds RAM idle opens the
// overlap window, or takes its free slots at once when it is decided) or
// the scratchpad (free). Anything else (I/O) leaves.
#define CORVANE_LOAD_AT(p, virt, begin)                                               \
    const std::uint8_t* p;                                                            \
    {                                                                                 \
        const std::uint32_t phys_ = (virt) & kPhysMask;                               \
        if (phys_ < kRamWindowEnd) [[likely]] {                                       \
            begin();                                                                  \
            const bool opens_ = now >= bus.ram_busy_until;                            \
            now += plain_ram_load(bus, now, (virt), false);                           \
            if (opens_) [[likely]] {                                                  \
                if (IrqHazard || (op->window & kWindowDecided) == 0 ||                \
                    now + (op->window & 7) >= start_before) [[unlikely]] {            \
                    window = op->rt << 8;                                             \
                    trip = 0;                                                         \
                } else {                                                              \
                    now -= (op->window >> 3) & 7;                                     \
                    if (window != kWindowOff) [[unlikely]] { /* it replaces one */   \
                        window = kWindowOff;                                          \
                        trip = start_before;                                          \
                    }                                                                 \
                }                                                                     \
            }                                                                         \
            p = &bus.ram[(virt) & kRamMask];                                          \
        } else if (is_scratchpad((virt), phys_)) {                                    \
            begin();                                                                  \
            p = &bus.scratchpad[(phys_ - kScratchpadBase) & (kScratchpadBytes - 1)]; \
        } else {                                                                      \
            goto out;                                                                 \
        }                                                                             \
    }
// The same for a store of `value` (the open-bus value: the whole store
// register, for byte and halfword stores too), with the write queue and
// refresh for RAM. Byte and halfword stores (`narrow`) also ask
// the DMA-contention cache, which with no list walk and no horizon just
// drops its answer, and saturate their cost where word stores truncate it,
// as the exact paths do.
#define CORVANE_STORE_AT(p, virt, value, narrow, begin)                               \
    std::uint8_t* p;                                                                  \
    {                                                                                 \
        const std::uint32_t phys_ = (virt) & kPhysMask;                               \
        if (phys_ < kRamWindowEnd) [[likely]] {                                       \
            begin();                                                                  \
            bus.open_bus = (value);                                                   \
            if (narrow) {                                                             \
                bus.dma_busy_valid_until = 0;                                         \
            }                                                                         \
            auto& q_ = bus.write_queue;                                               \
            if (q_[1] != 0 || q_[0] > now || bus.ram_busy_until > now ||              \
                now >= bus.next_refresh) [[unlikely]] {                               \
                now += runner_ram_store_cost(bus, now, (virt), (narrow));             \
            } else {                                                                  \
                /* plain_ram_store's common case: no stall, no refresh */             \
                bus.last_ram_access = now;                                            \
                if (q_[0] != 0) [[likely]] {                                          \
                    q_[2] = 0;                                                        \
                    q_[3] = 0;                                                        \
                }                                                                     \
                q_[0] = now + 5;                                                      \
                bus.write_queue_drained_at = now + 5;                                 \
            }                                                                         \
            /* (the RAM offset of virt is that of phys_) */                          \
            bump_page(bus, (virt));                                                   \
            p = &bus.ram[(virt) & kRamMask];                                          \
        } else if (is_scratchpad((virt), phys_)) {                                    \
            begin();                                                                  \
            bus.open_bus = (value);                                                   \
            p = &bus.scratchpad[(phys_ - kScratchpadBase) & (kScratchpadBytes - 1)]; \
        } else {                                                                      \
            goto out;                                                                 \
        }                                                                             \
    }
// Every op ends in its own copy of the dispatch of the next (threaded code:
// each copy's indirect jump is predicted on its own, worth about a third of
// the runner's speed). Without the interrupt test the next op carries its
// handler (BlockRunOp::next): one jump, no table look-up; `before_jump` is
// a test made just before that jump.
#define CORVANE_DISPATCH_NEXT(before_jump)            \
    do {                                              \
        ++op;                                         \
        if (now >= trip) [[unlikely]] {               \
            goto tripped;                             \
        }                                             \
        if constexpr (IrqHazard) {                    \
            if (CORVANE_GTE_HAZARD()) [[unlikely]] {  \
                goto out;                             \
            }                                         \
            goto* kOps[op->step];                     \
        } else {                                      \
            before_jump                               \
            goto* op->next;                           \
        }                                             \
    } while (false)
#define CORVANE_NEXT CORVANE_DISPATCH_NEXT()
// The same for an op of one cycle run on its own: the next op's own handler
// may be one with no clock work (inside a run), which `tripped` replaces.
#define CORVANE_NEXT_CHECKED                                 \
    CORVANE_DISPATCH_NEXT(if (op->window == kInsideRun) {    \
        goto tripped;                                        \
    })


    goto tripped;  // the first op: the deadline, a window, a load in flight

tripped:
    // The deadline, or an open load-overlap window: the window step of an
    // op that cannot leave the loop is taken here, before its handler's
    // base cycle (and once the op is sure to run here). A block's end goes
    // to run() first (a taken branch's end may sample interrupts there).
    if (CORVANE_GTE_HAZARD()) [[unlikely]] {
        goto out;
    }
    if (now >= start_before) [[unlikely]] {
        if (now >= other_before || op->step == kStepEnd) {
            goto out;
        }
        const RunBounds b = take_spu_sample(bus, now, next_base_charge(window, *op), st.limit_before);
        start_before = b.start_before;
        other_before = b.other_before;
        sample_from = b.sample_from;
    }
    CORVANE_LAND_IN_FLIGHT();
    if (window == kWindowOff) {
        trip = start_before;
    } else {
        const std::uint8_t step = op->step & ~kStepCommit;
        if (step != kStepEnd && step != kStepOut && !may_leave(op->key)) {
            CORVANE_WINDOW_STEP();
        }
    }
    goto* kOps[op->step];

op_commit:
    CORVANE_COMMIT();
    goto* kOps[op->step & ~kStepCommit];
#define CORVANE_COMMIT_THEN(k) \
    opc_##k: CORVANE_COMMIT(); goto op_##k;
    CORVANE_COMMIT_THEN(0x01) CORVANE_COMMIT_THEN(0x02) CORVANE_COMMIT_THEN(0x03) CORVANE_COMMIT_THEN(0x04) CORVANE_COMMIT_THEN(0x05) CORVANE_COMMIT_THEN(0x06)
    CORVANE_COMMIT_THEN(0x07) CORVANE_COMMIT_THEN(0x09) CORVANE_COMMIT_THEN(0x0A) CORVANE_COMMIT_THEN(0x0B) CORVANE_COMMIT_THEN(0x0C) CORVANE_COMMIT_THEN(0x0D)
    CORVANE_COMMIT_THEN(0x0E) CORVANE_COMMIT_THEN(0x0F) CORVANE_COMMIT_THEN(0x40) CORVANE_COMMIT_THEN(0x41) CORVANE_COMMIT_THEN(0x42) CORVANE_COMMIT_THEN(0x43)
    CORVANE_COMMIT_THEN(0x44) CORVANE_COMMIT_THEN(0x46) CORVANE_COMMIT_THEN(0x47) CORVANE_COMMIT_THEN(0x48) CORVANE_COMMIT_THEN(0x49) CORVANE_COMMIT_THEN(0x50)
    CORVANE_COMMIT_THEN(0x51) CORVANE_COMMIT_THEN(0x53) CORVANE_COMMIT_THEN(0x58) CORVANE_COMMIT_THEN(0x59) CORVANE_COMMIT_THEN(0x5A) CORVANE_COMMIT_THEN(0x5B)
    CORVANE_COMMIT_THEN(0x61) CORVANE_COMMIT_THEN(0x63) CORVANE_COMMIT_THEN(0x64) CORVANE_COMMIT_THEN(0x65) CORVANE_COMMIT_THEN(0x66) CORVANE_COMMIT_THEN(0x67)
    CORVANE_COMMIT_THEN(0x6A) CORVANE_COMMIT_THEN(0x6B)
#undef CORVANE_COMMIT_THEN

        // ---- Ops of one cycle that never look at the clock ----
        // Each has three handlers: op_ (checked like every other op, and
        // on through the table, since the next op's own handler may be
        // one of the unchecked ones below), run_ (the first op of a run of
        // them, BlockRunOp::window long: it checks and charges the whole
        // run, and the op after it too, at once) and in_ (the others of
        // the run, with no clock work of their own).
#define CORVANE_W_0x41                                                         // a write to r0
#define CORVANE_W_0x40 gpr[op->rd] = gpr[op->rt] << op->arg                   // SLL
#define CORVANE_W_0x42 gpr[op->rd] = gpr[op->rt] >> op->arg                   // SRL
#define CORVANE_W_0x43 gpr[op->rd] = sra(gpr[op->rt], op->arg)                // SRA
#define CORVANE_W_0x44 gpr[op->rd] = gpr[op->rt] << (gpr[op->rs] & 31)        // SLLV
#define CORVANE_W_0x46 gpr[op->rd] = gpr[op->rt] >> (gpr[op->rs] & 31)        // SRLV
#define CORVANE_W_0x47 gpr[op->rd] = sra(gpr[op->rt], gpr[op->rs] & 31)       // SRAV
#define CORVANE_W_0x48 CORVANE_BRANCH_IF(true, gpr[op->rs])                   // JR
#define CORVANE_W_0x49 /* JALR: rs before rd */ \
    CORVANE_BRANCH_IF(true, gpr[op->rs]);       \
    gpr[op->rd] = op->pc + 8
#define CORVANE_W_0x61 gpr[op->rd] = gpr[op->rs] + gpr[op->rt]                // ADDU
#define CORVANE_W_0x63 gpr[op->rd] = gpr[op->rs] - gpr[op->rt]                // SUBU
#define CORVANE_W_0x64 gpr[op->rd] = gpr[op->rs] & gpr[op->rt]                // AND
#define CORVANE_W_0x65 gpr[op->rd] = gpr[op->rs] | gpr[op->rt]                // OR
#define CORVANE_W_0x66 gpr[op->rd] = gpr[op->rs] ^ gpr[op->rt]                // XOR
#define CORVANE_W_0x67 gpr[op->rd] = ~(gpr[op->rs] | gpr[op->rt])             // NOR
#define CORVANE_W_0x6A \
    gpr[op->rd] = static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(gpr[op->rt])  // SLT
#define CORVANE_W_0x6B gpr[op->rd] = gpr[op->rs] < gpr[op->rt]                // SLTU
#define CORVANE_W_0x01 /* BLTZ, BGEZ, BLTZAL, BGEZAL: rs is read before r31 is written */ \
    {                                                                                   \
        const auto a_ = static_cast<std::int32_t>(gpr[op->rs]);                         \
        CORVANE_BRANCH_IF((op->rt & 1) ? a_ >= 0 : a_ < 0, op->arg);                    \
        if (op->rt & 0x10) {                                                            \
            gpr[31] = op->pc + 8;                                                       \
        }                                                                               \
    }
#define CORVANE_W_0x02 CORVANE_BRANCH_IF(true, op->arg)                                         // J
#define CORVANE_W_0x03 CORVANE_BRANCH_IF(true, op->arg); gpr[31] = op->pc + 8                  // JAL
#define CORVANE_W_0x04 CORVANE_BRANCH_IF(gpr[op->rs] == gpr[op->rt], op->arg)                   // BEQ
#define CORVANE_W_0x05 CORVANE_BRANCH_IF(gpr[op->rs] != gpr[op->rt], op->arg)                   // BNE
#define CORVANE_W_0x06 CORVANE_BRANCH_IF(static_cast<std::int32_t>(gpr[op->rs]) <= 0, op->arg)  // BLEZ
#define CORVANE_W_0x07 CORVANE_BRANCH_IF(static_cast<std::int32_t>(gpr[op->rs]) > 0, op->arg)   // BGTZ
#define CORVANE_W_0x09 gpr[op->rt] = gpr[op->rs] + op->arg                                      // ADDIU
#define CORVANE_W_0x0A \
    gpr[op->rt] = static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(op->arg)  // SLTI
#define CORVANE_W_0x0B gpr[op->rt] = gpr[op->rs] < op->arg  // SLTIU
#define CORVANE_W_0x0C gpr[op->rt] = gpr[op->rs] & op->arg  // ANDI
#define CORVANE_W_0x0D gpr[op->rt] = gpr[op->rs] | op->arg  // ORI
#define CORVANE_W_0x0E gpr[op->rt] = gpr[op->rs] ^ op->arg  // XORI
#define CORVANE_W_0x0F gpr[op->rt] = op->arg                // LUI
#define CORVANE_ONE_CYCLE(k)                                             \
    op_##k: ++now; CORVANE_W_##k; CORVANE_NEXT_CHECKED;                  \
    run_##k:                                                             \
        if (__builtin_expect(now + op->window >= trip, 0)) goto tripped; \
        now += op->window;                                               \
        CORVANE_W_##k;                                                   \
        ++op;                                                            \
        goto* op->next;                                                  \
    in_##k: CORVANE_W_##k; ++op; goto* op->next;                         \
    runc_##k: CORVANE_COMMIT(); goto run_##k;
        CORVANE_ONE_CYCLE_OPS(CORVANE_ONE_CYCLE)
#undef CORVANE_ONE_CYCLE
#ifdef CORVANE_NATIVE_RUNS
        // ---- A stretch run as machine code (native_runs.hpp) ----
        // Its first op carries the code's offset and one of these
        // handlers, which check that the deadline is far enough for the
        // whole stretch as run_ does: the second hands the code the value of
        // a load in flight, which the code lands itself (the load's
        // register is the op before's). The code moves op past the stretch
        // and the clock on, or stops at a load or store it leaves to its
        // handler.
        // (A stretch that starts with a load or store and stops there goes
        // on at that op's handler in kOps, not at this one again.)
        nat_run: {
            const BlockRunOp* const head = op;
            const std::uint32_t entry = op->code;
            if (__builtin_expect(now + (entry >> 24) >= trip, 0)) goto tripped;
            run_native_code(cpu.block_cache.native.code() + (entry & kNativeOffsetMask), gpr.data(), op, branch,
                            now, bus_ptr, 0);
            if (op == head) [[unlikely]] {
                goto* kOps[op->step];
            }
            goto* op->next;
        }
        nat_runc: {
            const std::uint32_t entry = op->code;
            if (__builtin_expect(now + (entry >> 24) >= trip, 0)) goto tripped;
            run_native_code(cpu.block_cache.native.code() + (entry & kNativeOffsetMask), gpr.data(), op, branch,
                            now, bus_ptr, pending_value);
            pending = 0;
            pending_value = 0;
            goto* op->next;
        }
#endif
        op_0x50:  // MFHI, MFLO after the multiply/divide stall ("muldiv" oracle off here)
            ++now;
            if (now + 1 < cpu.hilo_ready_at) {
                now += static_cast<std::uint32_t>(cpu.hilo_ready_at - now);
            }
            gpr[op->rd] = op->key == 0x50 ? cpu.hi : cpu.lo;
            CORVANE_NEXT;
        op_0x51: ++now; cpu.hi = gpr[op->rs]; cpu.hilo_ready_at = 0; CORVANE_NEXT;  // MTHI
        op_0x53: ++now; cpu.lo = gpr[op->rs]; cpu.hilo_ready_at = 0; CORVANE_NEXT;  // MTLO
        op_0x58: {  // MULT
            ++now;
            const std::uint32_t a = gpr[op->rs];
            mult_hilo(cpu, a, gpr[op->rt], true);
            cpu.hilo_ready_at = now + mult_cycles(a, true);
            CORVANE_NEXT;
        }
        op_0x59: {  // MULTU
            ++now;
            const std::uint32_t a = gpr[op->rs];
            mult_hilo(cpu, a, gpr[op->rt], false);
            cpu.hilo_ready_at = now + mult_cycles(a, false);
            CORVANE_NEXT;
        }
        op_0x5A: ++now; div_hilo(cpu, gpr[op->rs], gpr[op->rt], true); cpu.hilo_ready_at = now + kDivCycles; CORVANE_NEXT;
        op_0x5B: ++now; div_hilo(cpu, gpr[op->rs], gpr[op->rt], false); cpu.hilo_ready_at = now + kDivCycles; CORVANE_NEXT;
        op_0x60: {  // ADD: an overflow raises an exception
            const std::uint32_t a = gpr[op->rs], b = gpr[op->rt];
            if (add_overflows(a, b)) {
                goto out;
            }
            CORVANE_BEGIN_SURE();
            gpr[op->rd] = a + b;
            CORVANE_NEXT;
        }
        op_0x62: {  // SUB
            const std::uint32_t a = gpr[op->rs], b = gpr[op->rt];
            if (sub_overflows(a, b)) {
                goto out;
            }
            CORVANE_BEGIN_SURE();
            gpr[op->rd] = a - b;
            CORVANE_NEXT;
        }
        op_0x08: {  // ADDI: an overflow raises an exception
            const std::uint32_t a = gpr[op->rs];
            if (add_overflows(a, op->arg)) {
                goto out;
            }
            CORVANE_BEGIN_SURE();
            gpr[op->rt] = a + op->arg;
            CORVANE_NEXT;
        }
        // ---- Loads and stores ----
        // Each has two handlers: op_ (any time) and clr_ (carried by an op
        // that directly follows an op of one cycle in its block, or that is
        // its block's first op: nothing can be in flight then and no
        // load-overlap window open, since the op before landed any load and
        // a window makes the op before it go through `tripped`, which takes
        // kOps' handlers).
// (What the compiler is told here frees the registers of the load and the
// window for the handler's own values.)
#define CORVANE_CLEAR_BEGIN()                              \
    do {                                                   \
        ++now;                                             \
        pending = 0;                                       \
        pending_value = 0;                                 \
        if (window != kWindowOff) {                        \
            __builtin_unreachable();                       \
        }                                                  \
    } while (false)
// Loads: the access time is charged before the read. `align` holds the
// address bits that make an address error; `read` reads the bytes at p,
// `lane` puts them on the bus and `value` is what the register gets of v.
#define CORVANE_LOAD_OP(begin, align, read, lane, value) \
    {                                                    \
        const std::uint32_t a = gpr[op->rs] + op->arg;   \
        if (a & (align)) {                               \
            goto out;                                    \
        }                                                \
        CORVANE_LOAD_AT(p, a, begin);                    \
        const std::uint32_t v = read(p);                 \
        lane;                                            \
        CORVANE_LOAD_INTO(op->rt, value);                \
        CORVANE_NEXT;                                    \
    }
#define CORVANE_READ_BYTE(p) (*(p))
#define CORVANE_LB(begin)                                                    \
    CORVANE_LOAD_OP(begin, 0, CORVANE_READ_BYTE, open_bus_byte(bus, a, v),   \
                    op->key == 0x20 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v)
#define CORVANE_LH(begin)                                          \
    CORVANE_LOAD_OP(begin, 1, load_le16, open_bus_half(bus, a, v), \
                    op->key == 0x21 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v)
#define CORVANE_LW(begin) CORVANE_LOAD_OP(begin, 3, load_le32, bus.open_bus = v, v)
// Stores: the value is read before the access time; the bus carries the
// whole register, memory its low byte or halfword for SB and SH (`narrow`),
// which `write` stores at p.
#define CORVANE_STORE_OP(begin, align, narrow, write)  \
    {                                                  \
        const std::uint32_t a = gpr[op->rs] + op->arg; \
        if (a & (align)) {                             \
            goto out;                                  \
        }                                              \
        const std::uint32_t r = gpr[op->rt];           \
        CORVANE_STORE_AT(p, a, r, narrow, begin);      \
        write;                                         \
        CORVANE_NEXT;                                  \
    }
#define CORVANE_SB(begin) CORVANE_STORE_OP(begin, 0, true, *p = static_cast<std::uint8_t>(r))
#define CORVANE_SH(begin) CORVANE_STORE_OP(begin, 1, true, store_le16(p, static_cast<std::uint16_t>(r)))
#define CORVANE_SW(begin) CORVANE_STORE_OP(begin, 3, false, store_le32(p, r))
        op_0x20: CORVANE_LB(CORVANE_BEGIN_SURE)  // LB, LBU
        op_0x21: CORVANE_LH(CORVANE_BEGIN_SURE)  // LH, LHU
        op_0x23: CORVANE_LW(CORVANE_BEGIN_SURE)
        op_0x28: CORVANE_SB(CORVANE_BEGIN_SURE)
        op_0x29: CORVANE_SH(CORVANE_BEGIN_SURE)
        op_0x2B: CORVANE_SW(CORVANE_BEGIN_SURE)
        clr_0x20: CORVANE_LB(CORVANE_CLEAR_BEGIN)
        clr_0x21: CORVANE_LH(CORVANE_CLEAR_BEGIN)
        clr_0x23: CORVANE_LW(CORVANE_CLEAR_BEGIN)
        clr_0x28: CORVANE_SB(CORVANE_CLEAR_BEGIN)
        clr_0x29: CORVANE_SH(CORVANE_CLEAR_BEGIN)
        clr_0x2B: CORVANE_SW(CORVANE_CLEAR_BEGIN)
#undef CORVANE_LB
#undef CORVANE_LH
#undef CORVANE_LW
#undef CORVANE_READ_BYTE
#undef CORVANE_LOAD_OP
#undef CORVANE_SB
#undef CORVANE_SH
#undef CORVANE_SW
#undef CORVANE_STORE_OP
#undef CORVANE_CLEAR_BEGIN

op_end: {
    // A block's end that is linked: on into that block (linked(), with its
    // test as the exit).
    const BlockRunOp* next;
    if ((branch & kBranchPending) != 0) [[likely]] {  // (a loop's end, mostly)
        if (now >= sample_from) [[unlikely]] {
            goto out;
        }
        const BlockRunOp& record = op[1];
        if (record.pc != target_of(branch) || record.word != epoch) {
            goto out;
        }
        next = static_cast<const BlockRunOp*>(record.next);
        bus.last_device_sync = now;
    } else {
        const BlockRunOp& record = op[2];
        if (record.pc != op->pc || record.word != epoch) {
            goto out;
        }
        next = static_cast<const BlockRunOp*>(record.next);
    }
    branch = 0;
    executed_bytes += reinterpret_cast<std::uintptr_t>(op) - reinterpret_cast<std::uintptr_t>(next);
    op = next;
    if (now >= trip) [[unlikely]] {
        goto tripped;
    }
    if (CORVANE_GTE_HAZARD()) [[unlikely]] {
        goto out;
    }
}
    if (pending != 0) [[unlikely]] {  // (an op's next handler may be a clr_ one)
        CORVANE_LAND_IN_FLIGHT();
        goto* kOps[op->step];
    }
    if constexpr (IrqHazard) {
        goto* kOps[op->step];
    } else {
        goto* op->next;  // the op's handler (kOps[op->step], a clr_ one or its run's), carried by the op
    }
#undef CORVANE_NEXT_CHECKED
#undef CORVANE_NEXT
#undef CORVANE_DISPATCH_NEXT
#undef CORVANE_STORE_AT
#undef CORVANE_LOAD_AT
#undef CORVANE_BRANCH_IF
#undef CORVANE_LOAD_INTO
#undef CORVANE_LAND_IN_FLIGHT
#undef CORVANE_BEGIN_SURE
#undef CORVANE_WINDOW_STEP
#undef CORVANE_COMMIT
#undef CORVANE_GTE_HAZARD
out:
    st.executed = (executed_bytes + reinterpret_cast<std::uintptr_t>(op)) / sizeof(BlockRunOp);
    st.now = now;
    st.branch = branch;
    st.pending = pack_load(pending, pending_value);
    st.window = window;
    st.bounds = RunBounds{start_before, other_before, sample_from};
    return op;
}

// The inner loop's handlers while interrupts are off: by step value, and
// for the ops of one cycle by step the three of a run.
struct InnerLoopHandlers {
    const void* const* by_step = nullptr;
    const void* const* clear = nullptr;  // loads' and stores' clr_ handlers, by step from 0x20
    std::array<OneCycleHandlers, 128> one_cycle{};
    const void* const* native = nullptr;  // LoopState's, the same
};

const InnerLoopHandlers& inner_loop_handlers() {
    static const InnerLoopHandlers handlers = [] {
        LoopState st;
        static_cast<void>(run_common_ops<false>(nullptr, nullptr, nullptr, st));
        InnerLoopHandlers h;
        h.by_step = st.handlers;
        h.clear = st.clear;
        h.native = st.native;
        for (std::size_t i = 0; i < st.one_cycle_count; ++i) {
            h.one_cycle[st.one_cycle[i].step] = st.one_cycle[i];
        }
        return h;
    }();
    return handlers;
}

// Runs of ops of one cycle: the first of each carries the run's length in
// `window` and the run's head handler, the others their in-run handler. A
// load or store that is its block's first op or follows one of them carries
// its clr_ handler.
void mark_one_cycle_runs(const InnerLoopHandlers& h, std::vector<BlockRunOp>& run_ops, std::size_t n) {
    auto member = [&](std::size_t i) { return one_cycle_step(run_ops[i].step & ~kStepCommit); };
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t step = run_ops[i].step;
        if (step >= 0x20 && step < 0x30 && h.clear[step - 0x20] != nullptr && (i == 0 || member(i - 1))) {
            run_ops[i].next = h.clear[step - 0x20];
        }
    }
    for (std::size_t i = 0; i < n;) {
        if (!member(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && member(end)) {
            ++end;
        }
        BlockRunOp& head = run_ops[i];
        const OneCycleHandlers& f = h.one_cycle[head.step & ~kStepCommit];
        head.window = static_cast<std::uint8_t>(end - i);
        head.next = (head.step & kStepCommit) != 0 ? f.head_after_load : f.head;
        for (std::size_t k = i + 1; k < end; ++k) {
            run_ops[k].next = h.one_cycle[run_ops[k].step].inside;  // (only a head lands a load)
            run_ops[k].window = kInsideRun;
        }
        i = end;
    }
}

// Where the code of loads and stores finds the fields it uses in a Bus like
// `bus` (none when the RAM's pointer is not where the code reads it).
NativeBusFields native_bus_fields(const Bus& bus) {
    const auto* base = reinterpret_cast<const std::uint8_t*>(&bus);
    auto at = [base](const void* field) {
        return static_cast<std::int32_t>(reinterpret_cast<const std::uint8_t*>(field) - base);
    };
    NativeBusFields f;
    f.open_bus = at(&bus.open_bus);
    f.last_ram_access = at(&bus.last_ram_access);
    f.ram_busy_until = at(&bus.ram_busy_until);
    f.next_refresh = at(&bus.next_refresh);
    f.write_queue = at(bus.write_queue.data());
    f.write_queue_drained_at = at(&bus.write_queue_drained_at);
    f.page_generations = at(bus.page_generations.data());
    std::uint8_t* held = nullptr;
    std::memcpy(&held, &bus.ram, sizeof held);
    f.ram = sizeof bus.ram == sizeof held && held == bus.ram.get() && held != nullptr ? at(&bus.ram) : -1;
    return f;
}
static_assert(sizeof(Cycle) == 8 && sizeof(Bus::open_bus) == 4 && sizeof(Bus::page_generations[0]) == 4 &&
              kRamMask == 0x001FFFFF && kRamWindowEnd == 0x00800000 && kPhysMask == 0x1FFFFFFF,
              "what the code of loads and stores takes for granted");

// Runs of two or more ops of one cycle become machine code: the head
// carries the code's offset and a native handler, the others keep theirs
// (for the ops run one by one when the head finds the deadline near). Then
// the longest stretches of such ops and the word loads and stores between
// them become code too, from their first op: a load or store the code stops
// at goes to its handler, and the runs after it have their own code.
#define CORVANE_NATIVE_TAKES(k) static_assert(native_step(k), "machine code takes every op of one cycle");
CORVANE_ONE_CYCLE_OPS(CORVANE_NATIVE_TAKES)
#undef CORVANE_NATIVE_TAKES
void mark_native_runs(const InnerLoopHandlers& h, std::vector<BlockRunOp>& run_ops, std::size_t n,
                      NativeCode& native, const NativeBusFields& fields) {
    if (h.native == nullptr) {
        return;
    }
    // Code for the ops from i to end, entered with the clock `margin` below
    // the deadline; false when the space has no more room. A stretch after
    // a load lands it (the load is the op before, in this block:
    // kStepCommit).
    auto make = [&](std::size_t i, std::size_t end, std::uint32_t margin, const NativeBusFields* bus) {
        BlockRunOp& head = run_ops[i];
        const bool lands = (head.step & kStepCommit) != 0;
        const std::uint32_t at = native.emit(&head, end - i, lands ? run_ops[i - 1].rt : 0, bus);
        if (at == kNoNativeCode) {
            return false;
        }
        head.code = native_entry(at, margin);
        head.next = lands ? h.native[1] : h.native[0];
        return true;
    };
    auto one_cycle = [&](std::size_t i) { return one_cycle_step(run_ops[i].step & ~kStepCommit); };
    for (std::size_t i = 0; i < n;) {
        if (!one_cycle(i) || run_ops[i].window == kInsideRun) {
            ++i;
            continue;
        }
        const std::size_t end = i + run_ops[i].window;
        if (end - i >= 2 && !make(i, end, static_cast<std::uint32_t>(end - i), nullptr)) {
            return;
        }
        i = end;
    }
    if (fields.ram < 0) {
        return;
    }
    // A word load or store the code can take: not in a delay slot, and a
    // load with its window decided and an op of one cycle after it (which
    // lands it). One that is the block's first op can start a stretch (no
    // load is in flight and no window open when its handler is dispatched).
    auto memory = [&](std::size_t i) {
        const BlockRunOp& o = run_ops[i];
        if (i > 0 && native_jump_step(run_ops[i - 1].step & ~kStepCommit)) {
            return false;
        }
        return o.step == kNativeStoreStep || (o.step == kNativeLoadStep && (o.window & kWindowDecided) != 0 &&
                                              i + 1 < n && one_cycle(i + 1));
    };
    for (std::size_t i = 0; i < n;) {
        if (!one_cycle(i) && !(i == 0 && memory(0))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool loads_or_stores = false;
        while (end < n && (one_cycle(end) || memory(end))) {
            loads_or_stores = loads_or_stores || !one_cycle(end);
            ++end;
        }
        if (!loads_or_stores || end - i < 2) {
            i = end;
            continue;
        }
        // The clock must be below the deadline by the stretch's cycles, and
        // by each load's cycles up to the end of its window (the decided
        // window's own condition, as the handler tests it).
        std::uint32_t cycles = 0;
        std::uint32_t margin = 0;
        for (std::size_t k = i; k < end; ++k) {
            const BlockRunOp& o = run_ops[k];
            if (o.step == kNativeLoadStep) {
                margin = std::max(margin, cycles + 7 + (o.window & 7));
                cycles += native_load_cycles(o.window);
            } else {
                ++cycles;
            }
        }
        margin = std::max(margin, cycles);
        if (margin < 0x100 && !make(i, end, margin, &fields)) {
            return;
        }
        i = end;
    }
}

}  // namespace

void make_run_ops(const std::vector<BlockOp>& ops, std::uint32_t start, std::uint16_t block,
                  std::vector<BlockRunOp>& run_ops, NativeCode& native, const Bus& bus) {
    const InnerLoopHandlers& loop = inner_loop_handlers();
    const void* const* const handlers = loop.by_step;
    // As much room as ops has, so that a rebuild in place that fits ops's
    // storage (a one-op block grown, say) allocates nothing here either.
    run_ops.reserve(ops.capacity() + kRunOpsPastEnd);
    run_ops.resize(ops.size() + kRunOpsPastEnd);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const BlockOp& o = ops[i];
        BlockRunOp r;
        r.word = o.word;
        r.pc = start + 4 * static_cast<std::uint32_t>(i);
        r.block = block;
        r.key = o.op;
        r.rs = o.rs;
        r.rt = o.rt;
        r.rd = static_cast<std::uint8_t>((o.word >> 11) & 0x1F);
        r.arg = runner_arg(r);
        r.step = inner_step(r, i > 0 ? &run_ops[i - 1] : nullptr);
        r.next = handlers[r.step];
        run_ops[i] = r;
    }
    for (std::size_t i = 0; i < ops.size(); ++i) {
        BlockRunOp& r = run_ops[i];
        if (r.step == 0x20 || r.step == 0x21 || r.step == 0x23 || r.step == 0x24 || r.step == 0x25) {
            r.window = decided_window(run_ops, i, ops.size());
        }
    }
    mark_one_cycle_runs(loop, run_ops, ops.size());
    mark_native_runs(loop, run_ops, ops.size(), native, native_bus_fields(bus));
    BlockRunOp& end = run_ops[ops.size()];
    end = BlockRunOp{};
    end.pc = start + 4 * static_cast<std::uint32_t>(ops.size());
    end.block = block;
    end.step = kStepEnd;
    end.next = handlers[kStepEnd];
    run_ops[ops.size() + 1] = BlockRunOp{};  // no links yet
    run_ops[ops.size() + 2] = BlockRunOp{};
}


namespace {

// IrqHazard: interrupts are enabled (SR IEc and the hardware line's mask
// bit), so an interrupt is held for a GTE command that follows, which the
// exact step then handles; checked once per run, not per instruction.
template <bool IrqHazard>
FastRun run(Cpu& cpu, Bus& bus, const std::uint64_t limit) {
    // ---- Constant for the whole run ---------------------------------------
    // Nothing the runner runs touches a device, the status register, the
    // interrupt controller or the cache, so these hold until it stops.
    const Cycle start = bus.cycle;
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
    // The bounds (RunBounds): the SPU sample alone does not end the run (see
    // take_spu_sample), and after the delay slot of a taken branch the
    // devices are caught up and interrupts sampled exactly once the deadline
    // has come or while an interrupt is raised.
    const RunBounds bounds = run_bounds(bus, limit_before);
    Cycle start_before = bounds.start_before;
    Cycle other_before = bounds.other_before;
    Cycle sample_from = bounds.sample_from;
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
    std::uint64_t branch = (cpu.branch_target ? kBranchPending | branch_to(*cpu.branch_target) : 0) |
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
    bool taken = false;  // the last block's end was left by a taken branch
    bool in_block = true;  // stopped before the op at `op`, in `block`
    auto& gpr = cpu.regs;

    // Moves on to the block at `t` after a block ended there: the common
    // case inline (one of the two newest successors, with no cache change
    // since it was last checked: nothing run here changes the cache), the
    // rest in chain_block. False when no block can run at t.
    const std::uint64_t generation = cpu.icache_generation;
    // Block ends already linked, kept from run to run (block_cache.hpp). A
    // link holds as long as no block is built, rebuilt or flushed, the
    // instruction cache is unchanged and the low-memory gate is the same; a
    // change of any of these starts a new link epoch.
    auto link_stamp = [&]() __attribute__((always_inline)) {
        return std::array<std::uint64_t, 3>{cache.builds, generation, low_code_end};
    };
    auto renew_links = [&]() {
        // Compared word by word: the array's operator== is a call to memcmp,
        // which a loop polling a device register reached at every entry
        // (15 % of such a run).
        const std::array<std::uint64_t, 3> stamp = link_stamp();
        if (cache.link_stamp[0] != stamp[0] || cache.link_stamp[1] != stamp[1] || cache.link_stamp[2] != stamp[2]) {
            cache.link_stamp = stamp;
            if (++cache.link_epoch == 0) {  // wrapped: no old link may match again
                for (Block& b : cache.blocks) {
                    for (std::size_t k = 1; k < kRunOpsPastEnd && b.run_ops.size() >= kRunOpsPastEnd; ++k) {
                        b.run_ops[b.run_ops.size() - kRunOpsPastEnd + k].word = 0;
                    }
                }
                cache.link_epoch = 1;
            }
        }
    };
    renew_links();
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
        renew_links();  // when it built, rebuilt or flushed blocks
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
                if (window_slot_free(count, w, op->rs, op->rt, reg)) {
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
        branch = cond ? branch_to(to) | kBranchPending | kAfterBranch : kAfterBranch;
    };
    auto branch_offset = [&]() __attribute__((always_inline)) { return op->arg; };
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
        is_gte_command_at(bus, (branch & kBranchPending) != 0 ? target_of(branch) : op->pc + 4))
        [[unlikely]] {
        goto exact;
    }
    {
        // The common ops run in the inner loop; the op it stops at, when it
        // is not the block's end or past the deadline, goes on here.
        now += static_cast<Cycle>(op - mark);
        n += static_cast<std::uint64_t>(op - counted);
        LoopState st{now, branch, pending, window, 0, RunBounds{start_before, other_before, sample_from},
                     limit_before, nullptr};
        op = run_common_ops<IrqHazard>(&cpu, &bus, op, st);
        start_before = st.bounds.start_before;
        other_before = st.bounds.other_before;
        sample_from = st.bounds.sample_from;
        n += st.executed;
        counted = mark = op;
        block = op->block;
        ops = cache.blocks[block].run_ops.data();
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
            is_gte_command_at(bus, (branch & kBranchPending) != 0 ? target_of(branch) : op->pc + 4))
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
            if (add_overflows(gpr[op->rs], op->arg)) {
                goto exact;
            }
        op_0x09: begin(); set_reg(op->rt, gpr[op->rs] + op->arg); CORVANE_FAST_NEXT;  // ADDIU
        op_0x0A: // SLTI
            begin();
            set_reg(op->rt, static_cast<std::int32_t>(gpr[op->rs]) < static_cast<std::int32_t>(op->arg));
            CORVANE_FAST_NEXT;
        op_0x0B: begin(); set_reg(op->rt, gpr[op->rs] < op->arg); CORVANE_FAST_NEXT;       // SLTIU
        op_0x0C: begin(); set_reg(op->rt, gpr[op->rs] & (w & 0xFFFF)); CORVANE_FAST_NEXT;  // ANDI
        op_0x0D: begin(); set_reg(op->rt, gpr[op->rs] | (w & 0xFFFF)); CORVANE_FAST_NEXT;  // ORI
        op_0x0E: begin(); set_reg(op->rt, gpr[op->rs] ^ (w & 0xFFFF)); CORVANE_FAST_NEXT;  // XORI
        op_0x0F: begin(); set_reg(op->rt, w << 16); CORVANE_FAST_NEXT;                       // LUI

        // ---- Loads: the access time is charged before the read ----
        op_0x20:
        op_0x24: {  // LB, LBU
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
            const std::uint32_t v = gpr[op->rt] & 0xFF;
            std::uint8_t* p = store_at(a, gpr[op->rt], true);  // the bus carries the whole register
            if (p == nullptr) {
                goto exact;
            }
            *p = static_cast<std::uint8_t>(v);
            CORVANE_FAST_NEXT;
        }
        op_0x29: {  // SH
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
            const std::uint32_t a = gpr[op->rs] + op->arg;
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
    // The clock has come near a deadline: when that is only the next SPU
    // sample, it is taken and the run goes on (take_spu_sample); the inner
    // loop does the same without leaving, except at a block's end.
    n += static_cast<std::uint64_t>(op - counted);
    now += static_cast<Cycle>(op - mark);
    counted = mark = op;
    if (now >= other_before) {
        goto exact;
    }
    if (now >= bus.next_spu_sample) {  // (before the exact step takes a GTE command)
        bus.cycle = now;
        spu_catch_up(bus);
    }
    w = op->word;
    if (IrqHazard &&
        is_gte_command_at(bus, (branch & kBranchPending) != 0 ? target_of(branch) : op->pc + 4))
        [[unlikely]] {
        goto exact;
    }
    {
        const RunBounds b = take_spu_sample(bus, now, next_base_charge(window, *op), limit_before);
        start_before = b.start_before;
        other_before = b.other_before;
        sample_from = b.sample_from;
    }
    goto* kDispatch[op->key];

block_end:
    // Steps 12-13 after the block's last op.
    n += static_cast<std::uint64_t>(op - counted);
    counted = op;
    now += static_cast<Cycle>(op - mark);
    mark = op;
    in_block = false;
    taken = (branch & kBranchPending) != 0;
    if (taken) {
        // The delay slot of a taken branch: the devices' catch-up and the
        // interrupt test need the exact code only once the deadline has come
        // or while an interrupt is raised.
        pc = target_of(branch);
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
        if (const BlockRunOp* const next = linked(op, taken, pc, cache.link_epoch)) [[likely]] {
            block = next->block;
            in_block = true;
            ops = op = counted = mark = next;
            goto next_op;
        }
        const std::uint32_t from = block;
        const std::uint64_t flushes = cache.flushes;
        if (!pc_runs_here(pc) || !chain(pc)) [[unlikely]] {
            exact_next = true;
            goto stop;
        }
        in_block = true;
        ops = op = counted = mark = cache.blocks[block].run_ops.data();
        if (cache.flushes == flushes) {  // else the block chained from is gone
            std::vector<BlockRunOp>& from_ops = cache.blocks[from].run_ops;
            if (from_ops.size() >= kRunOpsPastEnd) {  // (a failed rebuild in place leaves none)
                link_block_end(&from_ops[from_ops.size() - kRunOpsPastEnd], taken, pc, ops, cache.link_epoch);
            }
        }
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
        cpu.branch_target = target_of(branch);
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
            take_staged_vector(cpu, bus, kEntryVectorMissing);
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
