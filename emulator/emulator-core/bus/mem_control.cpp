/*
 * Turns the nine memory-control registers into a table of access times and keeps that table in
 * step with register writes. A write merges the accessed bytes into one register and, when a
 * register that feeds the timings has changed, rebuilds the whole table. An entry comes from a
 * device's delay register and the common delay register, followed by a per-device correction. Code
 * that changes regs without mem_control_write has to call recompute_memory_timings itself, or the
 * table goes stale.
 */
#include "emulator-core/bus/mem_control.hpp"

#include <algorithm>

namespace corvane {

namespace {

// Indexes into MemControl::regs. The two base-address registers lie below kRegExp1 and feed no
// timing; mem_control_write relies on that order.
constexpr std::size_t kRegExp1 = 2;
constexpr std::size_t kRegExp3 = 3;
constexpr std::size_t kRegBios = 4;
constexpr std::size_t kRegSpu = 5;
constexpr std::size_t kRegCdrom = 6;
constexpr std::size_t kRegExp2 = 7;
constexpr std::size_t kRegCommon = 8;

// The three standard times of one delay register.
std::array<std::int64_t, 3> standard_times(std::uint32_t d, std::uint32_t com, bool store) {
    const std::int64_t com0 = com & 0xF;
    const std::int64_t com2 = (com >> 8) & 0xF;
    const std::int64_t com3 = (com >> 12) & 0xF;
    // Signed because a low nibble of 0 in com makes the first term -1.
    const std::int64_t base = ((d & (1u << 8)) ? com0 - 1 : 0) + ((d & (1u << 10)) ? com2 : 0);
    const std::int64_t access = store ? (d & 0xF) : ((d >> 4) & 0xF);
    const std::int64_t min = (d & (1u << 11)) ? com3 : 0;
    // With the default BIOS register 0x0013243F and com 0x132C, base and access are both 3, so
    // first is 3 + 3 + 2 + 1 = 9 and seq is 8. Bit 12 is clear, so a halfword takes one more
    // access and a word three more: 8, 16 and 32 cycles.
    const std::int64_t first = std::max(base + access + 2 + (base < 6 ? 1 : 0), min + 6);
    const std::int64_t seq = std::max(base + access + 2, min + 2);
    const bool bus16 = (d & (1u << 12)) != 0;
    const std::int64_t half_extra = bus16 ? 0 : seq;
    const std::int64_t word_extra = bus16 ? seq : 3 * seq;
    return {first - 1, first + half_extra - 1, first + word_extra - 1};
}

AccessCycles to_cycles(const std::array<std::int64_t, 3>& t, std::int64_t d_byte, std::int64_t d_half,
                       std::int64_t d_word) {
    auto clamp = [](std::int64_t v) { return static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0)); };
    return {clamp(t[0] + d_byte), clamp(t[1] + d_half), clamp(t[2] + d_word)};
}

}  // namespace

MemControl new_mem_control() noexcept {
    MemControl mc;
    recompute_memory_timings(mc);
    return mc;
}

void recompute_memory_timings(MemControl& mc) noexcept {
    const std::uint32_t com = mc.regs[kRegCommon];
    // 1 when the low nibble of com is 0 to 5; the ignored bit 0 cannot change the outcome.
    const std::int64_t fast = ((com & 0xE) < 6) ? 1 : 0;
    auto set = [&](AccessKind k, AccessCycles c) { mc.timings[static_cast<std::size_t>(k)] = c; };
    set(AccessKind::BiosLoad, to_cycles(standard_times(mc.regs[kRegBios], com, false), 0, 0, 0));
    set(AccessKind::Expansion1Load, to_cycles(standard_times(mc.regs[kRegExp1], com, false), 0, 0, 0));
    set(AccessKind::SpuStore, to_cycles(standard_times(mc.regs[kRegSpu], com, true), 0, 0, 0));
    set(AccessKind::Expansion3Load, to_cycles(standard_times(mc.regs[kRegExp3], com, false), 2, 2, 2));
    set(AccessKind::SpuLoad,
        to_cycles(standard_times(mc.regs[kRegSpu], com, false), -3 * fast, -3 * fast, -3 * fast));
    set(AccessKind::CdromLoad, to_cycles(standard_times(mc.regs[kRegCdrom], com, false), fast, fast, fast));
    set(AccessKind::Expansion2Load,
        to_cycles(standard_times(mc.regs[kRegExp2], com, false), -4 * fast, 1 - 4 * fast, 3 - 4 * fast));
}

std::uint32_t mem_control_read(const MemControl& mc, std::uint32_t phys, unsigned width) noexcept {
    const std::uint32_t index = ((phys - kMemControlBase) >> 2) % mc.regs.size();
    const std::uint32_t reg = mc.regs[index];
    if (width == 2) {
        return reg;
    }
    const std::uint32_t shifted = reg >> (8 * (phys & 3));
    return width == 0 ? (shifted & 0xFF) : (shifted & 0xFFFF);
}

void mem_control_write(MemControl& mc, std::uint32_t phys, std::uint32_t value, unsigned width) noexcept {
    const std::uint32_t index = ((phys - kMemControlBase) >> 2) % mc.regs.size();
    const unsigned shift = 8 * (phys & 3);
    const std::uint32_t lane_mask = width == 0 ? 0xFFu : width == 1 ? 0xFFFFu : 0xFFFFFFFFu;
    const std::uint32_t lane = static_cast<std::uint32_t>(static_cast<std::uint64_t>(lane_mask) << shift);
    const std::uint32_t placed = static_cast<std::uint32_t>(static_cast<std::uint64_t>(value & lane_mask) << shift);
    const std::uint32_t old = mc.regs[index];
    // Bits outside the lane or the write mask keep their old value. A byte 0xFF written at offset
    // 0x21 has lane 0xFF00 and turns 0x132C into 0xFF2C.
    const std::uint32_t updated = old ^ ((placed ^ old) & lane & kMemControlWriteMask[index]);
    if (updated == old) {
        return;
    }
    mc.regs[index] = updated;
    if (index >= kRegExp1) {
        recompute_memory_timings(mc);
    }
}

}  // namespace corvane
