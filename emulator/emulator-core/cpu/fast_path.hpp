#pragma once
// The block runner: executes cached code block by block (block_cache.hpp)
// and chains from one block to the next, with the results and cycle counts
// of running every instruction through the exact step. Its loop runs plain
// instructions (ALU, branches and jumps, multiply/divide, loads and stores
// to RAM and the scratchpad) while no device deadline is near; the SPU's
// sample clock alone does not stop it (its samples are taken in the run, at
// the instruction where the exact step takes them). Inside it the
// clock, pc and the delay state live in locals, and everything the exact
// step checks per instruction either holds for the whole run (checked once
// on entry) or is checked with a compare or two. Anything else ends the run
// before the instruction starts; when that is inside a block the replay
// cursor is left at it, and the exact step (cpu_step's core) runs it from
// the block.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/block_cache.hpp"

namespace corvane {

struct Cpu;

// The first cycle at which some device needs looking at: a scheduler event,
// the next SPU sample, a timer event, or the CD-ROM drive (due strictly after
// its event time). Below it, charging cycles and the instruction-boundary
// catch-up do nothing but move the clock. A new deadline source (or device
// work on every charge) has to be added here, to block_runner_ready and to
// the plain state of the step (step.cpp).
[[nodiscard]] inline Cycle device_deadline(const Bus& bus) noexcept {
    Cycle d = std::min(bus.scheduler.next_due, bus.next_spu_sample);
    d = std::min(d, bus.timers.next_timer_event);
    const Cycle cd = bus.cdrom.next_event == kNever ? kNever : bus.cdrom.next_event + 1;
    return std::min(d, cd);
}

struct FastRun {
    std::uint64_t instructions = 0;  // run and counted in cpu.instructions
    bool needs_exact_step = false;   // stopped at an instruction the runner does not take
};

// Whether the machine is in a state the runner can start from; false
// whenever CORVANE_NO_BLOCK_CACHE is set or the limits machinery is in use.
[[nodiscard]] bool block_runner_ready(const Cpu& cpu, const Bus& bus);

// Runs at most `limit` instructions (call only when block_runner_ready).
// Starts where the replay cursor stands or in a block entered at pc, and
// returns no instructions when no block can run there. It never runs a
// hooked instruction: no block holds one.
[[nodiscard]] FastRun run_blocks(Cpu& cpu, Bus& bus, std::uint64_t limit);

// The runner's copy of a block's ops (`ops`, entered at `start`, block number
// `block`) with its end mark, each op decoded for the runner's handlers, in
// `run_ops`'s storage; its stretches of register ops (with the word loads
// and stores among them, which find what they use in a Bus like `bus`) get
// machine code in `native` where that can be made.
void make_run_ops(const std::vector<BlockOp>& ops, std::uint32_t start, std::uint16_t block,
                  std::vector<BlockRunOp>& run_ops, NativeCode& native, const Bus& bus);

}  // namespace corvane
