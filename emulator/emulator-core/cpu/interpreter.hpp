#pragma once
// The instruction interpreter: one already fetched instruction word at a
// time, with load and branch delays, multiply/divide timing and the
// cache-control register. It neither advances `pc` nor commits
// `delayed_load` nor charges the base cycle: the step does those.

#include <cstdint>
#include <optional>

#include "emulator-core/cpu/cpu.hpp"

namespace corvane {

struct Bus;

// Runs one instruction fetched from `address` (== cpu.pc). An unimplemented
// instruction changes nothing and returns its StepError.
[[nodiscard]] std::optional<StepError> cpu_execute(Cpu& cpu, std::uint32_t word, std::uint32_t address,
                                                   bool delay_slot, Bus& bus);

// The load and store forms, also used by the block runner. The instruction's
// address is cpu.pc and its delay-slot flag cpu.in_delay_slot.
void exec_lb(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lbu(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lh(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lhu(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lw(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lwl(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_lwr(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_sb(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_sh(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_sw(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_swl(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_swr(Cpu& cpu, std::uint32_t word, Bus& bus);
// BLTZ, BGEZ, BLTZAL, BGEZAL; false for any other rt.
bool exec_regimm(Cpu& cpu, std::uint32_t word, std::uint32_t address);

// Multiply cost from rs alone: 7, 10 or 14 cycles.
[[nodiscard]] constexpr std::uint32_t mult_cycles(std::uint32_t rs, bool is_signed) noexcept {
    const std::uint32_t m = is_signed ? rs ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(rs) >> 31) : rs;
    return m < 0x800 ? 7 : m < 0x100000 ? 10 : 14;
}
inline constexpr std::uint32_t kDivCycles = 37;

}  // namespace corvane
