/*
 * Tells a guest that is stuck in a BIOS call from one that can make progress. hle_idle_check rules
 * out processor state that the next step must settle first, then asks whether the call would
 * block, and last whether a pending interrupt would break the wait. cd_call_would_block answers
 * for calls that depend on the drive, from the engine state word in guest RAM.
 */
#include "emulator-core/hle/hle_idle.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_cd_device.hpp"

namespace corvane {

namespace {

constexpr std::uint32_t kSrInterruptsOn = 1u << 0;
constexpr std::uint32_t kSrHardwareInterruptMask = 1u << 10;

// The GTE command word at pc, from RAM or the BIOS region; other places
// hold none.
bool gte_command_at(const Bus& bus, std::uint32_t pc) {
    // Dropping the top three bits makes 0x800000B0 and 0xB0 the same place; RAM repeats every 2 MB
    // below 0x800000, so 0x200010 reads 0x10.
    const std::uint32_t phys = pc & 0x1FFFFFFF;
    std::uint32_t w;
    if (phys < 0x800000) {
        w = peek_word(bus, phys & 0x1FFFFF);
    } else if ((pc & 0x1FF80000) == 0x1FC00000) {
        w = peek_word(bus, phys);
    } else {
        return false;
    }
    return (w & 0xFE000000) == 0x4A000000;
}

}  // namespace

bool cd_call_would_block(const Bus& bus, std::uint32_t table, std::uint32_t function) {
    const bool reaches_engine = (table == 3 && (function == 0x28 || function == 0x29)) ||
                                (table == 0 && (function == 0x41 || function == 0x42 || function == 0x51));
    if (!reaches_engine) {
        return false;
    }
    const std::uint32_t state = peek_word(bus, cd_word::engine_state);
    if (state == 0) {
        return false;  // a new transfer starts: that call makes progress
    }
    // State 5 waits on the busy bit of channel 3; other nonzero states wait for a drive interrupt.
    if (state == 5) {
        return (bus.dma.channels[3].chcr & 0x01000000) != 0;
    }
    return (bus.cdrom.interrupt_flag & 7) == 0;
}

bool hle_idle_check(const Cpu& cpu, Bus& bus, std::uint64_t budget) {
    if (budget == 0 || !bus.hle_booted || cpu.branch_target || cpu.pending_load || cpu.next_in_delay_slot) {
        return false;
    }
    if (cpu.hle_exception_active && (cpu.pc & 0x1FFFFFFF) == 0xD0) {
        return false;
    }
    if (!bios_call_would_block(cpu.pc, bus, cpu.regs)) {
        return false;
    }
    // Comes before irq_status is read, so that an interrupt raised by the catch-up counts.
    spu_catch_up(bus);
    const std::uint32_t pending = bus.irq.irq_status & bus.irq.irq_mask & 0x7FF;
    if (pending == 0) {
        return true;
    }
    const std::uint32_t sr = cpu.sr();
    if ((sr & kSrInterruptsOn) == 0 || (sr & kSrHardwareInterruptMask) == 0) {
        return true;
    }
    return gte_command_at(bus, cpu.pc);
}

}  // namespace corvane
