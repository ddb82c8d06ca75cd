#pragma once
// The frame loop's fast path: runs stretches of plain instructions (ALU,
// branches and jumps, multiply/divide, loads and stores to RAM and the
// scratchpad) fetched from instruction-cache hits, while no device deadline
// is near. Inside it the clock, pc and the delay state live in locals, and
// everything the exact step checks per instruction either holds for the
// whole stretch (checked once on entry) or is checked with a compare or two.
// Anything else ends the stretch before the instruction starts, and the
// exact step (cpu_step's core) runs it. Results and cycle counts are the
// same as running every instruction through the exact step.

#include <cstdint>

namespace corvane {

struct Cpu;
struct Bus;

struct FastRun {
    std::uint64_t instructions = 0;  // run and counted in cpu.instructions
    bool needs_exact_step = false;   // stopped at an instruction the fast path does not take
};

// Whether the machine is in a state the fast path can start from.
[[nodiscard]] bool fast_path_ready(const Cpu& cpu, const Bus& bus);

// Runs at most `limit` instructions (call only when fast_path_ready). With
// `check_hooks`, stops before every hooked address after the first
// instruction (the caller has already done the hook test for the first).
[[nodiscard]] FastRun run_fast_path(Cpu& cpu, Bus& bus, std::uint64_t limit, bool check_hooks);

}  // namespace corvane
