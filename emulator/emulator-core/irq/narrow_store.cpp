/*
 * Turns a byte or halfword store into a target, the address that target takes and the value in its
 * bus forms. The value forms are computed first, for any address; a chain of range tests then
 * picks the target and aligns the address where needed. An address that no test accepts keeps the
 * default target None.
 */
#include "emulator-core/irq/narrow_store.hpp"

namespace corvane {

NarrowStore classify_narrow_store(std::uint32_t phys, std::uint32_t reg,
                                  bool is_halfword) noexcept {
    const std::uint32_t a = phys;
    NarrowStore s;
    s.raw = reg & (is_halfword ? 0xFFFFu : 0xFFu);
    s.lane_word = reg << (8 * (a & 3));
    // Address bit 1 picks the half: register 0x12345678 at 0x1F801109 gives lane_word 0x34567800
    // and lane_half 0x7800.
    s.lane_half = (s.lane_word >> (16 * ((a >> 1) & 1))) & 0xFFFFu;
    s.address = a;
    const std::uint32_t word = a & ~3u;

    if (word == 0x1F801070) {
        s.target = NarrowTarget::IrqStatus;
    } else if (word == 0x1F801074) {
        s.target = NarrowTarget::IrqMask;
    } else if (a >= 0x1F801100 && a <= 0x1F80112F) {
        s.target = NarrowTarget::Timers;
    } else if (a >= 0x1F801080 && a <= 0x1F8010F7) {
        s.target = NarrowTarget::Dma;
        s.address = word;
    } else if (a >= 0x1F801000 && a <= 0x1F801023) {
        s.target = NarrowTarget::MemControl;
    } else if (a == 0x1F801060) {
        s.target = NarrowTarget::RamSize;
    } else if (a >= 0x1F801040 && a <= 0x1F80104F) {
        s.target = NarrowTarget::Sio0;
        // Within this range the mask clears bit 0 only: 0x1F80104B becomes 0x1F80104A.
        s.address = a & 0x1F80104Eu;
    } else if (a >= 0x1F801050 && a <= 0x1F80105F) {
        s.target = NarrowTarget::Sio1;
        s.address = a & 0x1F80105Eu;
    } else if (word == 0x1F801800) {
        s.target = NarrowTarget::Cdrom;
    } else if (word == 0x1F801814) {
        s.target = NarrowTarget::Gpu1;
        s.address = 0x1F801814;
    } else if (word == 0x1F801810) {
        s.target = NarrowTarget::Gpu0;
        s.address = 0x1F801810;
    } else if (a >= 0x1F801820 && a <= 0x1F801827) {
        s.target = NarrowTarget::Mdec;
        s.address = word;
    } else if (a >= 0x1F801C00 && a <= 0x1F801DFF) {
        // A halfword at an odd address is still taken and aligned down, 0x1F801D81 to 0x1F801D80;
        // only an odd byte store is swallowed.
        if (is_halfword || (a & 1) == 0) {
            s.target = NarrowTarget::Spu;
            s.address = a & 0x1F801DFEu;
        } else {
            s.target = NarrowTarget::Swallowed;
        }
    }
    return s;
}

}  // namespace corvane
