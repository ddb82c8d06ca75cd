/*
 * Latches device requests in the status word and serves the guest's reads and writes of the status
 * and mask registers. Both words keep only bits 0-10: raises ignore other lines and the writes are
 * masked, so the narrow reads can simply shift the addressed lane down.
 */
#include "emulator-core/irq/interrupt_controller.hpp"

#include "emulator-core/common/types.hpp"

namespace corvane {

void irq_raise(InterruptController& ic, unsigned line) noexcept {
    if (line >= kIrqLines) {
        return;
    }
    ic.irq_raise_counts[line] = sat_add(ic.irq_raise_counts[line], std::uint64_t{1});
    ic.irq_status |= 1u << line;
}

void irq_ack_line(InterruptController& ic, unsigned line) noexcept {
    if (line < kIrqLines) {
        ic.irq_status &= ~(1u << line);
    }
}

void irq_write_status(InterruptController& ic, std::uint32_t value) noexcept {
    // The AND can only clear bits, so a guest write never raises a request: status 0x7FF written
    // with 0x0F0 leaves 0x0F0.
    ic.irq_status &= value & kIrqLineBits;
}

void irq_write_mask(InterruptController& ic, std::uint32_t value) noexcept {
    ic.irq_mask = value & kIrqLineBits;
}

namespace {

std::uint32_t register_at(const InterruptController& ic, std::uint32_t phys) noexcept {
    return (phys & ~3u) == kIrqMaskAddress ? ic.irq_mask : ic.irq_status;
}

}  // namespace

std::uint32_t irq_read32(const InterruptController& ic, std::uint32_t phys,
                         std::uint32_t open_bus) noexcept {
    if ((phys & ~3u) == kIrqMaskAddress) {
        return (ic.irq_mask & 0xFFFFu) | (open_bus & 0xFFFF0000u);
    }
    return ic.irq_status;
}

std::uint16_t irq_read16(const InterruptController& ic, std::uint32_t phys) noexcept {
    // phys & 2 picks the half: at 0x1F801076 the mask is shifted by 16 and reads 0.
    return static_cast<std::uint16_t>(register_at(ic, phys) >> (8 * (phys & 2)));
}

std::uint8_t irq_read8(const InterruptController& ic, std::uint32_t phys) noexcept {
    return static_cast<std::uint8_t>(register_at(ic, phys) >> (8 * (phys & 3)));
}

}  // namespace corvane
