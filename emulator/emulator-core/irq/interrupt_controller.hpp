#pragma once
// Interrupt controller: I_STAT (0x1F801070) collects device requests, I_MASK
// (0x1F801074) gates them; the processor sees one line, I_STAT & I_MASK != 0.
//
// The controller knows nothing of the bus. The bus glue calls:
//   reads   irq_read32 / irq_read16 / irq_read8   (catch up the SPU first
//           for I_STAT: its sample step can raise line 9)
//   writes  irq_write_status / irq_write_mask      (same SPU rule for I_STAT)
//   devices irq_raise(line), irq_ack_line(line)
//   CPU     irq_line_active
// Every device interrupt goes through irq_raise, which also counts it; the
// count of line 0 is the frame loop's frame counter.

#include <array>
#include <cstdint>

namespace corvane {

inline constexpr unsigned kIrqLines = 11;
inline constexpr std::uint32_t kIrqLineBits = 0x7FF;

inline constexpr std::uint32_t kIrqStatusAddress = 0x1F801070;
inline constexpr std::uint32_t kIrqMaskAddress = 0x1F801074;

// Interrupt line numbers (bit n of I_STAT). Lines 8 and 10 have no source.
enum IrqLine : unsigned {
    kIrqVBlank = 0,
    kIrqGpu = 1,
    kIrqCdrom = 2,
    kIrqDma = 3,
    kIrqTimer0 = 4,
    kIrqTimer1 = 5,
    kIrqTimer2 = 6,
    kIrqSio = 7,
    kIrqSpu = 9,
};

struct InterruptController {
    // Saved with the machine, in this order.
    std::uint32_t irq_status = 0;  // I_STAT, bits 0-10 only
    std::uint32_t irq_mask = 0;    // I_MASK, bits 0-10 only
    // Not saved: a restored machine counts from zero again.
    std::array<std::uint64_t, kIrqLines> irq_raise_counts{};
};

// Count the line (saturating) and set its I_STAT bit. Lines outside 0-10 do
// not exist and are ignored.
void irq_raise(InterruptController& ic, unsigned line) noexcept;
// Clear one I_STAT bit (the GPU's interrupt acknowledge).
void irq_ack_line(InterruptController& ic, unsigned line) noexcept;

// Whether the processor's interrupt input is asserted.
[[nodiscard]] inline bool irq_line_active(const InterruptController& ic) noexcept {
    return (ic.irq_status & ic.irq_mask & kIrqLineBits) != 0;
}

// Writing 0 to a bit acknowledges that line, writing 1 keeps it.
void irq_write_status(InterruptController& ic, std::uint32_t value) noexcept;
void irq_write_mask(InterruptController& ic, std::uint32_t value) noexcept;

// Register reads by physical address (0x1F801070-0x1F801077). A word read of
// I_MASK shows the upper half of the open-bus latch; the narrow reads see the
// registers themselves.
[[nodiscard]] std::uint32_t irq_read32(const InterruptController& ic, std::uint32_t phys,
                                       std::uint32_t open_bus) noexcept;
[[nodiscard]] std::uint16_t irq_read16(const InterruptController& ic, std::uint32_t phys) noexcept;
[[nodiscard]] std::uint8_t irq_read8(const InterruptController& ic, std::uint32_t phys) noexcept;

}  // namespace corvane
