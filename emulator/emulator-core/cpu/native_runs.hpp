#pragma once
// Machine code for runs of ops. The block runner (fast_path.cpp) runs most
// ops through one handler each; a run of two or more consecutive ops of one
// cycle (ADDIU, SLTI, SLTIU, ANDI, ORI, XORI, LUI, the shifts, ADDU, SUBU,
// AND, OR, XOR, NOR, SLT, SLTU, and the branches and jumps with their delay
// slots), with the word loads and stores among them, is turned into x86-64
// code when its block is built, so that a result the next op reads stays in
// a host register instead of going through the register file in memory, and
// the run costs one dispatch. Such a run is called a stretch below. The run's
// head has checked that the deadline is far enough for the whole stretch;
// the code moves the clock on by each op's cycles itself.
//
// A load or store in a stretch takes its common case only: an aligned
// address in RAM, RAM idle, no refresh due and (a store) a write queue free
// to take it, with the runner's bookkeeping for it; a load's overlap window
// is decided within its block (its free slots are taken back at once). In
// any other case the code stops before the op, with the op pointer at it and
// the clock where that op starts, and the runner's handler takes it from
// there. Every result is in the register file when the code stops.
//
// The code lives in a space of its own per CPU, private to the process, whose
// pages are never writable and executable at once: a stretch is written to a
// buffer, and its pages are made writable only while it is copied in. It is
// emitted from the op fields alone (register numbers and immediates); no
// guest byte is ever run. A space is emptied only with the block cache that
// refers to it (flush_block_cache), and a block build flushes the cache when
// the space is nearly full, so every block's code stays where its run ops
// point. Where the host is not x86-64 Linux, or the space cannot be mapped,
// no code is made and the handlers run every op, with the same result.

#include <cstddef>
#include <cstdint>

namespace corvane {

struct BlockRunOp;

// CORVANE_NATIVE_RUNS: this build makes machine code.
#if defined(__x86_64__) && defined(__linux__)
#define CORVANE_NATIVE_RUNS 1
inline constexpr bool kNativeRunsBuilt = true;
#else
inline constexpr bool kNativeRunsBuilt = false;
#endif

// Bytes of code reserved for the stretches of one block (64 ops at most).
inline constexpr std::size_t kNativeBlockBytes = 32768;
// Bytes of one CPU's code space.
inline constexpr std::size_t kNativeSpaceBytes = std::size_t{8} << 20;
// emit()'s answer when no code was made.
inline constexpr std::uint32_t kNoNativeCode = 0xFFFFFFFF;

// Whether an op of this runner step (BlockRunOp::step, without its
// commit flag) can be part of a stretch of machine code.
[[nodiscard]] constexpr bool native_step(std::uint8_t step) {
    switch (step) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:  // immediates, LUI
        case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x46: case 0x47:  // shifts (0x41: r0)
        case 0x61: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67: case 0x6A: case 0x6B:
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:  // branches, jumps
        case 0x48: case 0x49:
            return true;
        default:
            return false;
    }
}

// Whether a step is a branch or jump (its delay slot follows it).
[[nodiscard]] constexpr bool native_jump_step(std::uint8_t step) {
    return (step >= 0x01 && step <= 0x07) || step == 0x48 || step == 0x49;
}

// The runner steps of the loads and stores a stretch can take (LW, SW).
inline constexpr std::uint8_t kNativeLoadStep = 0x23;
inline constexpr std::uint8_t kNativeStoreStep = 0x2B;

// Where the code of loads and stores finds what it uses in the Bus (byte
// offsets from the Bus the runner hands the code); ram < 0: no loads or
// stores are made code.
struct NativeBusFields {
    std::int32_t ram = -1;                     // the RAM's bytes (a pointer)
    std::int32_t open_bus = 0;                 // 32 bits
    std::int32_t last_ram_access = 0;          // the clocks are 64 bits
    std::int32_t ram_busy_until = 0;
    std::int32_t next_refresh = 0;
    std::int32_t write_queue = 0;              // four completion cycles
    std::int32_t write_queue_drained_at = 0;
    std::int32_t page_generations = 0;         // 32 bits a page of 4 KiB
};

// The cycles of a word load a stretch takes (base cycle, access time, less
// the free slots of its decided overlap window, BlockRunOp::window).
[[nodiscard]] constexpr std::uint32_t native_load_cycles(std::uint8_t window) { return 7 - ((window >> 3) & 7); }

// BlockRunOp::code of a stretch's first op: the code's offset in its low
// bits, and in the top byte the cycles the clock must be below the deadline
// by for the whole stretch to run as code.
inline constexpr std::uint32_t kNativeOffsetMask = 0x00FFFFFF;
[[nodiscard]] constexpr std::uint32_t native_entry(std::uint32_t offset, std::uint32_t margin) {
    return offset | margin << 24;
}

// Whether this process lets the runner make machine code:
// CORVANE_NO_NATIVE_CODE unset, read once per process on first use. With it
// set every op runs through its handler, so a fault that goes away with it
// lies in the machine code and one that stays in the runner.
[[nodiscard]] bool native_code_switch();

// One CPU's code space (transient, like the rest of the block cache).
class NativeCode {
public:
    NativeCode() = default;
    NativeCode(const NativeCode&) = delete;
    NativeCode& operator=(const NativeCode&) = delete;
    NativeCode(NativeCode&& other) noexcept;
    NativeCode& operator=(NativeCode&& other) noexcept;
    ~NativeCode();

    // Whether a block build should flush the cache first: the space is in
    // use and the next block's code might not fit.
    [[nodiscard]] bool nearly_full() const {
        return space_ != nullptr && used_ + kNativeBlockBytes > kNativeSpaceBytes;
    }

    // The code for the `count` ops at `ops` (each native_step, or with
    // `bus` a load or store of the kinds above, which the runner picked: a
    // load is followed by an op of one cycle in the stretch, which lands
    // it, and no load or store follows a branch; a write to r0 does
    // nothing), which ends by moving the op pointer past them and the clock
    // on by their cycles; with `landing` (not r0), it first lands the load
    // in flight into that register, with the value run_native_code passes
    // it. The offset of its first byte in the space, or kNoNativeCode when
    // code is switched off, cannot be made on this host, or does not fit.
    [[nodiscard]] std::uint32_t emit(const BlockRunOp* ops, std::size_t count, std::uint8_t landing = 0,
                                     const NativeBusFields* bus = nullptr);

    // Code emitted at `offset` starts at code() + offset.
    [[nodiscard]] const std::uint8_t* code() const { return space_; }

    // The stretches made so far, and those of them with loads or stores.
    [[nodiscard]] std::uint32_t stretches() const { return stretches_; }
    [[nodiscard]] std::uint32_t memory_stretches() const { return memory_stretches_; }

    // Forgets all the code made so far (the cache that pointed at it is gone).
    void clear() { used_ = 0; }

    // Off: emit() makes nothing. A new space follows the process's switch.
    bool enabled = native_code_switch();

private:
    bool map_space();
    void unmap();

    std::uint8_t* space_ = nullptr;
    std::size_t used_ = 0;
    bool unavailable_ = false;  // mapping failed once: never tried again
    std::uint32_t stretches_ = 0;
    std::uint32_t memory_stretches_ = 0;
};

#ifdef CORVANE_NATIVE_RUNS
// Runs the code at `code` on the guest registers `regs` and the Bus at `bus`
// with the clock at `now`, which moves `op` on past the ops it ran (or to
// the load or store it stopped before) and `now` on by their cycles, and,
// where it ran a branch or jump, sets `branch` to the runner's branch state
// after it; `landing` is the value of the load in flight, for code that
// lands it. The code is called below the stack's red zone; it uses rax, rcx,
// rdx (which comes in with `landing`) and r11, reads rdi and r10, moves rsi
// and r9, sets r8 (the branch state), and touches nothing but `regs`, the
// Bus's fields above and its RAM.
template <typename Op>
[[gnu::always_inline]] inline void run_native_code(const void* code, std::uint32_t* regs, const Op*& op,
                                                   std::uint64_t& branch, std::uint64_t& now, void* bus,
                                                   std::uint32_t landing) {
    register std::uint64_t state asm("r8") = branch;
    register std::uint64_t clock asm("r9") = now;
    register void* fields asm("r10") = bus;
    asm volatile("lea -128(%%rsp), %%rsp\n\tcall *%[code]\n\tlea 128(%%rsp), %%rsp"
                 : "+S"(op), "+r"(state), "+r"(clock), "+d"(landing)
                 : [code] "r"(code), "D"(regs), "r"(fields)
                 : "rax", "rcx", "r11", "memory", "cc");
    branch = state;
    now = clock;
}
#endif

}  // namespace corvane
