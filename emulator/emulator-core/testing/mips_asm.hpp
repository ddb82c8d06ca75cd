/*
 * Packs MIPS instruction words at compile time and runs them on a fresh bus and CPU. The named
 * encoders place their operands through the shared format packers or, for coprocessor moves, shift
 * the fields themselves. A test hands the words to TestMachine::program, which stores them in
 * emulated memory and points pc at the first, ready for stepping.
 */
#pragma once
// Instruction encoders and a small machine fixture for the core's unit tests.

#include <cstdint>
#include <initializer_list>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"

namespace corvane::testing {

namespace mips {
// Register format, with opcode 0. Fields are not masked, so a register number above 31 would spill
// into its neighbour. addu(3, 1, 2) gives 0x00221821.
constexpr std::uint32_t r(std::uint32_t funct, std::uint32_t rs, std::uint32_t rt, std::uint32_t rd,
                          std::uint32_t sh = 0) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sh << 6) | funct;
}
// The mask lets a negative offset be passed as a 32-bit value: 0xFFFFFFFC is stored as 0xFFFC.
constexpr std::uint32_t i(std::uint32_t op, std::uint32_t rs, std::uint32_t rt, std::uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
// `target` is a byte address. Its top four bits are lost, as the processor takes them from the
// delay slot's address: 0x80001000 becomes index 0x400.
constexpr std::uint32_t j(std::uint32_t op, std::uint32_t target) { return (op << 26) | ((target >> 2) & 0x03FFFFFF); }
constexpr std::uint32_t nop = 0;
constexpr std::uint32_t addu(std::uint32_t d, std::uint32_t s, std::uint32_t t) { return r(0x21, s, t, d); }
constexpr std::uint32_t add(std::uint32_t d, std::uint32_t s, std::uint32_t t) { return r(0x20, s, t, d); }
constexpr std::uint32_t sub(std::uint32_t d, std::uint32_t s, std::uint32_t t) { return r(0x22, s, t, d); }
constexpr std::uint32_t ori(std::uint32_t t, std::uint32_t s, std::uint32_t imm) { return i(0x0D, s, t, imm); }
constexpr std::uint32_t addiu(std::uint32_t t, std::uint32_t s, std::uint32_t imm) { return i(0x09, s, t, imm); }
constexpr std::uint32_t lui(std::uint32_t t, std::uint32_t imm) { return i(0x0F, 0, t, imm); }
constexpr std::uint32_t lw(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x23, s, t, off); }
constexpr std::uint32_t lb(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x20, s, t, off); }
constexpr std::uint32_t lbu(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x24, s, t, off); }
constexpr std::uint32_t lh(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x21, s, t, off); }
constexpr std::uint32_t lwl(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x22, s, t, off); }
constexpr std::uint32_t lwr(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x26, s, t, off); }
constexpr std::uint32_t sw(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x2B, s, t, off); }
constexpr std::uint32_t sh(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x29, s, t, off); }
constexpr std::uint32_t sb(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x28, s, t, off); }
constexpr std::uint32_t swl(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x2A, s, t, off); }
constexpr std::uint32_t swr(std::uint32_t t, std::uint32_t s, std::uint32_t off) { return i(0x2E, s, t, off); }
// `off` counts instructions from the delay slot, so -1 branches back to the beq itself.
constexpr std::uint32_t beq(std::uint32_t s, std::uint32_t t, std::int32_t off) {
    return i(0x04, s, t, static_cast<std::uint32_t>(off));
}
constexpr std::uint32_t jr(std::uint32_t s) { return r(0x08, s, 0, 0); }
constexpr std::uint32_t syscall = 0x0000000C;
// Bits 21-25 choose the move: 4 writes the coprocessor register and 0 reads it; 6 and 2 do the
// same for COP2 control registers.
constexpr std::uint32_t mtc0(std::uint32_t t, std::uint32_t d) { return (0x10u << 26) | (4u << 21) | (t << 16) | (d << 11); }
constexpr std::uint32_t mfc0(std::uint32_t t, std::uint32_t d) { return (0x10u << 26) | (t << 16) | (d << 11); }
constexpr std::uint32_t rfe = 0x42000010;
constexpr std::uint32_t mtc2(std::uint32_t t, std::uint32_t d) { return (0x12u << 26) | (4u << 21) | (t << 16) | (d << 11); }
constexpr std::uint32_t mfc2(std::uint32_t t, std::uint32_t d) { return (0x12u << 26) | (t << 16) | (d << 11); }
constexpr std::uint32_t ctc2(std::uint32_t t, std::uint32_t d) { return (0x12u << 26) | (6u << 21) | (t << 16) | (d << 11); }
constexpr std::uint32_t cfc2(std::uint32_t t, std::uint32_t d) { return (0x12u << 26) | (2u << 21) | (t << 16) | (d << 11); }
// The constant is opcode 0x12 with bit 25 set, which marks a COP2 command rather than a register
// move.
constexpr std::uint32_t gte(std::uint32_t fn) { return 0x4A000000u | fn; }
}  // namespace mips

// A new machine with its processor at `base` (uncached RAM by default) and
// COP2 usable.
struct TestMachine {
    // Building the bus and CPU reads the CORVANE_* machine switches, so the test run's environment
    // can change how this machine behaves.
    Bus bus = new_bus();
    Cpu cpu = new_cpu();
    std::uint32_t base = 0x80001000;

    TestMachine() {
        cpu.pc = base;
        // Bit 30 enables COP2; without it GTE instructions raise a coprocessor-unusable exception.
        // The plain assignment clears the other status bits, interrupt enable included.
        cpu.cop0[kCop0Sr] = 1u << 30;
    }
    // `at` of 0 means `base`, so a program cannot be placed at address 0. Registers other than pc
    // keep their values between calls.
    void program(std::initializer_list<std::uint32_t> words, std::uint32_t at = 0) {
        std::uint32_t a = at == 0 ? base : at;
        for (std::uint32_t w : words) {
            poke_word(bus, a, w);
            a += 4;
        }
        cpu.pc = at == 0 ? base : at;
    }
};

}  // namespace corvane::testing
