#pragma once
// Machine code for runs of register ops. The block runner (fast_path.cpp)
// runs most ops through one handler each; a run of two or more consecutive
// ops of one cycle (ADDIU, SLTI, SLTIU, ANDI, ORI, XORI, LUI, the shifts,
// ADDU, SUBU, AND, OR, XOR, NOR, SLT, SLTU, and the branches and jumps with
// their delay slots) is turned into x86-64 code when its block is built, so
// that a result the next op reads stays in a host register instead of going
// through the register file in memory, and the run costs one dispatch. The
// code only reads and writes the guest registers (and hands back the branch
// state): the run's head has checked the deadline and charged the cycles for
// the whole run, so nothing else changes in it. Such a run is called a
// stretch below.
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
inline constexpr std::size_t kNativeBlockBytes = 4096;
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

    // The code for the `count` ops at `ops` (each native_step; a write to r0
    // does nothing), which ends by moving the op pointer past them; with
    // `landing` (not r0), it first lands the load in flight into that
    // register, with the value run_native_code passes it. The offset of its
    // first byte in the space, or kNoNativeCode when code is switched off,
    // cannot be made on this host, or does not fit.
    [[nodiscard]] std::uint32_t emit(const BlockRunOp* ops, std::size_t count, std::uint8_t landing = 0);

    // Code emitted at `offset` starts at code() + offset.
    [[nodiscard]] const std::uint8_t* code() const { return space_; }

    // The stretches made so far.
    [[nodiscard]] std::uint32_t stretches() const { return stretches_; }

    // Forgets all the code made so far (the cache that pointed at it is gone).
    void clear() { used_ = 0; }

    // Off: emit() makes nothing.
    bool enabled = true;

private:
    bool map_space();
    void unmap();

    std::uint8_t* space_ = nullptr;
    std::size_t used_ = 0;
    bool unavailable_ = false;  // mapping failed once: never tried again
    std::uint32_t stretches_ = 0;
};

#ifdef CORVANE_NATIVE_RUNS
// Runs the code at `code` on the guest registers `regs`, which moves `op` on
// past the ops it ran and, where it ran a branch or jump, sets `branch` to
// the runner's branch state after it; `landing` is the value of the load in
// flight, for code that lands it. The code uses rax (the way back), rcx and
// rdx (which comes in with `landing`), reads rdi, moves rsi, sets r8 (the
// branch state), and touches neither the stack nor anything but `regs`.
template <typename Op>
[[gnu::always_inline]] inline void run_native_code(const void* code, std::uint32_t* regs, const Op*& op,
                                                   std::uint64_t& branch, std::uint32_t landing) {
    register std::uint64_t state asm("r8") = branch;
    asm volatile("lea 1f(%%rip), %%rax\n\tjmp *%[code]\n1:"
                 : "+S"(op), "+r"(state), "+d"(landing)
                 : [code] "r"(code), "D"(regs)
                 : "rax", "rcx", "memory", "cc");
    branch = state;
}
#endif

}  // namespace corvane
