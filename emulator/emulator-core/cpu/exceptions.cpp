/*
 * Moves the processor into and out of exceptions. Entry fills CAUSE and EPC, pushes the SR mode
 * stack and either stages a vector, which take_staged_vector later moves into pc, or, for
 * enter_interrupt_at, sets pc directly. Coprocessor and address faults then pass through
 * hle_fault_handoff, which may replace the staged vector with a guest handler after saving the
 * context to the TCB; hle_fault_return undoes that. Entries and returns must pair up, since both
 * the SR stack and exception_depth count on it.
 */
#include "emulator-core/cpu/exceptions.hpp"

#include <cstdio>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/switches/switches.hpp"

namespace corvane {

namespace {

bool trace_exceptions() {
    // The switch is read once, on the first call; later changes to it have no effect.
    static const bool trace = switches::trace_exc();
    return trace;
}

void raise_depth(Cpu& cpu, bool interrupt) {
    // Only the entry from depth 0 records its kind, so a fault inside an interrupt handler leaves
    // outermost_is_interrupt true.
    if (cpu.exception_depth == 0) {
        cpu.outermost_is_interrupt = interrupt;
    }
    if (cpu.exception_depth != UINT32_MAX) {
        ++cpu.exception_depth;
    }
}

void lower_depth(Cpu& cpu) {
    if (cpu.exception_depth <= 1) {
        cpu.outermost_is_interrupt = false;
    }
    if (cpu.exception_depth != 0) {
        --cpu.exception_depth;
    }
}

void push_mode_stack(Cpu& cpu) {
    std::uint32_t& sr = cpu.cop0[kCop0Sr];
    // Shifts the two newer mode pairs up and clears the current one, which means kernel mode with
    // interrupts off; the oldest pair is lost. Low bits 0x15 become 0x14.
    sr = (sr & ~0x3Fu) | ((sr & 0xFu) << 2);
}

std::uint32_t vector_for(const Cpu& cpu) { return (cpu.sr() & kSrBev) ? kVectorBoot : kVectorRam; }

// TCB layout: +8 + 4i register i, +136 EPC, +140 HI, +144 LO, +148 SR, +152 CAUSE.
constexpr std::uint32_t kTcbRegs = 8;
constexpr std::uint32_t kTcbEpc = 136;
constexpr std::uint32_t kTcbHi = 140;
constexpr std::uint32_t kTcbLo = 144;
constexpr std::uint32_t kTcbSr = 148;
constexpr std::uint32_t kTcbCause = 152;

}  // namespace

void exec_cop0(Cpu& cpu, std::uint32_t word, std::uint32_t address) {
    const std::uint32_t rs = (word >> 21) & 0x1F;
    const std::uint32_t rt = (word >> 16) & 0x1F;
    const std::uint32_t rd = (word >> 11) & 0x1F;
    switch (rs) {
        case 0:  // MFC0
            if (rt != 0) {
                cpu.pending_load = RegLoad{static_cast<std::uint8_t>(rt), cpu.cop0[rd]};
            }
            break;
        case 4: {  // MTC0
            // Reads regs directly, so a load still in its delay slot is not seen.
            const std::uint32_t value = cpu.regs[rt];
            if (rd == kCop0Sr && (value & kSrBev) && trace_exceptions()) {
                std::fprintf(stderr, "[cpu] MTC0 SR with BEV set: value=0x%08x pc=0x%08x\n", value, address);
            }
            cpu.cop0[rd] = value;
            break;
        }
        case 16: {  // RFE
            std::uint32_t& sr = cpu.cop0[kCop0Sr];
            // Pops the mode stack but leaves the old pair in place: low bits 0x14 become 0x15.
            sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
            lower_depth(cpu);
            break;
        }
        default:
            break;
    }
}

void enter_exception(Cpu& cpu, std::uint32_t code, std::uint32_t address, bool delay_slot) {
    cpu.replay_cursor.reset();
    if (code != kExcInterrupt && trace_exceptions()) {
        std::fprintf(stderr, "[cpu] exception code %u at pc=0x%08x bd=%d\n", code, address, delay_slot ? 1 : 0);
    }
    raise_depth(cpu, code == kExcInterrupt);
    // CAUSE is rebuilt whole. A SYSCALL in a delay slot gives 8 << 2 plus bit 31, 0x80000020.
    cpu.cop0[kCop0Cause] = (code << 2) | (code == kExcInterrupt ? 0x400u : 0u) | (delay_slot ? 0x80000000u : 0u);
    // In a delay slot EPC names the branch, so that returning runs the branch again.
    cpu.cop0[kCop0Epc] = delay_slot ? address - 4 : address;
    push_mode_stack(cpu);
    cpu.staged_vector = vector_for(cpu);
}

void enter_interrupt_at(Cpu& cpu, std::uint32_t epc) {
    cpu.replay_cursor.reset();
    raise_depth(cpu, true);
    cpu.cop0[kCop0Cause] = 0x400;
    cpu.cop0[kCop0Epc] = epc;
    push_mode_stack(cpu);
    cpu.pc = vector_for(cpu);
}

void raise_cop_unusable(Cpu& cpu, Bus& bus, unsigned cop, std::uint32_t address, bool delay_slot) {
    enter_exception(cpu, kExcCopUnusable, address, delay_slot);
    // Must follow enter_exception, which overwrites CAUSE, and precede the hand-off, which copies
    // CAUSE to the TCB.
    cpu.cop0[kCop0Cause] |= static_cast<std::uint32_t>(cop & 3) << 28;
    hle_fault_handoff(cpu, bus);
}

void raise_address_error(Cpu& cpu, Bus& bus, std::uint32_t code, std::uint32_t bad_address, std::uint32_t address,
                         bool delay_slot) {
    cpu.cop0[kCop0BadVaddr] = bad_address;
    enter_exception(cpu, code, address, delay_slot);
    hle_fault_handoff(cpu, bus);
}

void take_staged_vector(Cpu& cpu, Bus& bus, const char* missing) {
    if (!cpu.staged_vector) [[unlikely]] {
        if (!bus.run_stop) {
            bus.run_stop = missing;
        }
        return;
    }
    cpu.pc = *cpu.staged_vector;
    cpu.staged_vector.reset();
}

void hle_fault_handoff(Cpu& cpu, Bus& bus) {
    if (!bus.hle_booted || cpu.hle_exception_active) {
        return;
    }
    const std::uint32_t handler = load_le32(&bus.ram[0x300]);
    const std::uint32_t tcb = current_tcb_pointer(bus);
    // Without a usable handler or TCB, the vector staged by enter_exception stands.
    if (handler == 0 || handler == 0x1100 || tcb == 0) {
        return;
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        poke_word(bus, tcb + kTcbRegs + 4 * i, cpu.regs[i]);
    }
    poke_word(bus, tcb + kTcbEpc, cpu.cop0[kCop0Epc]);
    poke_word(bus, tcb + kTcbHi, cpu.hi);
    poke_word(bus, tcb + kTcbLo, cpu.lo);
    poke_word(bus, tcb + kTcbSr, cpu.cop0[kCop0Sr]);
    poke_word(bus, tcb + kTcbCause, cpu.cop0[kCop0Cause]);
    // Set after the registers are saved, so the TCB keeps the guest's own r31.
    cpu.regs[31] = kHleFaultReturn;
    cpu.staged_vector = handler;
    cpu.branch_target.reset();
    cpu.pending_load.reset();
    cpu.hle_exception_active = true;
    cpu.next_in_delay_slot = false;
}

void hle_fault_return(Cpu& cpu, Bus& bus) {
    const std::uint32_t tcb = current_tcb_pointer(bus);
    // Starts at 1, so register 0 stays zero whatever its TCB slot holds.
    for (std::uint32_t i = 1; i < 32; ++i) {
        cpu.regs[i] = peek_word(bus, tcb + kTcbRegs + 4 * i);
    }
    cpu.hi = peek_word(bus, tcb + kTcbHi);
    cpu.lo = peek_word(bus, tcb + kTcbLo);
    cpu.cop0[kCop0Cause] = peek_word(bus, tcb + kTcbCause);
    const std::uint32_t sr = peek_word(bus, tcb + kTcbSr);
    // The same pop as RFE, applied to the saved SR, which already has the push from entry in it.
    cpu.cop0[kCop0Sr] = ((sr >> 2) & 0xFu) | (sr & ~0xFu);
    cpu.pc = peek_word(bus, tcb + kTcbEpc);
    cpu.branch_target.reset();
    cpu.pending_load.reset();
    cpu.delayed_load.reset();
    cpu.staged_vector.reset();
    cpu.hle_exception_active = false;
    cpu.next_in_delay_slot = false;
    lower_depth(cpu);
}

bool interrupt_ready(Cpu& cpu, Bus& bus) {
    if (!irq_pending(bus)) {
        return false;
    }
    // Needs both bit 0, the current interrupt enable, and bit 10, the mask bit for the hardware
    // interrupt line.
    if ((cpu.sr() & 0x401) != 0x401) {
        return false;
    }
    return !is_gte_command_at(bus, cpu.pc);
}

}  // namespace corvane
