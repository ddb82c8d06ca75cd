#include "emulator-core/spu/spu.hpp"

namespace corvane {

Spu new_spu() {
    Spu spu;
    spu.ram = std::make_unique<std::uint8_t[]>(kSpuRamBytes);
    return spu;
}

std::uint16_t spu_read_register(const Spu& spu, std::uint32_t phys) noexcept {
    return spu.regs[((phys - kSpuBase) >> 1) & 0xFF];
}

void spu_write_register(Spu& spu, std::uint32_t phys, std::uint16_t value) noexcept {
    spu.regs[((phys - kSpuBase) >> 1) & 0xFF] = value;
}

void spu_step_sample(Spu& spu, std::uint64_t cycle) noexcept {
    spu.last_tick_cycle = cycle;
    ++spu.samples_run;
}

namespace {

void set_reg(Spu& spu, std::uint32_t phys, std::uint16_t value) noexcept {
    spu.regs[((phys - kSpuBase) >> 1) & 0xFF] = value;
}

constexpr std::uint16_t kAfterBiosReverb[32] = {
    0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6,
    0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D,
    0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000,
};

}  // namespace

void spu_set_after_bios_state(Spu& spu) noexcept {
    // Volumes are fixed (bit 15 clear), so the raw value is the level; the
    // voice engine keeps its own levels and reverb address when it comes.
    set_reg(spu, 0x1F801D80, 0x3FFF);  // main volume left
    set_reg(spu, 0x1F801D82, 0x37EF);  // main volume right
    set_reg(spu, 0x1F801D84, 0x5EBC);  // reverb output left
    set_reg(spu, 0x1F801D86, 0x5EBC);  // reverb output right
    set_reg(spu, 0x1F801D98, 0xFFFF);  // EON, voices 0-15
    set_reg(spu, 0x1F801D9A, 0x00FF);  // EON, voices 16-23
    set_reg(spu, 0x1F801DA2, 0xE128);  // reverb work-area start
    set_reg(spu, 0x1F801DAA, 0xC085);  // SPUCNT
    set_reg(spu, 0x1F801DAC, 0x0004);  // transfer control
    const std::uint16_t stat = spu_read_register(spu, 0x1F801DAE);
    set_reg(spu, 0x1F801DAE, static_cast<std::uint16_t>((stat & 0xF7C0) | 0x0805));
    set_reg(spu, 0x1F801DB0, 0);  // CD input left
    set_reg(spu, 0x1F801DB2, 0);  // CD input right
    set_reg(spu, 0x1F801DB4, 0);  // external input left
    set_reg(spu, 0x1F801DB6, 0);  // external input right
    for (std::uint32_t i = 0; i < 32; ++i) {
        set_reg(spu, 0x1F801DC0 + 2 * i, kAfterBiosReverb[i]);
    }
}

}  // namespace corvane
