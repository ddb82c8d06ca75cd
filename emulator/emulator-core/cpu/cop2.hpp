#pragma once
// The CPU side of the geometry coprocessor: GTE commands and register moves,
// the stall while the GTE is busy, and the timing hazards a program sees when
// it touches GTE registers too soon around a command. Hazard windows are
// counted in retired instructions.

#include <cstdint>

namespace corvane {

struct Cpu;
struct Bus;

// Opcode 0x12 with SR.CU2 set.
void exec_cop2(Cpu& cpu, std::uint32_t word, Bus& bus);
// The value a program reads from data register `reg` (MFC2, SWC2).
[[nodiscard]] std::uint32_t gte_read_latched(Cpu& cpu, std::uint32_t reg);
// Opcodes 0x32 and 0x3A with SR.CU2 set.
void exec_lwc2(Cpu& cpu, std::uint32_t word, Bus& bus);
void exec_swc2(Cpu& cpu, std::uint32_t word, Bus& bus);

}  // namespace corvane
