#pragma once
// COP0 and exception entry: the three COP0 instructions, the staged vector,
// coprocessor-unusable and address-error faults, the hand-off of faults to a
// guest handler under the synthetic kernel, and the interrupt tests.

#include <cstdint>

#include "emulator-core/bus/bus.hpp"

namespace corvane {

struct Cpu;

inline constexpr std::uint32_t kVectorRam = 0x80000080;
inline constexpr std::uint32_t kVectorBoot = 0xBFC00180;
inline constexpr std::uint32_t kHleFaultReturn = 0x800000D0;

enum ExceptionCode : std::uint32_t {
    kExcInterrupt = 0,
    kExcAddressLoad = 4,
    kExcAddressStore = 5,
    kExcBusFetch = 6,
    kExcSyscall = 8,
    kExcBreak = 9,
    kExcCopUnusable = 11,
    kExcOverflow = 12,
};

// MFC0, MTC0, RFE (opcode 0x10 once the CU0 test has passed).
void exec_cop0(Cpu& cpu, std::uint32_t word, std::uint32_t address);

// Writes CAUSE and EPC, pushes the SR mode stack and stages the vector.
void enter_exception(Cpu& cpu, std::uint32_t code, std::uint32_t address, bool delay_slot);

// The step's end of an exception entry: the vector it staged becomes pc.
// Entry always stages one, so none is an internal fault: the run stops with
// `missing` as its text (`Bus::run_stop`, the first stop kept), pc as it
// was.
inline constexpr const char* kEntryVectorMissing = "enter_exception staged a vector";
inline constexpr const char* kFetchFaultVectorMissing = "instruction fetch fault staged an exception vector";
void take_staged_vector(Cpu& cpu, Bus& bus, const char* missing);
// Code 11 with the coprocessor number in CAUSE bits 28-29, then the hand-off.
void raise_cop_unusable(Cpu& cpu, Bus& bus, unsigned cop, std::uint32_t address, bool delay_slot);
// BADVADDR = bad_address, then code 4 or 5 and the hand-off.
void raise_address_error(Cpu& cpu, Bus& bus, std::uint32_t code, std::uint32_t bad_address,
                         std::uint32_t address, bool delay_slot);
// Under the synthetic kernel with a guest handler installed: save the
// context to the current TCB and stage the handler instead of the vector.
void hle_fault_handoff(Cpu& cpu, Bus& bus);
// Returns from a handed-off fault (the step reached 0xD0).
void hle_fault_return(Cpu& cpu, Bus& bus);

// Whether a pending interrupt is taken now (not just before a GTE command).
[[nodiscard]] bool interrupt_ready(Cpu& cpu, Bus& bus);
// The word at `address` is a GTE command and lies in RAM or the BIOS. Inline:
// with interrupts enabled the step asks it before every instruction.
[[nodiscard]] inline bool is_gte_command_at(const Bus& bus, std::uint32_t address) {
    const std::uint32_t phys = address & kPhysMask;
    std::uint32_t word;
    if (phys < kRamWindowEnd) {
        word = ram_word(bus, phys);
    } else if (is_bios(phys)) {
        word = load_le32(&bus.bios[(phys - kBiosBase) & (kBiosBytes - 4)]);
    } else {
        return false;
    }
    return (word & 0xFE000000) == 0x4A000000;
}
// Interrupt entry after a GTE command, EPC at that command.
void enter_interrupt_at(Cpu& cpu, std::uint32_t epc);

}  // namespace corvane
